#pragma once

// A small JSON writer for our reply types. Internal to services/. A reply type is written by
// the same `describe` function that reads it (see json_reader.hpp): the fields in their order,
// absent optionals left out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace hvgm::json {

class JsonWriter {
  public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);
    void value(std::string_view text);
    void value(double number);
    void value(std::int64_t number);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

    /// Appends `text` as a JSON string literal, quotes included.
    static void appendString(std::string& out, std::string_view text);

  private:
    void beforeValue();

    std::string out_;
    std::vector<bool> hasItems_;
    bool afterKey_ = false;
};

template <class T>
void write(JsonWriter& writer, const T& value);

struct FieldWriter {
    JsonWriter& writer;

    /// A list's bound (see json_reader.hpp) limits what is read, not what is written.
    template <class T, class Bound>
    void operator()(std::string_view key, const T& field, const Bound& /*bound*/) {
        (*this)(key, field);
    }

    template <class T>
    void operator()(std::string_view key, const T& field) {
        if constexpr (IsOptionalField<T>::value) {
            if (!field) return;
            writer.key(key);
            write(writer, *field);
        } else {
            writer.key(key);
            write(writer, field);
        }
    }

    template <class T>
    struct IsOptionalField : std::false_type {};
    template <class T>
    struct IsOptionalField<std::optional<T>> : std::true_type {};
};

template <class T>
struct IsWrittenAsArray : std::false_type {};
template <class T>
struct IsWrittenAsArray<std::vector<T>> : std::true_type {};

template <class T>
void write(JsonWriter& writer, const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        writer.value(std::string_view(value));
    } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, std::int64_t>) {
        writer.value(value);
    } else if constexpr (IsWrittenAsArray<T>::value) {
        writer.beginArray();
        for (const auto& item : value) write(writer, item);
        writer.endArray();
    } else if constexpr (std::is_enum_v<T>) {
        writeEnum(writer, value);
    } else {
        writer.beginObject();
        FieldWriter fields{writer};
        // describe() takes the record by non-const reference because reading fills it; the
        // writer only reads the fields.
        describe(fields, const_cast<T&>(value));
        writer.endObject();
    }
}

}  // namespace hvgm::json
