/*
 * Converts a MutablePath to and from encoded polyline text through the platform codec.
 */
#include "platform/mapsdk/path.hpp"

#include "platform/geo/polyline_codec.hpp"

namespace gms {

std::optional<MutablePath> MutablePath::fromEncodedPath(std::string_view encoded) {
    auto coordinates = platform::decodePolyline(encoded);
    // Text that fails to decode gives nullopt, not an empty path.
    if (!coordinates) return std::nullopt;
    return MutablePath(std::move(*coordinates));
}

std::optional<std::string> MutablePath::encodedPath() const { return platform::encodePolyline(coordinates_); }

}  // namespace gms
