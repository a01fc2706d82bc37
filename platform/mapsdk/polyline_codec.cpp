#include "platform/mapsdk/polyline_codec.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace gms {
namespace {

// The format's values are signed 32-bit integers, zig-zagged into 32 bits.
constexpr std::uint64_t kMaxValueBits = 0xffffffffu;
constexpr std::int64_t kMinValue = -(std::int64_t{1} << 31);
constexpr std::int64_t kMaxValue = (std::int64_t{1} << 31) - 1;

bool fitsValue(std::int64_t value) { return value >= kMinValue && value <= kMaxValue; }

// The coordinate scaled and rounded, when it fits a value of the format. Checked on the double
// before converting, since llround of an out-of-range or non-finite double is undefined.
std::optional<std::int64_t> scaled(double degrees, double scale) {
    const double value = std::round(degrees * scale);  // half away from zero
    if (!std::isfinite(value) || value < static_cast<double>(kMinValue) || value > static_cast<double>(kMaxValue)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

void appendValue(std::string& out, std::int64_t delta) {
    // Zig-zag: the sign goes into the lowest bit.
    std::uint64_t value =
        delta < 0 ? ~(static_cast<std::uint64_t>(delta) << 1) : static_cast<std::uint64_t>(delta) << 1;
    while (value >= 0x20) {
        out.push_back(static_cast<char>((0x20 | (value & 0x1f)) + 63));
        value >>= 5;
    }
    out.push_back(static_cast<char>(value + 63));
}

// Exact powers of ten; decoding divides by them, which gives the published doubles exactly.
double scaleFor(int precision) { return std::pow(10.0, precision); }

// Reads one value starting at `pos`; none when the text is malformed there.
std::optional<std::int64_t> readValue(std::string_view text, std::size_t& pos) {
    std::uint64_t result = 0;
    int shift = 0;
    while (true) {
        if (pos >= text.size()) return std::nullopt;
        const int c = static_cast<unsigned char>(text[pos++]) - 63;
        if (c < 0 || c > 63) return std::nullopt;
        if (shift > 30) return std::nullopt;
        result |= static_cast<std::uint64_t>(c & 0x1f) << shift;
        shift += 5;
        if (c < 0x20) break;
    }
    // The seventh chunk carries bits 30..34: only the two that a 32-bit value has may be set.
    if (result > kMaxValueBits) return std::nullopt;
    const auto value = static_cast<std::int64_t>(result >> 1);
    return (result & 1) ? ~value : value;
}

}  // namespace

std::optional<std::string> encodePolyline(std::span<const platform::Coordinate> coordinates, int precision) {
    const double scale = scaleFor(precision);
    std::string out;
    out.reserve(coordinates.size() * 8);
    std::int64_t lastLat = 0;
    std::int64_t lastLng = 0;
    for (const auto& c : coordinates) {
        const auto lat = scaled(c.latitude, scale);
        const auto lng = scaled(c.longitude, scale);
        if (!lat || !lng || !fitsValue(*lat - lastLat) || !fitsValue(*lng - lastLng)) return std::nullopt;
        appendValue(out, *lat - lastLat);
        appendValue(out, *lng - lastLng);
        lastLat = *lat;
        lastLng = *lng;
    }
    return out;
}

std::optional<std::vector<platform::Coordinate>> decodePolyline(std::string_view text, int precision) {
    const double scale = scaleFor(precision);
    // Each value ends with the one character below 95 (no continuation bit): counting them
    // sizes the result exactly, so a long route is not allocated twice over.
    std::size_t values = 0;
    for (const char c : text) values += static_cast<unsigned char>(c) < 95;
    std::vector<platform::Coordinate> coordinates;
    coordinates.reserve(values / 2);
    std::int64_t lat = 0;
    std::int64_t lng = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto dLat = readValue(text, pos);
        if (!dLat) return std::nullopt;
        const auto dLng = readValue(text, pos);
        if (!dLng) return std::nullopt;
        lat += *dLat;
        lng += *dLng;
        coordinates.push_back({static_cast<double>(lat) / scale, static_cast<double>(lng) / scale});
    }
    return coordinates;
}

}  // namespace gms
