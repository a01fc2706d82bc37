/*
 * Creates polylines and sets their path, stroke and geodesic flag. Each setter checks the main
 * thread and counts its Attribute before storing.
 */
#include "platform/mapsdk/shapes.hpp"

#include "platform/dispatch/main_queue.hpp"

namespace gms {

// Checks the thread before allocating; shared ownership lets setMap use shared_from_this.
std::shared_ptr<Polyline> Polyline::create(std::optional<MutablePath> path) {
    platform::requireMainThread("Polyline.init");
    return std::shared_ptr<Polyline>(new Polyline(std::move(path)));
}

// Passing nullopt stores no path.
void Polyline::setPath(std::optional<MutablePath> path) {
    setCounted(path_, std::move(path), Attribute::path, "Polyline.path");
}

void Polyline::setStrokeColor(std::optional<platform::Color> color) {
    setCounted(strokeColor_, color, Attribute::strokeColor, "Polyline.strokeColor");
}

void Polyline::setStrokeWidth(double width) {
    setCounted(strokeWidth_, width, Attribute::strokeWidth, "Polyline.strokeWidth");
}

void Polyline::setGeodesic(bool geodesic) { setCounted(geodesic_, geodesic, Attribute::geodesic, "Polyline.geodesic"); }

}  // namespace gms
