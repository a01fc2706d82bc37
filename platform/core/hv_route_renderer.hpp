#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/color.hpp"
#include "platform/base/coordinate.hpp"
#include "platform/base/geometry.hpp"
#include "platform/core/hv_view_model.hpp"

namespace hv {

/// Receives taps on route markers. Called on the main thread with the tapped marker's tag:
/// "start_marker", "end_marker", or a text beginning with "stop".
class HVRouteMarkerDelegate {
  public:
    virtual ~HVRouteMarkerDelegate() = default;
    virtual void onRouteMarkerClickedWithTag(const std::string& tag) = 0;
};

/// A route as the core SDK hands it to a route renderer: the line's coordinates (degrees), and
/// the view models of its start, end and stops. A null start or end, or no stop list, draws no
/// marker for it. The marker view models' ids are their tags ("start_marker", "end_marker",
/// "stop..."), which come back through HVRouteMarkerDelegate.
struct RouteViewModelProducer {
    std::vector<platform::Coordinate> polyline;
    HVViewModelPtr start;
    HVViewModelPtr end;
    std::optional<std::vector<HVViewModelPtr>> stops;
};

/// How a route renderer turns the camera when it fits a route. Used by raw value; a value
/// outside the named ones changes nothing, like `noChange`.
enum class HVCameraViewFitMode : std::int32_t {
    /// Bearing from the first point to the second, with the given tilt.
    firstStep = 0,
    /// North up, looking straight down.
    northUp = 1,
    /// Bearing from the first point to the last, with the given tilt.
    startToEnd = 2,
    /// No camera change.
    noChange = 3,
};

/// The core SDK's interface for drawing one route on a map. Every member may be called from
/// any thread and returns without waiting for the drawing.
class HVRouteRenderer {
  public:
    virtual ~HVRouteRenderer() = default;

    /// Receiver of route-marker taps, held strongly; the renderer only stores it.
    virtual std::shared_ptr<HVRouteMarkerDelegate> routeMarkerDelegate() const = 0;
    virtual void setRouteMarkerDelegate(std::shared_ptr<HVRouteMarkerDelegate> delegate) = 0;

    /// Draws `model` in place of the route drawn before: a line in `primaryColor`,
    /// `primaryWidth` points wide (its corners rounded when `pathSmoothing`), markers for the
    /// start, end and stops, and with `animate` a progress line in `secondaryColor`,
    /// `secondaryWidth` points wide, that grows along the route over `duration` seconds, once or
    /// over and over (`repeating`). A progress line that ends by itself clears the route.
    virtual void apply(RouteViewModelProducer model, bool animate, double duration, bool repeating,
                       platform::Color primaryColor, platform::Color secondaryColor, float primaryWidth,
                       float secondaryWidth, bool pathSmoothing) = 0;

    /// Turns and zooms the camera so that `points` (degrees) fill the map within `padding`
    /// (points), the bearing chosen by `fitMode`, the viewing angle `tilt` degrees. The move is
    /// always animated with the map's own duration: `animate` and `durationMs` are not used.
    /// Fewer than two points change nothing.
    virtual void moveCamera(std::vector<platform::Coordinate> points, bool animate, std::int64_t durationMs, float tilt,
                            HVCameraViewFitMode fitMode, platform::EdgeInsets padding) = 0;

    /// Removes the route: its line, its progress line and its markers.
    virtual void clear() = 0;
};

}  // namespace hv
