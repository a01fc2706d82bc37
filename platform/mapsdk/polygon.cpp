/*
 * Creates polygons and sets their path, fill colour, stroke colour and width. Each setter checks
 * the main thread and counts its Attribute before storing.
 */
#include "platform/mapsdk/shapes.hpp"

#include "platform/dispatch/main_queue.hpp"

namespace gms {

// Shared ownership from the start is what setMap's shared_from_this needs.
std::shared_ptr<Polygon> Polygon::create(std::optional<MutablePath> path) {
    platform::requireMainThread("Polygon.init");
    return std::shared_ptr<Polygon>(new Polygon(std::move(path)));
}

// Passing nullopt stores no path.
void Polygon::setPath(std::optional<MutablePath> path) {
    setCounted(path_, std::move(path), Attribute::path, "Polygon.path");
}

void Polygon::setFillColor(std::optional<platform::Color> color) {
    setCounted(fillColor_, color, Attribute::fillColor, "Polygon.fillColor");
}

void Polygon::setStrokeColor(std::optional<platform::Color> color) {
    setCounted(strokeColor_, color, Attribute::strokeColor, "Polygon.strokeColor");
}

void Polygon::setStrokeWidth(double width) {
    setCounted(strokeWidth_, width, Attribute::strokeWidth, "Polygon.strokeWidth");
}

}  // namespace gms
