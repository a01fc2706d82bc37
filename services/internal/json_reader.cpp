/*
 * Holds the untemplated half of the reply reader: path text for failures, the per-thread list
 * tally and stop scope, scalar readers that copy simdjson elements out or throw Failure, parsing
 * with a retry for over-wide integers, and reading a reply's status. decodeRoot catches each
 * Failure, and rethrowWithStatus rethrows it as a GoogleDecodingError with the root's status.
 * ReplyTally and StopScope each install themselves in a thread_local pointer and restore the
 * previous one when destroyed, so they nest only in reverse order of construction on one thread.
 */
#include "services/internal/json_reader.hpp"

#include "platform/net/transport_error.hpp"

#include <algorithm>
#include <vector>

namespace hvgm::json {

// Collects the chain up to the root, then writes it root first: an index adds "[n]", a key adds
// ".key", and a node with neither (the root Path{}) adds nothing; root, "routes", index 0, "legs"
// gives "$.routes[0].legs".
std::string Path::text() const {
    std::vector<const Path*> chain;
    for (const Path* p = this; p != nullptr; p = p->parent) chain.push_back(p);
    std::string out = "$";
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Path& p = **it;
        if (p.isIndex) {
            out += '[';
            out += std::to_string(p.index);
            out += ']';
        } else if (!p.key.empty()) {
            out += ".";
            out += p.key;
        }
    }
    return out;
}

namespace {
thread_local const std::stop_token* currentStop = nullptr;
// Both pointers are null outside any scope; then checkStop never throws and admit checks only
// perList.
thread_local ReplyTally* currentTally = nullptr;
}  // namespace

ReplyTally::ReplyTally() : previous_(currentTally) { currentTally = this; }
ReplyTally::~ReplyTally() { currentTally = previous_; }

// Static: it works on whichever tally is innermost on this thread. Counts are keyed by the
// ListBound's address, so only lists naming the same object share a total; the search is linear
// over the bounds met in this decode.
void ReplyTally::admit(const ListBound& bound, std::size_t size, const Path& path) {
    if (size > bound.perList) {
        fail(GoogleDecodingError::Kind::dataCorrupted, path,
             "the list holds " + std::to_string(size) + " " + std::string(bound.elements) + ", more than the " +
                 std::to_string(bound.perList) + " that " + std::string(bound.holder) + " may hold");
    }
    if (bound.perReply == std::numeric_limits<std::size_t>::max() || currentTally == nullptr) return;
    auto& counts = currentTally->counts_;
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first == &bound; });
    if (it == counts.end()) it = counts.insert(counts.end(), {&bound, 0});
    // Written as a subtraction so that a huge size cannot overflow a sum. Example: with 19990
    // steps counted under maxSteps 20000, a leg of 15 steps gives 15 > 10 and fails, reporting
    // 20005.
    if (size > bound.perReply - it->second) {
        fail(GoogleDecodingError::Kind::dataCorrupted, path,
             "the list brings the reply to " + std::to_string(it->second + size) + " " + std::string(bound.elements) +
                 ", more than the " + std::to_string(bound.perReply) + " that a reply may hold");
    }
    it->second += size;
}

// The token is moved into the scope, so the pointer published to the thread stays valid for the
// scope's lifetime.
StopScope::StopScope(std::stop_token stop) : stop_(std::move(stop)), previous_(currentStop) { currentStop = &stop_; }
StopScope::~StopScope() { currentStop = previous_; }

void checkStop() {
    // CancellationError is not a Failure, so decodeRoot's handler lets it pass through without a
    // status.
    if (currentStop && currentStop->stop_requested())
        throw platform::CancellationError("decoding the reply was cancelled");
}

void fail(GoogleDecodingError::Kind kind, const Path& path, std::string detail) {
    // The path is rendered here, while the Path nodes on the stack still exist; the Failure owns
    // only strings.
    throw Failure{kind, path.text(), std::move(detail), std::nullopt};
}

void failOnText(GoogleDecodingError::Kind kind, const Path& path, std::string_view text, std::string detail) {
    // The text is copied because it points into the thread's parser DOM, which the next parse
    // reuses.
    throw Failure{kind, path.text(), std::move(detail), std::string(text)};
}

std::string_view typeName(simdjson::dom::element_type type) {
    using simdjson::dom::element_type;
    switch (type) {
        case element_type::ARRAY:
            return "an array";
        case element_type::OBJECT:
            return "an object";
        case element_type::INT64:
        case element_type::UINT64:
        case element_type::DOUBLE:
            return "a number";
        case element_type::STRING:
            return "a string";
        case element_type::BOOL:
            return "a Boolean";
        case element_type::NULL_VALUE:
            return "null";
    }
    return "a value";
}

// Built by appending, as `"\"" + std::string(...)` draws a false -Wrestrict from g++ 12 at -O3.
std::string quoted(std::string_view text) {
    // Keeps at most 64 bytes and marks a cut with "..." before the closing quote.
    constexpr std::size_t kLimit = 64;
    std::string out = "\"";
    out += text.substr(0, kLimit);
    out += text.size() <= kLimit ? "\"" : "...\"";
    return out;
}

namespace {

[[noreturn]] void mismatch(std::string_view expected, simdjson::dom::element value, const Path& path) {
    fail(GoogleDecodingError::Kind::typeMismatch, path,
         "expected " + std::string(expected) + ", found " + std::string(typeName(value.type())));
}

}  // namespace

void readString(simdjson::dom::element value, const Path& path, std::string& out) {
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) mismatch("a string", value, path);
    out.assign(text);
}

// Accepts all three number kinds; an integer past 2^53 becomes the nearest double, so
// 9007199254740993 reads as 9007199254740992.
void readDouble(simdjson::dom::element value, const Path& path, double& out) {
    using simdjson::dom::element_type;
    switch (value.type()) {
        case element_type::DOUBLE:
            out = value.get_double().value_unsafe();
            return;
        case element_type::INT64:
            out = static_cast<double>(value.get_int64().value_unsafe());
            return;
        case element_type::UINT64:
            out = static_cast<double>(value.get_uint64().value_unsafe());
            return;
        default:
            mismatch("a number", value, path);
    }
}

void readInt64(simdjson::dom::element value, const Path& path, std::int64_t& out) {
    using simdjson::dom::element_type;
    switch (value.type()) {
        case element_type::INT64:
            out = value.get_int64().value_unsafe();
            return;
        case element_type::UINT64:
            // simdjson types a number as UINT64 only above the signed range, so this case always
            // fails; fail does not return, so control never reaches the DOUBLE case.
            fail(GoogleDecodingError::Kind::dataCorrupted, path,
                 std::to_string(value.get_uint64().value_unsafe()) + " does not fit a signed 64-bit integer");
        case element_type::DOUBLE: {
            // A whole number written with a fraction or an exponent ("4.0", "1e3") is still
            // the integer it denotes; anything else is not an integer.
            const double d = value.get_double().value_unsafe();
            // The range is checked before the cast, which would be undefined outside int64; -2^63
            // is an int64 and 2^63 is not. Example: 1e3 gives 1000, 4.5 fails as not whole, 1e19
            // as out of range.
            if (std::trunc(d) == d && d >= -0x1p63 && d < 0x1p63) {
                out = static_cast<std::int64_t>(d);
                return;
            }
            fail(GoogleDecodingError::Kind::dataCorrupted, path,
                 std::trunc(d) == d ? "the number " + std::to_string(d) + " is out of the signed 64-bit range"
                                    : "the number " + std::to_string(d) + " is not a whole number");
        }
        default:
            mismatch("an integer", value, path);
    }
}

// The returned array, like the object below, is a view into the thread's DOM and is valid only
// until its next parse.
simdjson::dom::array readArray(simdjson::dom::element value, const Path& path) {
    simdjson::dom::array array;
    if (value.get_array().get(array) != simdjson::SUCCESS) mismatch("an array", value, path);
    return array;
}

simdjson::dom::object readObject(simdjson::dom::element value, const Path& path) {
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) mismatch("an object", value, path);
    return object;
}

namespace {

// Whether an integer literal's digits (no sign, no leading zeros in valid JSON) name a number
// beyond what simdjson keeps as an integer: above 2^64 - 1, or below -2^63.
bool beyondIntegerRange(std::string_view digits, bool negative) {
    // A longer digit string is always larger; equal lengths compare as text, which orders them
    // numerically. 18446744073709551616 has as many digits as the limit and sorts above it.
    const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
    if (digits.size() != limit.size()) return digits.size() > limit.size();
    return digits > limit;
}

}  // namespace

// One pass: string literals are copied whole, integer literals past simdjson's range get ".0"
// appended, and every other byte is copied as is; the 16 extra reserved bytes leave room for a few
// suffixes.
std::string widenBigIntegers(std::string_view json) {
    std::string out;
    out.reserve(json.size() + 16);
    std::size_t i = 0;
    while (i < json.size()) {
        const char c = json[i];
        if (c == '"') {
            // Copy the string whole: digits inside it are text.
            std::size_t end = i + 1;
            while (end < json.size() && json[end] != '"') end += json[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, json.size());
            out.append(json.substr(i, end - i));
            i = end;
            continue;
        }
        // Outside strings, a minus or a digit can only start a number, as JSON's keywords hold no
        // digits.
        if (c == '-' || (c >= '0' && c <= '9')) {
            const bool negative = c == '-';
            std::size_t end = i + (negative ? 1 : 0);
            const std::size_t digitsStart = end;
            while (end < json.size() && json[end] >= '0' && json[end] <= '9') ++end;
            const bool integer = end >= json.size() || (json[end] != '.' && json[end] != 'e' && json[end] != 'E');
            out.append(json.substr(i, end - i));
            // Example: 18446744073709551616 becomes 18446744073709551616.0, which parses as a
            // double; literals with a fraction or exponent are left unchanged.
            if (integer && beyondIntegerRange(json.substr(digitsStart, end - digitsStart), negative)) out += ".0";
            i = end;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

simdjson::dom::element parseRoot(std::string_view json) {
    // One parser per thread keeps its buffers from reply to reply; the DOM it returns lives
    // until this thread's next parse, and every reader copies out before returning.
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element root;
    // Only NUMBER_ERROR triggers the retry; any other error, or a retry that still fails, is
    // reported below with the last error's message.
    auto error = parser.parse(json.data(), json.size()).get(root);
    if (error == simdjson::NUMBER_ERROR) {
        // Perhaps valid JSON with an integer too wide for simdjson: read such integers as the
        // doubles they also are, so that a field nobody reads cannot fail the reply, and a field
        // that wants an integer says at its own path that the value is out of range. The DOM
        // copies what it keeps, so the widened text may go once parsed.
        const std::string widened = widenBigIntegers(json);
        error = parser.parse(widened.data(), widened.size()).get(root);
    }
    // Thrown as a GoogleDecodingError directly rather than as a Failure, so it carries no status;
    // the path is $ because the whole text is at fault.
    if (error != simdjson::SUCCESS) {
        GoogleDecodingError::Details details;
        details.path = "$";
        details.detail = "the text is not valid JSON (" + std::string(simdjson::error_message(error)) + ")";
        throw GoogleDecodingError(std::move(details));
    }
    return root;
}

namespace {

std::optional<std::string> textAt(simdjson::dom::object object, std::string_view key) {
    std::string_view text;
    if (object[key].get_string().get(text) != simdjson::SUCCESS) return std::nullopt;
    return std::string(text);
}

// A root that is not an object gives an empty outcome. With errorObject, status and message are
// each taken from "error" only where the root lacks them, so a root "status" may pair with
// "error.message".
ReplyOutcome outcomeOf(simdjson::dom::element root, bool errorObject) {
    ReplyOutcome outcome;
    simdjson::dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS) return outcome;
    outcome.status = textAt(object, "status");
    outcome.message = textAt(object, "error_message");
    simdjson::dom::object error;
    if (errorObject && object["error"].get_object().get(error) == simdjson::SUCCESS) {
        if (!outcome.status) outcome.status = textAt(error, "status");
        if (!outcome.message) outcome.message = textAt(error, "message");
    }
    return outcome;
}

}  // namespace

// Only the root's own keys are read, since errorObject is false here.
void rethrowWithStatus(const Failure& failure, simdjson::dom::element root) {
    GoogleDecodingError::Details details;
    details.kind = failure.kind;
    details.path = failure.path;
    details.detail = failure.detail;
    details.offendingText = failure.offendingText;
    auto outcome = outcomeOf(root, false);
    details.status = std::move(outcome.status);
    details.errorMessage = std::move(outcome.message);
    throw GoogleDecodingError(std::move(details));
}

// Uses the thread's shared parser, so any root or view from an earlier parse on this thread is
// invalid after this call.
ReplyOutcome readReplyOutcome(std::string_view json, bool errorObject) {
    try {
        return outcomeOf(parseRoot(json), errorObject);
    } catch (const GoogleDecodingError&) {
        return {};  // not JSON: it says nothing of its outcome
    }
}

}  // namespace hvgm::json
