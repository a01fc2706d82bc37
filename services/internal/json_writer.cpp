/*
 * Builds JSON text in one string as calls arrive. Each begin pushes a flag recording whether that
 * container has items yet, and each key, value or nested begin first calls beforeValue to place a
 * comma. Every begin must be paired with its end.
 */
#include "services/internal/json_writer.hpp"

#include <charconv>
#include <cmath>

namespace hvgm::json {

// A comma goes before every item but the first in the innermost container, and nothing is written
// at top level. A value right after a key belongs to that key, so it takes no comma.
void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasItems_.empty()) {
        if (hasItems_.back()) out_.push_back(',');
        hasItems_.back() = true;
    }
}

void JsonWriter::beginObject() {
    beforeValue();
    out_.push_back('{');
    hasItems_.push_back(false);
}

void JsonWriter::endObject() {
    // Closing never touches the parent's flag; the next sibling's own beforeValue supplies the
    // comma.
    out_.push_back('}');
    hasItems_.pop_back();
}

void JsonWriter::beginArray() {
    beforeValue();
    out_.push_back('[');
    hasItems_.push_back(false);
}

void JsonWriter::endArray() {
    out_.push_back(']');
    hasItems_.pop_back();
}

void JsonWriter::key(std::string_view name) {
    beforeValue();
    appendString(out_, name);
    out_.push_back(':');
    // The key already counted as the item, so this flag stops its value from counting again.
    afterKey_ = true;
}

void JsonWriter::value(std::string_view text) {
    beforeValue();
    appendString(out_, text);
}

void JsonWriter::value(double number) {
    beforeValue();
    if (!std::isfinite(number)) {
        out_ += "null";  // JSON has no text for these
        return;
    }
    char buffer[32];
    // The shortest form of a double at or beyond 2^63 may be a bare run of digits, which a
    // reader takes for an integer and, beyond 2^64, rejects; the exponent form reads back as
    // the same double.
    const auto format = std::fabs(number) >= 0x1p63 ? std::chars_format::scientific : std::chars_format{};
    // The default call gives the shortest text that reads back as the same double, e.g. "0.1";
    // 1e20 takes the scientific path and gives "1e+20".
    const auto end = format == std::chars_format{} ? std::to_chars(buffer, buffer + sizeof buffer, number).ptr
                                                   : std::to_chars(buffer, buffer + sizeof buffer, number, format).ptr;
    out_.append(buffer, end);
}

void JsonWriter::value(std::int64_t number) {
    beforeValue();
    // 24 bytes covers the 20 characters of the most negative int64, sign included.
    char buffer[24];
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr);
}

void JsonWriter::appendString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    std::size_t plain = 0;  // start of the run of characters that need no escape
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes 0x80 and above pass through, so UTF-8 sequences stay intact.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                out += "\\u00";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xf]);
        }
    }
    // This flushes the trailing run, which is the whole text when nothing needed escaping.
    out.append(text.substr(plain));
    out.push_back('"');
}

}  // namespace hvgm::json
