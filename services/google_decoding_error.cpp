/*
 * Builds the one-line message of a GoogleDecodingError from its Details, and re-issues such an
 * error as a client reports it. compose joins the subject, the kind's text, the path, an optional
 * quoted excerpt of the offending text, the detail, the reply status with its error message, and
 * the HTTP status. The constructor stores both the composed message and the details. inReply
 * copies the details, sets the subject and HTTP status, masks secrets in each text field, and
 * composes the message again, so the excerpt is always cut from text that is already masked.
 */
#include "services/google_decoding_error.hpp"

#include "platform/net/redaction.hpp"

namespace hvgm {
namespace {

// A value outside the four cases leaves the switch and gets the same text as dataCorrupted.
std::string_view kindText(GoogleDecodingError::Kind kind) {
    switch (kind) {
        case GoogleDecodingError::Kind::typeMismatch:
            return "type mismatch";
        case GoogleDecodingError::Kind::keyNotFound:
            return "key not found";
        case GoogleDecodingError::Kind::valueNotFound:
            return "value not found";
        case GoogleDecodingError::Kind::dataCorrupted:
            return "corrupted data";
    }
    return "corrupted data";
}

// Long enough to recognise a value, short enough that a message stays one line.
constexpr std::size_t kExcerptLimit = 64;

// Built by appending: g++ 12 at -O3 takes `"\"" + std::string(...)` for an overlapping copy of
// an impossible size and warns (-Wrestrict), though the code is sound.
std::string excerpt(std::string_view text) {
    std::string out = "\"";
    out += text.substr(0, kExcerptLimit);
    // A text of up to 64 characters is quoted whole; a 70-character one shows its first 64
    // followed by "...". The trailing space separates the excerpt from the detail.
    out += text.size() <= kExcerptLimit ? "\" " : "...\" ";
    return out;
}

std::string compose(const GoogleDecodingError::Details& d) {
    // For example: "directions reply: key not found at $.routes[0]: " followed by the detail.
    std::string text = d.subject + ": " + std::string(kindText(d.kind)) + " at " + d.path + ": ";
    if (d.offendingText) text += excerpt(*d.offendingText);
    text += d.detail;
    if (d.status) {
        text += " (reply status \"" + *d.status + "\"";
        // The error message is shown only inside the status parenthesis, so it never appears
        // without a status.
        if (d.errorMessage) text += ", error_message \"" + *d.errorMessage + "\"";
        text += ")";
    }
    if (d.httpStatus) text += " (HTTP status " + std::to_string(*d.httpStatus) + ")";
    return text;
}

}  // namespace

GoogleDecodingError::GoogleDecodingError(Details details)
    : std::runtime_error(compose(details)), details_(std::move(details)) {}

GoogleDecodingError GoogleDecodingError::inReply(std::string subject, long httpStatus,
                                                 std::span<const std::string> secrets) const {
    // Works on a copy, so this error stays unchanged. The subject and path are not masked.
    Details d = details_;
    d.subject = std::move(subject);
    d.httpStatus = httpStatus;
    d.detail = platform::redactSecrets(std::move(d.detail), secrets);
    if (d.offendingText) d.offendingText = platform::redactSecrets(std::move(*d.offendingText), secrets);
    if (d.status) d.status = platform::redactSecrets(std::move(*d.status), secrets);
    if (d.errorMessage) d.errorMessage = platform::redactSecrets(std::move(*d.errorMessage), secrets);
    return GoogleDecodingError(std::move(d));
}

}  // namespace hvgm
