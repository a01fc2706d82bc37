/*
 * Creates markers on the main thread and sets their fields. Each setter hands setCounted the
 * field, the new value, the attribute it counts under and the name used for the thread check.
 */
#include "platform/mapsdk/marker.hpp"

#include "platform/dispatch/main_queue.hpp"

namespace gms {

std::shared_ptr<Marker> Marker::create(platform::Coordinate position) {
    platform::requireMainThread("Marker.init");
    return std::shared_ptr<Marker>(new Marker(position));
}

// MapView::dragMarker moves a marker through this setter, so each drag counts one position change.
void Marker::setPosition(platform::Coordinate position) {
    setCounted(position_, position, Attribute::position, "Marker.position");
}

void Marker::setIcon(platform::ImagePtr icon) { setCounted(icon_, std::move(icon), Attribute::icon, "Marker.icon"); }

void Marker::setGroundAnchor(platform::Point anchor) {
    setCounted(groundAnchor_, anchor, Attribute::groundAnchor, "Marker.groundAnchor");
}

void Marker::setInfoWindowAnchor(platform::Point anchor) {
    setCounted(infoWindowAnchor_, anchor, Attribute::infoWindowAnchor, "Marker.infoWindowAnchor");
}

void Marker::setOpacity(double opacity) { setCounted(opacity_, opacity, Attribute::opacity, "Marker.opacity"); }

// Rotation changes are counted under Attribute::bearing.
void Marker::setRotation(double degrees) { setCounted(rotation_, degrees, Attribute::bearing, "Marker.rotation"); }

void Marker::setFlat(bool flat) { setCounted(flat_, flat, Attribute::flat, "Marker.flat"); }

}  // namespace gms
