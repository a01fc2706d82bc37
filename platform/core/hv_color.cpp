/*
 * Parses hexadecimal colour text: hexDigit maps one character to 0–15, or −1 when it is not a hex
 * digit, and colorFromHex reads one digit or a pair of digits per channel and scales each to the
 * 0–1 range.
 */
#include "platform/core/hv_color.hpp"

namespace hv {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<platform::Color> colorFromHex(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    const std::size_t n = text.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
    const bool shortForm = n <= 4;
    const std::size_t count = shortForm ? n : n / 2;
    // Alpha starts at 1, so three- and six-digit texts come out opaque.
    double channels[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i < count; ++i) {
        int value;
        if (shortForm) {
            const int d = hexDigit(text[i]);
            if (d < 0) return std::nullopt;
            // A short-form digit stands for a doubled pair: 'A' gives 10·17 = 170, the same value
            // as "AA".
            value = d * 17;
        } else {
            const int hi = hexDigit(text[2 * i]);
            const int lo = hexDigit(text[2 * i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            value = hi * 16 + lo;
        }
        channels[i] = value / 255.0;
    }
    return platform::Color{channels[0], channels[1], channels[2], channels[3]};
}

}  // namespace hv
