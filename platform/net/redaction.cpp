#include "platform/net/redaction.hpp"

#include <optional>
#include <string_view>

namespace platform {
namespace {

constexpr std::string_view kMask = "REDACTED";

unsigned char folded(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = folded(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The length of the echo of `secret` that starts at `text[at]`, if one does.
std::optional<std::size_t> echoLength(std::string_view text, std::size_t at, std::string_view secret) {
    std::size_t pos = at;
    for (const char wanted : secret) {
        if (pos >= text.size()) return std::nullopt;
        const auto want = folded(static_cast<unsigned char>(wanted));
        const auto got = static_cast<unsigned char>(text[pos]);
        if (folded(got) == want) {
            ++pos;
            continue;
        }
        if (got == '%' && pos + 2 < text.size()) {
            const int high = hexValue(static_cast<unsigned char>(text[pos + 1]));
            const int low = hexValue(static_cast<unsigned char>(text[pos + 2]));
            if (high >= 0 && low >= 0 && folded(static_cast<unsigned char>(high * 16 + low)) == want) {
                pos += 3;
                continue;
            }
        }
        if (got == '+' && wanted == ' ') {
            ++pos;
            continue;
        }
        return std::nullopt;
    }
    return pos - at;
}

}  // namespace

std::string redactSecrets(std::string text, std::span<const std::string> secrets) {
    for (const auto& secret : secrets) {
        if (secret.empty()) continue;
        std::string out;
        out.reserve(text.size());
        std::size_t pos = 0;
        while (pos < text.size()) {
            if (const auto length = echoLength(text, pos, secret)) {
                out += kMask;
                pos += *length;
            } else {
                out.push_back(text[pos++]);
            }
        }
        text = std::move(out);
    }
    return text;
}

}  // namespace platform
