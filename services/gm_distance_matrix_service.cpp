/*
 * Sends walking, leave-now distance-matrix queries and trims point lists to the service's limits.
 * query rejects empty lists, builds its own walking configuration stamped with the clock's time,
 * encodes both lists as '|'-joined coordinates, then fetches, decodes and converts the reply.
 * pruneDistanceMatrixDimensions works on HVPoint lists apart from any request: it caps each list
 * by nearness to the other list's mean point, then trims list tails until the pair count fits.
 */
#include "services/gm_distance_matrix_service.hpp"

#include <algorithm>

#include "services/gm_request_error.hpp"
#include "services/google_distance_matrix.hpp"

namespace hvgm {
namespace {

// An empty span gives an empty string, which query never sends because it throws first.
std::string joinedCoordinates(std::span<const platform::Coordinate> coordinates) {
    std::string text;
    for (const auto& coordinate : coordinates) {
        if (!text.empty()) text.push_back('|');
        text += coordinateText(coordinate);
    }
    return text;
}

// The mean latitude and longitude; not a number for an empty list, which ranks nothing.
hv::HVPoint centreOf(const std::vector<hv::HVPoint>& points) {
    double latitude = 0.0;
    double longitude = 0.0;
    for (const auto& point : points) {
        latitude += point.latitude();
        longitude += point.longitude();
    }
    const auto count = static_cast<double>(points.size());
    return hv::HVPoint(platform::Coordinate{latitude / count, longitude / count});
}

// The `limit` points nearest to `centre`, nearest first; equal distances (and distances that
// are not numbers) keep their input order.
void keepNearest(std::vector<hv::HVPoint>& points, const hv::HVPoint& centre, std::size_t limit) {
    // Lists within the limit are returned unsorted, in input order; for example, 10 points with a
    // limit of 25 come back as they are, and an empty list too.
    if (points.size() <= limit) return;
    std::vector<std::pair<hv::HVPoint, double>> ranked;
    ranked.reserve(points.size());
    for (const auto& point : points) ranked.emplace_back(point, centre.distanceTo(point));
    // A stable sort is what keeps equal distances in their input order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    points.clear();
    // ranked holds more than limit entries here, so every index up to limit - 1 is in range.
    for (std::size_t i = 0; i < limit; ++i) points.push_back(ranked[i].first);
}

}  // namespace

// The default clock; the constructor takes any other callable that returns an HVDate.
hv::HVDate GMDistanceMatrixService::systemNow() { return std::chrono::system_clock::now(); }

GMDistanceMatrixService::GMDistanceMatrixService(std::string apiKey)
    : GMDistanceMatrixService(std::move(apiKey), kDefaultBaseUrl) {}

GMDistanceMatrixService::GMDistanceMatrixService(std::string apiKey, std::string baseUrl, platform::HttpClient& http,
                                                 Clock clock)
    : GMWebServiceClient(std::move(apiKey), std::move(baseUrl), http), clock_(std::move(clock)) {}

std::optional<hv::HVDistanceMatrixResult> GMDistanceMatrixService::query(
    std::span<const platform::Coordinate> origins, std::span<const platform::Coordinate> destinations,
    const hv::HVDirectionsConfig& /*config: the query asks for walking, leaving now, whatever the caller's*/,
    std::stop_token stop) {
    // Checked before any URL is built; when both lists are empty the message names the origins.
    if (origins.empty() || destinations.empty()) {
        throw GMRequestError(std::string("distance matrix query: ") +
                             (origins.empty() ? "no origins" : "no destinations") +
                             "; a request needs at least one origin and one destination");
    }
    // The caller's configuration is ignored: this one fixes walking mode and stamps clock_() as
    // the time, leaving the other options unset.
    const hv::HVDirectionsConfig walkingNow(hv::HVPoint(), hv::HVPoint(), std::nullopt, false, std::nullopt,
                                            std::nullopt, std::nullopt, clock_(), std::nullopt, std::nullopt,
                                            hv::HVTravelMode::walking);
    const auto url = buildUrl(origins, destinations, walkingNow);
    // The lambda counts a reply as answered only when its rows are present and not empty.
    const auto matrix = fetch<GoogleDistanceMatrix>(
        url, "distance matrix reply", stop, [](const GoogleDistanceMatrix& m) { return m.rows && !m.rows->empty(); });
    return matrix.asDistanceMatrixResult(stop);
}

std::string GMDistanceMatrixService::buildUrl(std::span<const platform::Coordinate> origins,
                                              std::span<const platform::Coordinate> destinations,
                                              const hv::HVDirectionsConfig& config) {
    // Unlike directions, the language is always the client's own; buildRequestUrl still applies
    // the configuration's travel mode and avoids to this client.
    return buildRequestUrl({{"origins", joinedCoordinates(origins)}, {"destinations", joinedCoordinates(destinations)}},
                           language(), config);
}

std::pair<std::vector<hv::HVPoint>, std::vector<hv::HVPoint>> GMDistanceMatrixService::pruneDistanceMatrixDimensions(
    std::vector<hv::HVPoint> origins, std::vector<hv::HVPoint> destinations) {
    // Both centres come from the input lists, before either is cut.
    const auto originsCentre = centreOf(origins);
    const auto destinationsCentre = centreOf(destinations);
    // Each list is ranked against the other's centre, so it keeps the points lying nearest to
    // where the other list lies.
    keepNearest(origins, destinationsCentre, maxOrigins);
    keepNearest(destinations, originsCentre, maxDestinations);
    // Runs while the product is at or above maxTotalElements and drops the last point of the
    // longer list, destinations on a tie. With the header's 25 and 100, 25 × 25 drops a
    // destination, then an origin, alternating down to 10 × 10 = 100, which drops one more
    // destination and stops at 10 × 9 = 90.
    while (origins.size() * destinations.size() >= maxTotalElements) {
        if (destinations.size() < origins.size()) {
            origins.pop_back();
        } else {
            destinations.pop_back();
        }
    }
    return {std::move(origins), std::move(destinations)};
}

}  // namespace hvgm
