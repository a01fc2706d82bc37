/*
 * Declares three overlays: a filled polygon over an optional path, a line over an optional path,
 * and a circle given by a centre and a radius. Their constructors are private, so each is made
 * only through its static create, which returns a shared_ptr. Each passes false to Overlay's
 * constructor. Every colour is optional, and the defaults differ: the polygon starts with no
 * colours, the line with one stroke colour and the circle with another, and all three have stroke
 * width 1.
 */
#pragma once

#include <optional>

#include "platform/base/color.hpp"
#include "platform/base/coordinate.hpp"
#include "platform/mapsdk/overlay.hpp"
#include "platform/mapsdk/path.hpp"

namespace gms {

/// A filled polygon over a path (not tappable by default). Colours may be none (not drawn).
class Polygon final : public Overlay {
  public:
    // With no argument the polygon starts without a path.
    static std::shared_ptr<Polygon> create(std::optional<MutablePath> path = std::nullopt);

    // Returns a reference to the stored optional, valid only while this polygon lives and until
    // the next setPath.
    const std::optional<MutablePath>& path() const { return path_; }
    void setPath(std::optional<MutablePath> path);

    // The fill starts as none.
    const std::optional<platform::Color>& fillColor() const { return fillColor_; }
    void setFillColor(std::optional<platform::Color> color);

    const std::optional<platform::Color>& strokeColor() const { return strokeColor_; }
    void setStrokeColor(std::optional<platform::Color> color);

    double strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(double width);

    const char* kind() const override { return "polygon"; }

  private:
    explicit Polygon(std::optional<MutablePath> path) : Overlay(false), path_(std::move(path)) {}

    std::optional<MutablePath> path_;
    std::optional<platform::Color> fillColor_;
    std::optional<platform::Color> strokeColor_;
    // Shared default for all three shapes.
    double strokeWidth_ = 1.0;
};

/// A line along a path.
class Polyline final : public Overlay {
  public:
    // With no argument the line starts without a path.
    static std::shared_ptr<Polyline> create(std::optional<MutablePath> path = std::nullopt);

    const std::optional<MutablePath>& path() const { return path_; }
    void setPath(std::optional<MutablePath> path);

    const std::optional<platform::Color>& strokeColor() const { return strokeColor_; }
    void setStrokeColor(std::optional<platform::Color> color);

    double strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(double width);

    /// Whether the segments follow great circles rather than straight screen lines.
    bool geodesic() const { return geodesic_; }
    void setGeodesic(bool geodesic);

    const char* kind() const override { return "polyline"; }

  private:
    explicit Polyline(std::optional<MutablePath> path) : Overlay(false), path_(std::move(path)) {}

    std::optional<MutablePath> path_;
    // Unlike the polygon, a new line has a stroke colour, so it is drawn as soon as it has a path.
    std::optional<platform::Color> strokeColor_{platform::Color{0, 0, 1, 1}};
    double strokeWidth_ = 1.0;
    // Segments start as straight screen lines.
    bool geodesic_ = false;
};

/// A circle of a radius in metres around a coordinate.
class Circle final : public Overlay {
  public:
    // The default is the default-constructed coordinate with radius 0.
    static std::shared_ptr<Circle> create(platform::Coordinate position = {}, double radius = 0);

    platform::Coordinate position() const { return position_; }
    void setPosition(platform::Coordinate position);

    double radius() const { return radius_; }
    void setRadius(double metres);

    const std::optional<platform::Color>& fillColor() const { return fillColor_; }
    void setFillColor(std::optional<platform::Color> color);

    const std::optional<platform::Color>& strokeColor() const { return strokeColor_; }
    void setStrokeColor(std::optional<platform::Color> color);

    double strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(double width);

    const char* kind() const override { return "circle"; }

  private:
    // Not explicit, because it takes two arguments; only create calls it.
    Circle(platform::Coordinate position, double radius) : Overlay(false), position_(position), radius_(radius) {}

    platform::Coordinate position_;
    double radius_;
    // The fill starts as none.
    std::optional<platform::Color> fillColor_;
    // The circle's default stroke is a different colour from the line's.
    std::optional<platform::Color> strokeColor_{platform::Color{0, 0, 0, 1}};
    double strokeWidth_ = 1.0;
};

}  // namespace gms
