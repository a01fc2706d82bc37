// The polyline codec both ways. Any text decodes or is refused; what decodes encodes (unless a
// running sum left the format's range) and decodes to the same points. Any doubles encode or
// are refused; what encodes decodes to within rounding of them.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/geo/polyline_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto points = platform::decodePolyline(text)) {
        if (const auto encoded = platform::encodePolyline(*points)) {
            const auto again = platform::decodePolyline(*encoded);
            if (!again || *again != *points) std::abort();
        }
    }

    std::vector<platform::Coordinate> coordinates;
    for (std::size_t at = 0; at + 2 * sizeof(double) <= size; at += 2 * sizeof(double)) {
        platform::Coordinate c;
        std::memcpy(&c.latitude, data + at, sizeof(double));
        std::memcpy(&c.longitude, data + at + sizeof(double), sizeof(double));
        coordinates.push_back(c);
    }
    if (const auto encoded = platform::encodePolyline(coordinates)) {
        const auto decoded = platform::decodePolyline(*encoded);
        if (!decoded || decoded->size() != coordinates.size()) std::abort();
        for (std::size_t i = 0; i < coordinates.size(); ++i) {
            // Rounded to 1e-5 degrees, half away from zero, with the double's own error on top.
            const auto close = [](double a, double b) { return std::fabs(a - b) <= 0.5e-5 + 1e-9 * std::fabs(b); };
            if (!close((*decoded)[i].latitude, coordinates[i].latitude) ||
                !close((*decoded)[i].longitude, coordinates[i].longitude)) {
                std::abort();
            }
        }
    }
    return 0;
}
