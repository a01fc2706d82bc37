#include "platform/core/hv_route.hpp"

#include <simdjson.h>

#include "platform/mapsdk/polyline_codec.hpp"

namespace hv {

HVEncodedPolylineInternal HVEncodedPolylineInternal::decodeJson(std::string_view json) {
    // A parser allocates its buffers on first use; one per thread keeps them across steps.
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(json.data(), json.size()).get(root) != simdjson::SUCCESS) {
        throw HVDecodingError("encoded polyline: the text is not JSON");
    }
    simdjson::dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS) {
        throw HVDecodingError("encoded polyline: the JSON is not an object");
    }
    std::string_view points;
    const auto error = object["points"].get_string().get(points);
    if (error == simdjson::NO_SUCH_FIELD) throw HVDecodingError("encoded polyline: key \"points\" not found");
    if (error != simdjson::SUCCESS) throw HVDecodingError("encoded polyline: \"points\" is not a string");
    auto polyline = fromPoints(points);
    if (!polyline) throw HVDecodingError("encoded polyline: \"points\" is not a valid encoded polyline");
    return std::move(*polyline);
}

std::optional<HVEncodedPolylineInternal> HVEncodedPolylineInternal::fromPoints(std::string_view points) {
    auto coordinates = gms::decodePolyline(points);
    if (!coordinates) return std::nullopt;
    HVEncodedPolylineInternal polyline;
    polyline.points_ = std::string(points);
    polyline.coordinates_ = std::move(*coordinates);
    return polyline;
}

}  // namespace hv
