#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace hvgm {

namespace json {
/// While alive, decoding on this thread ends with platform::CancellationError once `stop` is
/// requested (checked after parsing and before each list element). Scopes nest; the scope
/// keeps its own copy of the token.
class StopScope {
  public:
    explicit StopScope(std::stop_token stop);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

  private:
    std::stop_token stop_;
    const std::stop_token* previous_;
};
}  // namespace json

/// A web-service reply that does not decode. Names the kind of failure and the JSON path where
/// it happened ("$.routes[0].legs[1].steps[2].transit_details.arrival_stop"). When the reply
/// is a JSON object with a "status" text (and an "error_message"), they are in the message too,
/// so that an OVER_QUERY_LIMIT reply without "routes" reads as what it is.
class GoogleDecodingError : public std::runtime_error {
  public:
    enum class Kind {
        typeMismatch,   ///< a value of another JSON type than the field's
        keyNotFound,    ///< a required key is missing
        valueNotFound,  ///< a required key holds null
        dataCorrupted,  ///< not JSON, a fraction where an integer belongs, an unknown enumeration text
    };

    struct Details {
        Kind kind = Kind::dataCorrupted;
        std::string path;
        std::string detail;
        std::optional<std::string> status;
        std::optional<std::string> errorMessage;
        std::optional<long> httpStatus;
        std::string subject = "JSON reply";
        /// The reply's own text that failed (an unknown enumeration text), whole. The message
        /// shows it quoted before `detail`, cut to a short excerpt only after every secret has
        /// been masked in it, so that a cut can never leave part of a key unmasked.
        std::optional<std::string> offendingText;
    };

    explicit GoogleDecodingError(Details details);

    Kind kind() const { return details_.kind; }
    const std::string& path() const { return details_.path; }
    const std::optional<std::string>& status() const { return details_.status; }
    const std::optional<std::string>& errorMessage() const { return details_.errorMessage; }
    const Details& details() const { return details_; }

    /// This error as a client reports it: `subject` names the reply ("directions reply"), the
    /// HTTP status is added, and every secret in the text is masked.
    GoogleDecodingError inReply(std::string subject, long httpStatus, std::span<const std::string> secrets) const;

  private:
    Details details_;
};

}  // namespace hvgm
