#include "services/internal/json_writer.hpp"

#include <charconv>
#include <cmath>

namespace hvgm::json {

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
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr);
}

void JsonWriter::value(std::int64_t number) {
    beforeValue();
    char buffer[24];
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr);
}

void JsonWriter::appendString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : text) {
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
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[(c >> 4) & 0xf]);
                    out.push_back(kHex[c & 0xf]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

}  // namespace hvgm::json
