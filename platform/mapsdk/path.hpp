#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/coordinate.hpp"

namespace gms {

/// The map SDK's mutable path: a sequence of coordinates. A plain value, not tied to any map
/// or thread.
class MutablePath {
  public:
    MutablePath() = default;
    explicit MutablePath(std::vector<platform::Coordinate> coordinates) : coordinates_(std::move(coordinates)) {}

    /// The path of an encoded polyline text; none when the text is not one.
    static std::optional<MutablePath> fromEncodedPath(std::string_view encoded);

    void add(platform::Coordinate c) { coordinates_.push_back(c); }
    void removeAll() { coordinates_.clear(); }
    std::size_t count() const { return coordinates_.size(); }
    platform::Coordinate coordinate(std::size_t index) const { return coordinates_.at(index); }
    const std::vector<platform::Coordinate>& coordinates() const { return coordinates_; }

    /// The path in the Encoded Polyline Algorithm Format; none when a coordinate is not finite
    /// or too far out of range for the format (see encodePolyline).
    std::optional<std::string> encodedPath() const;

    /// The text assistive technology reads for the path; empty when none was given.
    std::string accessibilityLabel;

    friend bool operator==(const MutablePath&, const MutablePath&) = default;

  private:
    std::vector<platform::Coordinate> coordinates_;
};

}  // namespace gms
