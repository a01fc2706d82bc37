#include "platform/core/hv_route.hpp"

#include <simdjson.h>

#include <span>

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

namespace {

// Takes the points of a path only to learn whether it decodes.
class Discard final : public gms::PolylineSink {
  public:
    void reserve(std::size_t) override {}
    void append(std::span<const platform::Coordinate>) override {}
};

// Appends the points of a path to a step's geometry, each on floor 0.
class AppendToGeometry final : public gms::PolylineSink {
  public:
    explicit AppendToGeometry(std::vector<HVRouteCoordinateInternal>& path) : path_(path) {}
    void reserve(std::size_t points) override { path_.reserve(path_.size() + points); }
    void append(std::span<const platform::Coordinate> points) override {
        // Grown once and written through a pointer: a loop of emplace_back reloads the vector's
        // end from memory for every point, since the doubles it writes might alias it. The
        // zeros that resize writes first stay in the cache, a run being a few hundred points.
        const std::size_t before = path_.size();
        path_.resize(before + points.size());
        HVRouteCoordinateInternal* out = path_.data() + before;
        for (const auto& point : points) *out++ = HVRouteCoordinateInternal(point.latitude, point.longitude, 0.0);
    }

  private:
    std::vector<HVRouteCoordinateInternal>& path_;
};

}  // namespace

std::optional<HVEncodedPolylineInternal> HVEncodedPolylineInternal::fromPoints(std::string_view points) {
    Discard discard;
    if (!gms::decodePolyline(points, 5, discard)) return std::nullopt;
    return HVEncodedPolylineInternal(points);
}

std::optional<HVEncodedPolylineInternal> HVEncodedPolylineInternal::fromPoints(
    std::string_view points, std::vector<HVRouteCoordinateInternal>& path) {
    const std::size_t before = path.size();
    AppendToGeometry append(path);
    if (!gms::decodePolyline(points, 5, append)) {
        path.resize(before);
        return std::nullopt;
    }
    return HVEncodedPolylineInternal(points);
}

std::vector<platform::Coordinate> HVEncodedPolylineInternal::coordinates() const {
    // Only a valid path makes an object.
    return gms::decodePolyline(points_).value_or(std::vector<platform::Coordinate>{});
}

}  // namespace hv
