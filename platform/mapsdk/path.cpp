#include "platform/mapsdk/path.hpp"

#include "platform/mapsdk/polyline_codec.hpp"

namespace gms {

std::optional<MutablePath> MutablePath::fromEncodedPath(std::string_view encoded) {
    auto coordinates = decodePolyline(encoded);
    if (!coordinates) return std::nullopt;
    return MutablePath(std::move(*coordinates));
}

std::optional<std::string> MutablePath::encodedPath() const { return encodePolyline(coordinates_); }

}  // namespace gms
