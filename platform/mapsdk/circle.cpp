/*
 * Circle's factory and setters. create first calls requireMainThread under the name "Circle.init".
 * Each setter hands setCounted its field, the new value, the matching Attribute tag and the public
 * name the property goes by, such as "Circle.radius".
 */
#include "platform/mapsdk/shapes.hpp"

#include "platform/dispatch/main_queue.hpp"

namespace gms {

std::shared_ptr<Circle> Circle::create(platform::Coordinate position, double radius) {
    platform::requireMainThread("Circle.init");
    return std::shared_ptr<Circle>(new Circle(position, radius));
}

void Circle::setPosition(platform::Coordinate position) {
    setCounted(position_, position, Attribute::position, "Circle.position");
}

void Circle::setRadius(double metres) { setCounted(radius_, metres, Attribute::radius, "Circle.radius"); }

void Circle::setFillColor(std::optional<platform::Color> color) {
    setCounted(fillColor_, color, Attribute::fillColor, "Circle.fillColor");
}

void Circle::setStrokeColor(std::optional<platform::Color> color) {
    setCounted(strokeColor_, color, Attribute::strokeColor, "Circle.strokeColor");
}

void Circle::setStrokeWidth(double width) {
    setCounted(strokeWidth_, width, Attribute::strokeWidth, "Circle.strokeWidth");
}

}  // namespace gms
