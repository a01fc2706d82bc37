// Any bytes as a directions reply: decoding either succeeds or throws GoogleDecodingError, the
// conversion of every route never fails, and what decodes writes back to a text that decodes to
// the same value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/google_decoding_error.hpp"
#include "services/google_route_response.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    hvgm::GoogleRouteResponse reply;
    try {
        reply = hvgm::fromJson<hvgm::GoogleRouteResponse>(text);
    } catch (const hvgm::GoogleDecodingError&) {
        return 0;
    }
    for (const auto& route : reply.routes) (void)route.toRoute();
    const std::string written = hvgm::toJson(reply);
    if (!(hvgm::fromJson<hvgm::GoogleRouteResponse>(written) == reply)) std::abort();
    return 0;
}
