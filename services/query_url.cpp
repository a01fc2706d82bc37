/*
 * Turns plain name and value pairs and doubles into URL query text. Bytes outside a small kept set
 * are percent-escaped, and items are joined onto a base URL whose old query and fragment are
 * dropped. Doubles get fixed or exponent form for coordinate pairs.
 */
#include "services/query_url.hpp"

#include <charconv>
#include <cmath>

namespace hvgm {

std::string percentEncodeQuery(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The comma stays unescaped, so a pair such as "52.52,13.405" reads as written.
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~' ||
                          byte == ',';
        if (kept) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0f]);
        }
    }
    return out;
}

std::string formUrl(std::string_view baseUrl, std::span<const QueryItem> items) {
    // With neither '?' nor '#', find_first_of gives npos and substr keeps the whole base.
    std::string url(baseUrl.substr(0, baseUrl.find_first_of("?#")));
    char separator = '?';
    for (const auto& item : items) {
        url.push_back(separator);
        url += percentEncodeQuery(item.name);
        url.push_back('=');
        url += percentEncodeQuery(item.value);
        // With no items, the result is the stripped base without any '?'.
        separator = '&';
    }
    return url;
}

std::string numberText(double value) {
    char buffer[512];  // a fixed-form double has at most 309 integer digits
    // Zero is left out so it prints as "0.0", not in exponent form; 0.00005 counts as tiny and
    // gives "5e-05".
    const bool tiny = value != 0.0 && std::fabs(value) < 0.0001;
    const auto format = tiny ? std::chars_format::scientific : std::chars_format::fixed;
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, format).ptr;
    std::string text(buffer, end);
    // Fixed form prints 12.0 as "12", so ".0" is added. Exponent text, inf and nan are left as
    // they are.
    if (!tiny && std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string coordinateText(platform::Coordinate coordinate) {
    return numberText(coordinate.latitude) + "," + numberText(coordinate.longitude);
}

}  // namespace hvgm
