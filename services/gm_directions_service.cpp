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
    constexpr std::string_view kSubject = "directions reply";
    const auto url = buildUrl(origin, destination, config);
    Reply<GoogleRouteResponse> reply;
    try {
        reply = fetch<GoogleRouteResponse>(url, kSubject, stop);
    } catch (const GoogleDecodingError& error) {
        // Some front ends refuse a query with a reply that has no "routes" list at all: that is
        // the service failing all the same, not a reply that went wrong.
        const bool noRoutes = error.path() == "$.routes" && (error.kind() == GoogleDecodingError::Kind::keyNotFound ||
                                                             error.kind() == GoogleDecodingError::Kind::valueNotFound);
        if (noRoutes)
            checkStatus(false, error.status(), error.errorMessage(), kSubject, error.details().httpStatus.value_or(0));
        throw;
    }
    const auto& routes = reply.body.routes;
    checkStatus(!routes.empty(), reply.body.status, reply.body.errorMessage, kSubject, reply.httpStatus);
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
