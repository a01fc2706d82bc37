#pragma once

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace services_test {

/// One way a server may write a text back.
struct Spelling {
    std::string name;
    std::string text;
};

/// A key of 32 characters with a non-ASCII letter that has a case ("É") and characters that
/// have named HTML entities ('_', '-' has none) or need percent-encoding ('/').
inline const std::string kLongKey = "AIzaSyB-\xC3\x89k9_Q3v/Lm7pZ2xR4tW8eY6uN";
/// A key under twelve characters, masked only whole.
inline const std::string kShortKey = "k\xC3\xA9y_5/x";

/// The code points of UTF-8 `text`, each with its bytes.
inline std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        out.emplace_back(text.substr(i, length));
        i += length;
    }
    return out;
}

/// The `count` characters of UTF-8 `text` from its `first`-th on.
inline std::string characterRun(std::string_view text, std::size_t first, std::size_t count) {
    std::string out;
    const auto all = characters(text);
    for (std::size_t i = first; i < first + count; ++i) out += all.at(i);
    return out;
}

inline char32_t codePoint(std::string_view character) {
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(character[i])); };
    switch (character.size()) {
        case 1:
            return byte(0);
        case 2:
            return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3:
            return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        default:
            return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
}

/// Each byte that a query must escape (or every byte, with `all`) as "%XX".
inline std::string percentEncoded(std::string_view text, bool all, bool upperHex = true) {
    const char* digits = upperHex ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain && !all) {
            out.push_back(c);
        } else {
            out += '%';
            out += digits[u >> 4];
            out += digits[u & 15];
        }
    }
    return out;
}

/// Letters of either case swapped: ASCII, and the non-ASCII letters of the test keys.
inline std::string caseSwapped(std::string_view text) {
    std::string out;
    for (const auto& character : characters(text)) {
        const char c = character[0];
        if (c >= 'a' && c <= 'z') {
            out.push_back(static_cast<char>(c - 32));
        } else if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c + 32));
        } else if (character == "\xC3\x89" || character == "\xC3\xA9") {
            out += character == "\xC3\x89" ? "\xC3\xA9" : "\xC3\x89";  // É and é
        } else {
            out += character;
        }
    }
    return out;
}

/// `text` with `between` after every character but the last.
inline std::string interleaved(std::string_view text, const std::vector<std::string>& between) {
    const auto all = characters(text);
    std::string out;
    for (std::size_t i = 0; i < all.size(); ++i) {
        out += all[i];
        if (i + 1 < all.size()) out += between[i % between.size()];
    }
    return out;
}

/// `text` with the characters that have a named HTML entity written as it.
inline std::string namedEntities(std::string_view text) {
    std::string out;
    for (const auto& character : characters(text)) {
        if (character == "_") {
            out += "&lowbar;";
        } else if (character == "/") {
            out += "&sol;";
        } else if (character == "\xC3\x89") {
            out += "&Eacute;";
        } else if (character == "\xC3\xA9") {
            out += "&eacute;";
        } else {
            out += character;
        }
    }
    return out;
}

/// The first character of `text` as a decimal (or hexadecimal) character reference.
inline std::string firstAsEntity(std::string_view text, bool hex) {
    const auto all = characters(text);
    char number[16];
    std::snprintf(number, sizeof number, hex ? "&#x%X;" : "&#%u;", static_cast<unsigned>(codePoint(all[0])));
    return number + std::string(text.substr(all[0].size()));
}

/// Every way of writing `text` back that a key must be recognised in.
inline std::vector<Spelling> spellingsOf(std::string_view text) {
    const std::string raw(text);
    const std::string controls[] = {std::string(1, '\0'), "\r\n", "\t", "\x1B", "\x7F", "\xC2\x85"};
    return {
        {"raw", raw},
        {"percent-encoded", percentEncoded(raw, false)},
        {"every byte percent-encoded, lower-case hex", percentEncoded(raw, true, false)},
        {"percent-encoded twice", percentEncoded(percentEncoded(raw, false), false)},
        {"every byte percent-encoded twice, mixed hex case", percentEncoded(percentEncoded(raw, true), true, false)},
        {"first character a decimal reference", firstAsEntity(raw, false)},
        {"first character a hexadecimal reference", firstAsEntity(raw, true)},
        {"named entities", namedEntities(raw)},
        {"NULs interleaved", interleaved(raw, {std::string(1, '\0')})},
        {"control characters interleaved", interleaved(raw, {std::begin(controls), std::end(controls)})},
        {"case swapped", caseSwapped(raw)},
        {"case swapped, NULs interleaved, first a reference",
         firstAsEntity(interleaved(caseSwapped(raw), {std::string(1, '\0')}), false)},
        {"case swapped and percent-encoded twice", percentEncoded(percentEncoded(caseSwapped(raw), true), false)},
    };
}

}  // namespace services_test
