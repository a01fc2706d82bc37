// Any bytes as a distance-matrix reply: decoding either succeeds or throws
// GoogleDecodingError, and the conversion of what decodes never fails and keeps its shape.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/google_decoding_error.hpp"
#include "services/google_distance_matrix.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    hvgm::GoogleDistanceMatrix reply;
    try {
        reply = hvgm::fromJson<hvgm::GoogleDistanceMatrix>(text);
    } catch (const hvgm::GoogleDecodingError&) {
        return 0;
    }
    const auto result = reply.asDistanceMatrixResult();
    if (reply.rows && (!result.rows || result.rows->size() != reply.rows->size())) std::abort();
    return 0;
}
