#pragma once

#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/coordinate.hpp"
#include "platform/core/hv_external_distance_matrix_service.hpp"
#include "services/gm_web_service_client.hpp"
#include "services/google_distance_matrix.hpp"

namespace hvgm {

/// The core SDK's distance-matrix service over Google's distance-matrix web service: walking
/// durations and distances, leaving now, from every origin to every destination, in one HTTPS
/// GET. The caller's configuration is not read. No retries and no size checks: lists longer
/// than the service's limits are sent as they are (prune them first), and the service refuses
/// them.
///
/// Not thread-safe: a query writes `travelMode` and `avoids` while it builds its URL, so one
/// object serves one query at a time. Queries block the calling thread (call them off the main
/// thread) and are cancelled through their stop token. Pruning may run on any thread.
class GMDistanceMatrixService final : public hv::HVExternalDistanceMatrixService, public GMWebServiceClient {
  public:
    static constexpr const char* kDefaultBaseUrl = "https://maps.googleapis.com/maps/api/distancematrix/json?";

    /// The clock behind "leaving now".
    using Clock = std::function<hv::HVDate()>;
    static hv::HVDate systemNow();

    // The web service's limits per request.
    static constexpr int maxOrigins = GoogleDistanceMatrix::maxOrigins;
    static constexpr int maxDestinations = GoogleDistanceMatrix::maxDestinations;
    static constexpr int maxTotalElements = GoogleDistanceMatrix::maxTotalElements;

    explicit GMDistanceMatrixService(std::string apiKey);
    /// A client of the service at `baseUrl` (its query is replaced by each request's) over
    /// `http`, which must outlive the client, reading the time from `clock`.
    GMDistanceMatrixService(std::string apiKey, std::string baseUrl,
                            platform::HttpClient& http = platform::HttpClient::shared(), Clock clock = systemNow);

    /// The matrix, always present when nothing is thrown: the reply's rows whatever its
    /// statuses, or an empty matrix for a 2xx reply without rows whose "status" is absent, "OK",
    /// "ZERO_RESULTS" or "NOT_FOUND". Throws GMRequestError before sending anything when
    /// `origins` or `destinations` is empty; GMServiceError when the reply has no rows and the
    /// service failed: an HTTP status outside 2xx (whatever the body, JSON or not), or any other
    /// "status" ("REQUEST_DENIED", "MAX_ELEMENTS_EXCEEDED", ...); platform::CancellationError
    /// when `stop` is requested; platform::TransportError when no reply arrives;
    /// GoogleDecodingError when a 2xx body does not decode or passes the service's limits
    /// (GoogleDistanceMatrix::maxOrigins, ...). The API key appears in no message.
    std::optional<hv::HVDistanceMatrixResult> query(std::span<const platform::Coordinate> origins,
                                                    std::span<const platform::Coordinate> destinations,
                                                    const hv::HVDirectionsConfig& config,
                                                    std::stop_token stop = {}) override;

    /// Each list capped at 25 points, keeping those nearest to the centre of the other input
    /// list (nearest first, ties in input order), then the last points dropped, from the
    /// longer list (destinations on a tie), until fewer than 100 pairs remain.
    std::pair<std::vector<hv::HVPoint>, std::vector<hv::HVPoint>> pruneDistanceMatrixDimensions(
        std::vector<hv::HVPoint> origins, std::vector<hv::HVPoint> destinations) override;

    /// The request URL; applies the configuration to this client first. The language is
    /// always this client's own.
    std::string buildUrl(std::span<const platform::Coordinate> origins,
                         std::span<const platform::Coordinate> destinations, const hv::HVDirectionsConfig& config);

  private:
    Clock clock_;
};

}  // namespace hvgm
