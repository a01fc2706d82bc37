#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace hvgm {

/// A reply in which the web service says it failed. It holds no answer (no route for
/// directions, no rows for the distance matrix), and either its HTTP status is outside 2xx
/// (whatever its body: an "error" object, an HTML page, nothing readable) or its status is other
/// than "OK", "ZERO_RESULTS" or "NOT_FOUND" ("REQUEST_DENIED" for a wrong key,
/// "OVER_QUERY_LIMIT", "INVALID_REQUEST", "UNKNOWN_ERROR", ...). The message names the reply,
/// its status and message when it has them (the top-level "status" and "error_message", or
/// under an HTTP error those of its "error" object), and the HTTP status; the API key is masked
/// in every text the error holds.
class GMServiceError : public std::runtime_error {
  public:
    struct Details {
        std::string subject;  ///< "directions reply"
        std::string status;   ///< empty when the reply carries none
        std::optional<std::string> errorMessage;
        long httpStatus = 0;
    };

    explicit GMServiceError(Details details);

    const std::string& status() const { return details_.status; }
    const std::optional<std::string>& errorMessage() const { return details_.errorMessage; }
    long httpStatus() const { return details_.httpStatus; }

  private:
    Details details_;
};

}  // namespace hvgm
