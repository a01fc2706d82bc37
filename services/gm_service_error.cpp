/*
 * Turns the Details into the exception text, such as: directions reply: the service answered with
 * status "REQUEST_DENIED" (HTTP status 200).
 */
#include "services/gm_service_error.hpp"

namespace hvgm {
namespace {

std::string compose(const GMServiceError::Details& d) {
    std::string text = d.subject + ": the service answered with ";
    text += d.status.empty() ? std::string("no status") : "status \"" + d.status + "\"";
    if (d.errorMessage) text += ", message \"" + *d.errorMessage + "\"";
    return text + " (HTTP status " + std::to_string(d.httpStatus) + ")";
}

}  // namespace

// compose reads details before the move, because the base class is initialised before details_.
GMServiceError::GMServiceError(Details details) : std::runtime_error(compose(details)), details_(std::move(details)) {}

}  // namespace hvgm
