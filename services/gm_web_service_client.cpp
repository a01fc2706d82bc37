#include "services/gm_web_service_client.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/net/redaction.hpp"
#include "services/gm_request_error.hpp"
#include "services/gm_service_error.hpp"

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
    return http_->get({url, {apiKey_, percentEncodeQuery(apiKey_)}, kMaxReplyBytes}, std::move(stop));
}

std::vector<std::string> GMWebServiceClient::secrets() const { return {apiKey_, percentEncodeQuery(apiKey_)}; }

void GMWebServiceClient::rethrowInReply(const GoogleDecodingError& error, std::string_view subject, long status) const {
    throw error.inReply(std::string(subject), status, secrets());
}

void GMWebServiceClient::checkStatus(bool answered, std::optional<std::string_view> status,
                                     std::optional<std::string_view> errorMessage, std::string_view subject,
                                     long httpStatus) const {
    // Finding nothing is an answer; anything else without a route or a row is the service
    // failing, which must not read as an empty result.
    if (answered || !status || *status == "OK" || *status == "ZERO_RESULTS" || *status == "NOT_FOUND") return;
    const auto masks = secrets();
    GMServiceError::Details details;
    details.subject = std::string(subject);
    details.status = platform::redactSecrets(std::string(*status), masks);
    if (errorMessage) details.errorMessage = platform::redactSecrets(std::string(*errorMessage), masks);
    details.httpStatus = httpStatus;
    throw GMServiceError(std::move(details));
}

}  // namespace hvgm
