/*
 * Answers a directions query with one GET built from the two coordinates and the configuration,
 * decodes the reply as a GoogleRouteResponse and converts only its first route. The URL goes
 * through the shared client's buildRequestUrl, which first writes the configuration's travel mode
 * and avoids into the client.
 */
#include "services/gm_directions_service.hpp"

#include "services/google_route_response.hpp"

namespace hvgm {

GMDirectionsService::GMDirectionsService(std::string apiKey)
    : GMDirectionsService(std::move(apiKey), kDefaultBaseUrl) {}

GMDirectionsService::GMDirectionsService(std::string apiKey, std::string baseUrl, platform::HttpClient& http)
    : GMWebServiceClient(std::move(apiKey), std::move(baseUrl), http) {}

std::optional<hv::HVRouteInternal> GMDirectionsService::query(platform::Coordinate origin,
                                                              platform::Coordinate destination,
                                                              const hv::HVDirectionsConfig& config,
                                                              std::stop_token stop) {
    const auto url = buildUrl(origin, destination, config);
    // The lambda treats any reply with at least one route as an answer, whatever its statuses.
    const auto reply = fetch<GoogleRouteResponse>(url, "directions reply", stop,
                                                  [](const GoogleRouteResponse& r) { return !r.routes.empty(); });
    const auto& routes = reply.routes;
    // Reached for a reply with no route whose status does not count as a failure.
    if (routes.empty()) return std::nullopt;
    return routes.front().toRoute(stop);
}

std::string GMDirectionsService::buildUrl(platform::Coordinate origin, platform::Coordinate destination,
                                          const hv::HVDirectionsConfig& config) {
    // An empty language is still the caller's choice and is sent as it is.
    const std::string language = config.language ? *config.language : this->language();
    return buildRequestUrl({{"origin", coordinateText(origin)}, {"destination", coordinateText(destination)}}, language,
                           config);
}

}  // namespace hvgm
