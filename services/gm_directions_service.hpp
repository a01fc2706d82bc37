#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "platform/base/coordinate.hpp"
#include "platform/core/hv_external_directions_service.hpp"
#include "services/gm_web_service_client.hpp"

namespace hvgm {

/// The core SDK's directions service over Google's directions web service: one HTTPS GET per
/// query, the reply's first route converted into the core's route model. No cache, no
/// waypoints, no alternatives, no retries.
///
/// Not thread-safe: a query writes `travelMode` and `avoids` while it builds its URL, so one
/// object serves one query at a time. Queries block the calling thread (call them off the main
/// thread) and are cancelled through their stop token.
class GMDirectionsService final : public hv::HVExternalDirectionsService, public GMWebServiceClient {
  public:
    static constexpr const char* kDefaultBaseUrl = "https://maps.googleapis.com/maps/api/directions/json?";

    explicit GMDirectionsService(std::string apiKey);
    /// A client of the service at `baseUrl` (its query is replaced by each request's) over
    /// `http`, which must outlive the client.
    GMDirectionsService(std::string apiKey, std::string baseUrl,
                        platform::HttpClient& http = platform::HttpClient::shared());

    /// The reply's first route, converted, whatever the reply's statuses; none when the reply
    /// has no route, its HTTP status is 2xx and its "status" is "OK", "ZERO_RESULTS" or
    /// "NOT_FOUND". Throws GMServiceError when the reply has no route and the service failed:
    /// an HTTP status outside 2xx (whatever the body, JSON or not), or any other "status"
    /// ("REQUEST_DENIED", "OVER_QUERY_LIMIT", ...); platform::CancellationError when `stop` is
    /// requested, platform::TransportError when no reply arrives, GoogleDecodingError when a 2xx
    /// body does not decode or passes the reply's bounds (GoogleRouteResponse::maxRoutes, ...),
    /// and GMRequestError for a date a request cannot carry. The API key appears in no message.
    std::optional<hv::HVRouteInternal> query(platform::Coordinate origin, platform::Coordinate destination,
                                             const hv::HVDirectionsConfig& config, std::stop_token stop = {}) override;

    /// The request URL; applies the configuration to this client first.
    std::string buildUrl(platform::Coordinate origin, platform::Coordinate destination,
                         const hv::HVDirectionsConfig& config);
};

}  // namespace hvgm
