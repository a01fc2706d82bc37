#include "services/gm_web_service_client.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/net/redaction.hpp"
#include "services/gm_request_error.hpp"
#include "services/gm_service_error.hpp"
#include "services/internal/json_reader.hpp"

namespace hvgm {
namespace {

// Seconds since 1970 plus the 10 s the web services need to take "now" as not yet past, as
// decimal text. Throws for seconds a request cannot carry rather than sending garbage.
std::string timeText(double wholeSeconds, std::string_view item) {
    constexpr double kLimit = 0x1p63;  // first double outside the signed 64-bit range
    if (!std::isfinite(wholeSeconds) || wholeSeconds < -kLimit || wholeSeconds >= kLimit) {
        throw GMRequestError("cannot send \"" + std::string(item) + "\": the date is outside the range of a request");
    }
    const auto seconds = static_cast<std::int64_t>(wholeSeconds);
    if (seconds > std::numeric_limits<std::int64_t>::max() - 10) {
        throw GMRequestError("cannot send \"" + std::string(item) + "\": the date is outside the range of a request");
    }
    return std::to_string(seconds + 10);
}

bool isSuccess(long httpStatus) { return httpStatus >= 200 && httpStatus < 300; }

// Finding nothing is an answer; any other status without a route or a row is the service
// failing, which must not read as an empty result.
bool saysFailed(const std::optional<std::string>& status) {
    return status && *status != "OK" && *status != "ZERO_RESULTS" && *status != "NOT_FOUND";
}

}  // namespace

GMWebServiceClient::GMWebServiceClient(std::string apiKey, std::string baseUrl, platform::HttpClient& http)
    : apiKey_(std::move(apiKey)), baseUrl_(std::move(baseUrl)), http_(&http) {}

void GMWebServiceClient::applyConfig(const hv::HVDirectionsConfig& config) {
    travelMode_ = travelModeFor(config.travelMode);
    avoids_ = avoidsFor(config.avoidTypes);
}

std::string GMWebServiceClient::buildRequestUrl(std::vector<QueryItem> locations, std::string_view language,
                                                const hv::HVDirectionsConfig& config) {
    applyConfig(config);
    std::vector<QueryItem> items = std::move(locations);
    items.push_back({"language", std::string(language)});
    items.push_back({"units", std::string(wireText(units_))});
    if (config.arrival) {
        items.push_back({"arrival_time", timeText(std::trunc(hv::secondsSince1970(*config.arrival)), "arrival_time")});
    } else if (config.departure) {
        // std::round rounds halves away from zero.
        items.push_back(
            {"departure_time", timeText(std::round(hv::secondsSince1970(*config.departure)), "departure_time")});
    } else {
        items.push_back({"departure_time", "now"});
    }
    items.push_back({"mode", std::string(wireText(travelMode_))});
    if (travelMode_ == GoogleTravelModes::transit) {
        items.push_back({"transit_mode", std::string(wireText(transitMode_))});
    }
    if (!avoids_.empty()) {
        std::string joined;
        for (const auto avoid : avoids_) {
            if (!joined.empty()) joined.push_back('|');
            joined += wireText(avoid);
        }
        items.push_back({"avoid", std::move(joined)});
    }
    items.push_back({"traffic_model", std::string(wireText(trafficModel_))});
    items.push_back({"transit_routing_preference", std::string(wireText(routingPreference_))});
    items.push_back({"key", apiKey_});
    return formUrl(baseUrl_, items);
}

platform::HttpResponse GMWebServiceClient::get(const std::string& url, std::stop_token stop) const {
    // A client handed out by a provider made without a key: the service would refuse the
    // request anyway, with a reply that reads like an empty result.
    if (apiKey_.empty()) throw GMRequestError("no Google API key: the request was not sent");
    // The transport stops the download once the body passes what a reply may have.
    return http_->get({url, secrets(), kMaxReplyBytes}, std::move(stop));
}

// The mask finds the key in every spelling a server may echo it in, from the key alone.
std::vector<std::string> GMWebServiceClient::secrets() const { return {apiKey_}; }

void GMWebServiceClient::checkUnanswered(const platform::HttpResponse& response, std::string_view subject) const {
    // Under an HTTP error the body is the front end's account of it, which may be an "error"
    // object instead of the service's own status.
    const bool httpError = !isSuccess(response.status);
    const auto outcome = json::readReplyOutcome(response.body, httpError);
    if (httpError || saysFailed(outcome.status)) failService(subject, response.status, outcome.status, outcome.message);
}

void GMWebServiceClient::failUndecoded(const GoogleDecodingError& error, const platform::HttpResponse& response,
                                       std::string_view subject) const {
    if (!isSuccess(response.status)) {
        // A gateway's HTML page or a front end's error object: the service failed, and a caller
        // catching service errors must see it as one.
        const auto outcome = json::readReplyOutcome(response.body, true);
        failService(subject, response.status, outcome.status, outcome.message);
    }
    // Some front ends refuse a directions query with a reply that has no "routes" list at all:
    // that is the service failing all the same, not a reply that went wrong.
    const bool noRoutes = error.path() == "$.routes" && (error.kind() == GoogleDecodingError::Kind::keyNotFound ||
                                                         error.kind() == GoogleDecodingError::Kind::valueNotFound);
    if (noRoutes && saysFailed(error.status())) {
        failService(subject, response.status, error.status(), error.errorMessage());
    }
    throw error.inReply(std::string(subject), response.status, secrets());
}

void GMWebServiceClient::failService(std::string_view subject, long httpStatus,
                                     const std::optional<std::string>& status,
                                     const std::optional<std::string>& message) const {
    const auto masks = secrets();
    GMServiceError::Details details;
    details.subject = std::string(subject);
    if (status) details.status = platform::redactSecrets(*status, masks);
    if (message) details.errorMessage = platform::redactSecrets(*message, masks);
    details.httpStatus = httpStatus;
    throw GMServiceError(std::move(details));
}

}  // namespace hvgm
