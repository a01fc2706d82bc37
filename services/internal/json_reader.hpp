#pragma once

// Reads the web services' JSON replies into our reply types with simdjson's DOM. Internal to
// services/: only .cpp files include it, so simdjson stays out of the public headers.
//
// A reply type describes its fields once, in a function found by argument-dependent lookup:
//     template <class V> void describe(V& v, GoogleLeg& leg) { v("distance", leg.distance); ... }
// A field of type std::optional<X> is optional (missing or null leaves it absent); any other
// field is required. Enumerations read themselves through `readEnum(element, path, value)`.
// A list field may name a ListBound as a third argument: v("legs", route.legs, kLegsOfARoute).

#include <simdjson.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "services/google_decoding_error.hpp"

namespace hvgm::json {

/// Where a value sits in the document; built on the stack as the reader descends, turned into
/// text ("$.routes[0].legs") only when something fails.
struct Path {
    const Path* parent = nullptr;
    std::string_view key;
    std::size_t index = 0;
    bool isIndex = false;

    std::string text() const;
};

/// What the reader throws; decodeRoot turns it into a GoogleDecodingError.
struct Failure {
    GoogleDecodingError::Kind kind;
    std::string path;
    std::string detail;
    std::optional<std::string> offendingText;
};

[[noreturn]] void fail(GoogleDecodingError::Kind kind, const Path& path, std::string detail);
/// As fail, for a text of the reply that is not what the field allows: the text goes into the
/// error whole (see GoogleDecodingError::Details::offendingText), `detail` says why it is wrong.
[[noreturn]] void failOnText(GoogleDecodingError::Kind kind, const Path& path, std::string_view text,
                             std::string detail);
/// "a string", "an array", ... for messages.
std::string_view typeName(simdjson::dom::element_type type);
/// A short, quoted excerpt of one of our own texts (a key name), for messages. A text from the
/// reply goes through failOnText instead, so that it is masked before it is cut.
std::string quoted(std::string_view text);

/// The most elements a list of a reply may hold. The body cap bounds a reply's bytes, but not
/// what they decode into: an empty object ("{}", three bytes with its comma) becomes a record of
/// hundreds of bytes, and again in the core's model. A list beyond its bound fails the decode
/// at its own path before any of its elements is made.
struct ListBound {
    std::string_view elements;  ///< what the list holds, for messages: "legs"
    std::string_view holder;    ///< what holds one such list, for messages: "a route"
    std::size_t perList = std::numeric_limits<std::size_t>::max();
    /// The most elements of every list bound by this same object together, over one decode:
    /// the steps of all legs of all routes.
    std::size_t perReply = std::numeric_limits<std::size_t>::max();
};

/// While alive, counts the elements of the lists read on this thread against each
/// ListBound::perReply. decodeRoot opens one per decode; scopes nest.
class ReplyTally {
  public:
    ReplyTally();
    ~ReplyTally();
    ReplyTally(const ReplyTally&) = delete;
    ReplyTally& operator=(const ReplyTally&) = delete;

    /// Fails at `path` when a list of `size` elements passes `bound`; otherwise counts them.
    static void admit(const ListBound& bound, std::size_t size, const Path& path);

  private:
    std::vector<std::pair<const ListBound*, std::size_t>> counts_;
    ReplyTally* previous_;
};

/// Throws platform::CancellationError when the stop token of the decode running on this thread
/// (see StopScope) has been requested. Checked once per list element, so that a large reply
/// stops within one leg, row or element of the request.
void checkStop();

void readString(simdjson::dom::element value, const Path& path, std::string& out);
void readDouble(simdjson::dom::element value, const Path& path, double& out);
void readInt64(simdjson::dom::element value, const Path& path, std::int64_t& out);
simdjson::dom::array readArray(simdjson::dom::element value, const Path& path);
simdjson::dom::object readObject(simdjson::dom::element value, const Path& path);

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
/// A field that holds a list, required or optional.
template <class T>
struct IsListField : IsVector<T> {};
template <class T>
struct IsListField<std::optional<T>> : IsVector<T> {};

template <class T>
void read(simdjson::dom::element value, const Path& path, T& out, const ListBound* bound = nullptr);

/// Reads the fields of one JSON object, in the order the type describes them.
struct FieldReader {
    simdjson::dom::object object;
    const Path& path;

    template <class T>
    void operator()(std::string_view key, T& field, const ListBound& bound) {
        static_assert(IsListField<T>::value, "only a list has a bound");
        read(key, field, &bound);
    }

    template <class T>
    void operator()(std::string_view key, T& field) {
        read(key, field, nullptr);
    }

  private:
    template <class T>
    void read(std::string_view key, T& field, const ListBound* bound) {
        const Path child{&path, key};
        simdjson::dom::element value;
        const bool present = object[key].get(value) == simdjson::SUCCESS;
        if constexpr (IsOptional<T>::value) {
            field.reset();
            if (!present || value.is_null()) return;
            typename T::value_type item{};
            json::read(value, child, item, bound);
            field = std::move(item);
        } else {
            if (!present) fail(GoogleDecodingError::Kind::keyNotFound, child, "no key " + quoted(key));
            if (value.is_null())
                fail(GoogleDecodingError::Kind::valueNotFound, child, "null where a value is required");
            json::read(value, child, field, bound);
        }
    }
};

template <class T>
void read(simdjson::dom::element value, const Path& path, T& out, const ListBound* bound) {
    if constexpr (std::is_same_v<T, std::string>) {
        readString(value, path, out);
    } else if constexpr (std::is_same_v<T, double>) {
        readDouble(value, path, out);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        readInt64(value, path, out);
    } else if constexpr (IsVector<T>::value) {
        const auto array = readArray(value, path);
        if (bound) ReplyTally::admit(*bound, array.size(), path);
        out.clear();
        out.reserve(array.size());
        std::size_t index = 0;
        for (const auto element : array) {
            const Path child{&path, {}, index++, true};
            if (element.is_null()) {
                fail(GoogleDecodingError::Kind::valueNotFound, child, "null where a list element is required");
            }
            checkStop();
            read(element, child, out.emplace_back());
        }
    } else if constexpr (std::is_enum_v<T>) {
        readEnum(value, path, out);
    } else {
        FieldReader fields{readObject(value, path), path};
        describe(fields, out);
    }
}

/// Decodes a whole reply. Throws GoogleDecodingError; when the root is an object with a
/// "status" text (and an "error_message"), the error carries them.
template <class T>
T decodeRoot(std::string_view json);

/// Parses a reply. Integers too wide for simdjson (beyond 2^64 - 1 or below -2^63) are read as
/// doubles instead of failing the whole text.
simdjson::dom::element parseRoot(std::string_view json);
/// `json` with ".0" after every integer literal outside the range simdjson keeps as an integer;
/// string contents are left alone. Only used on a text that failed to parse for that reason.
std::string widenBigIntegers(std::string_view json);
[[noreturn]] void rethrowWithStatus(const Failure& failure, simdjson::dom::element root);

/// What a reply says of its own outcome, whatever else it holds.
struct ReplyOutcome {
    std::optional<std::string> status;
    std::optional<std::string> message;
};
/// The root's "status" and "error_message" texts; with `errorObject`, where the root has none,
/// the "status" and "message" texts of its "error" object, the form other front ends of the
/// services answer an HTTP error with. Nothing for a text that is not a JSON object, and
/// nothing of a value that is not a text. Never throws.
ReplyOutcome readReplyOutcome(std::string_view json, bool errorObject);

template <class T>
T decodeRoot(std::string_view json) {
    const auto root = parseRoot(json);
    checkStop();
    try {
        const ReplyTally tally;
        T out{};
        read(root, Path{}, out);
        return out;
    } catch (const Failure& failure) {
        rethrowWithStatus(failure, root);
    }
}

}  // namespace hvgm::json
