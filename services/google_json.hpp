#pragma once

#include <string_view>

namespace hvgm {

/// Decodes the complete text of a web-service reply (or of one record of it) into reply type
/// T. Throws GoogleDecodingError; there is no partial result. Defined for the directions reply
/// types (google_route_response.hpp) and the distance-matrix ones (google_distance_matrix.hpp).
/// Thread-safe.
template <class T>
T fromJson(std::string_view json);

}  // namespace hvgm
