#pragma once

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/hv_directions_config.hpp"
#include "platform/net/http_client.hpp"
#include "services/google_decoding_error.hpp"
#include "services/google_json.hpp"
#include "services/google_request_options.hpp"
#include "services/query_url.hpp"

namespace hvgm {

/// What the directions and distance-matrix clients share: the API key, the endpoint, the six
/// request options with their initial values, the query items after the locations, and the
/// fetch. Not thread-safe: building a request writes `travelMode` and `avoids`, so one client
/// object serves one query at a time (hand out a new client per query).
class GMWebServiceClient {
  public:
    /// The largest reply body a client decodes. The transport's 64 MiB cap would let a reply
    /// decode into gigabytes; 2 MiB is still several times the largest real reply (a
    /// cross-country route with waypoints is about 360 KB; a full matrix about 100 KB). The
    /// reply types bound their lists as well, since an empty item of three bytes decodes into
    /// hundreds: no reply a client accepts takes more than about 70 times its size to decode
    /// and convert (real ones under 10 times), besides the parser's buffers, about 15 times the
    /// largest body parsed on the thread.
    static constexpr std::size_t kMaxReplyBytes = std::size_t{2} << 20;

    const std::string& apiKey() const { return apiKey_; }
    const std::string& baseUrl() const { return baseUrl_; }

    const std::string& language() const { return language_; }
    void setLanguage(std::string language) { language_ = std::move(language); }
    GoogleRoutingUnits units() const { return units_; }
    void setUnits(GoogleRoutingUnits units) { units_ = units; }
    GoogleTravelModes travelMode() const { return travelMode_; }
    void setTravelMode(GoogleTravelModes mode) { travelMode_ = mode; }
    GoogleTransitModes transitMode() const { return transitMode_; }
    void setTransitMode(GoogleTransitModes mode) { transitMode_ = mode; }
    const std::vector<GoogleAvoids>& avoids() const { return avoids_; }
    void setAvoids(std::vector<GoogleAvoids> avoids) { avoids_ = std::move(avoids); }
    GoogleTrafficModels trafficModel() const { return trafficModel_; }
    void setTrafficModel(GoogleTrafficModels model) { trafficModel_ = model; }
    GoogleRoutingPreference routingPreference() const { return routingPreference_; }
    void setRoutingPreference(GoogleRoutingPreference preference) { routingPreference_ = preference; }

    /// Copies the configuration's travel mode and avoid types into `travelMode` and `avoids`
    /// (replacing the list); reads nothing else and changes no other field.
    void applyConfig(const hv::HVDirectionsConfig& config);

  protected:
    /// `http` must outlive the client.
    GMWebServiceClient(std::string apiKey, std::string baseUrl, platform::HttpClient& http);
    ~GMWebServiceClient() = default;
    GMWebServiceClient(const GMWebServiceClient&) = default;
    GMWebServiceClient& operator=(const GMWebServiceClient&) = default;

    /// The request URL: `locations` first, then "language" (= `language`), "units", the time
    /// item from the configuration's arrival or departure, "mode", "transit_mode" for transit,
    /// "avoid" when there is something to avoid, "traffic_model",
    /// "transit_routing_preference" and "key". Applies the configuration first. Throws
    /// GMRequestError for a date whose seconds since 1970 are not finite or too large.
    std::string buildRequestUrl(std::vector<QueryItem> locations, std::string_view language,
                                const hv::HVDirectionsConfig& config);

    /// Fetches `url` and decodes its body as T, of which `answers(reply)` tells whether it holds
    /// an answer (a route, a row). A body over kMaxReplyBytes fails with platform::TransportError
    /// (responseTooLarge) as soon as it passes that size, before decoding. A reply is taken when
    /// it holds an answer, whatever its statuses. Without one, it fails with GMServiceError when
    /// its HTTP status is outside 2xx (also when its body does not decode or is not JSON at all),
    /// or when its "status" is other than "OK", "ZERO_RESULTS" or "NOT_FOUND": the service
    /// failed rather than found nothing. A 2xx body that does not decode fails with
    /// GoogleDecodingError (naming `subject` and the HTTP status). The key is masked in every
    /// message.
    template <class T, class Answers>
    T fetch(const std::string& url, std::string_view subject, std::stop_token stop, Answers answers) const;

  private:
    platform::HttpResponse get(const std::string& url, std::stop_token stop) const;
    /// What a message must not show, for platform::redactSecrets.
    std::vector<std::string> secrets() const;
    /// For a reply that decoded without an answer: throws GMServiceError when the service failed.
    void checkUnanswered(const platform::HttpResponse& response, std::string_view subject) const;
    [[noreturn]] void failUndecoded(const GoogleDecodingError& error, const platform::HttpResponse& response,
                                    std::string_view subject) const;
    [[noreturn]] void failService(std::string_view subject, long httpStatus, const std::optional<std::string>& status,
                                  const std::optional<std::string>& message) const;

    std::string apiKey_;
    std::string baseUrl_;
    platform::HttpClient* http_;
    std::string language_ = "en";
    GoogleRoutingUnits units_ = GoogleRoutingUnits::metric;
    GoogleTravelModes travelMode_ = GoogleTravelModes::driving;
    GoogleTransitModes transitMode_ = GoogleTransitModes::bus;
    std::vector<GoogleAvoids> avoids_;
    GoogleTrafficModels trafficModel_ = GoogleTrafficModels::bestGuess;
    GoogleRoutingPreference routingPreference_ = GoogleRoutingPreference::lessWalking;
};

template <class T, class Answers>
T GMWebServiceClient::fetch(const std::string& url, std::string_view subject, std::stop_token stop,
                            Answers answers) const {
    const auto response = get(url, stop);
    T reply{};
    try {
        const json::StopScope scope(stop);
        reply = fromJson<T>(response.body);
    } catch (const GoogleDecodingError& error) {
        failUndecoded(error, response, subject);
    }
    if (!answers(reply)) checkUnanswered(response, subject);
    return reply;
}

}  // namespace hvgm
