#include "platform/core/hv_route.hpp"

#include <simdjson.h>

#include <cstddef>
#include <iterator>
#include <span>

#include "platform/geo/polyline_codec.hpp"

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
class Discard final : public platform::PolylineSink {
  public:
    void reserve(std::size_t) override {}
    void append(std::span<const platform::Coordinate>) override {}
};

// The points of a run as route coordinates on floor 0, made as they are read. Random access,
// so that a vector inserts a run with one growth check and constructs each element in place:
// growing by resize writes every element twice, and a loop of emplace_back reloads the vector's
// end for every point (the doubles it writes might alias it).
class OnFloorZero {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = HVRouteCoordinateInternal;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = HVRouteCoordinateInternal;

    explicit OnFloorZero(const platform::Coordinate* point) : point_(point) {}
    // What the vector's insert uses of a random-access iterator.
    HVRouteCoordinateInternal operator*() const { return {point_->latitude, point_->longitude, 0.0}; }
    OnFloorZero& operator++() {
        ++point_;
        return *this;
    }
    OnFloorZero& operator--() {
        --point_;
        return *this;
    }
    OnFloorZero& operator+=(difference_type n) {
        point_ += n;
        return *this;
    }
    friend difference_type operator-(OnFloorZero a, OnFloorZero b) { return a.point_ - b.point_; }
    friend bool operator==(OnFloorZero a, OnFloorZero b) = default;

  private:
    const platform::Coordinate* point_;
};

// Appends the points of a path to a step's geometry.
class AppendToGeometry final : public platform::PolylineSink {
  public:
    explicit AppendToGeometry(std::vector<HVRouteCoordinateInternal>& path) : path_(path) {}
    void reserve(std::size_t points) override { path_.reserve(path_.size() + points); }
    void append(std::span<const platform::Coordinate> points) override {
        path_.insert(path_.end(), OnFloorZero(points.data()), OnFloorZero(points.data() + points.size()));
    }

  private:
    std::vector<HVRouteCoordinateInternal>& path_;
};

}  // namespace

std::optional<HVEncodedPolylineInternal> HVEncodedPolylineInternal::fromPoints(std::string_view points) {
    Discard discard;
    if (!platform::decodePolyline(points, 5, discard)) return std::nullopt;
    return HVEncodedPolylineInternal(points);
}

std::optional<HVEncodedPolylineInternal> HVEncodedPolylineInternal::fromPoints(
    std::string_view points, std::vector<HVRouteCoordinateInternal>& path) {
    const std::size_t before = path.size();
    AppendToGeometry append(path);
    if (!platform::decodePolyline(points, 5, append)) {
        path.resize(before);
        return std::nullopt;
    }
    return HVEncodedPolylineInternal(points);
}

std::vector<platform::Coordinate> HVEncodedPolylineInternal::coordinates() const {
    // Only a valid path makes an object.
    return platform::decodePolyline(points_).value_or(std::vector<platform::Coordinate>{});
}

}  // namespace hv
