/*
 * GroundOverlay's factory and setters. create calls requireMainThread under "GroundOverlay.init"
 * and builds through the private constructor, so it uses new rather than make_shared. Each setter
 * hands setCounted its field, the new value, an Attribute tag and a public name.
 */
#include "platform/mapsdk/ground_overlay.hpp"

#include "platform/dispatch/main_queue.hpp"

namespace gms {

std::shared_ptr<GroundOverlay> GroundOverlay::create() {
    platform::requireMainThread("GroundOverlay.init");
    return std::shared_ptr<GroundOverlay>(new GroundOverlay());
}

void GroundOverlay::setBounds(std::optional<CoordinateBounds> bounds) {
    setCounted(bounds_, bounds, Attribute::bounds, "GroundOverlay.bounds");
}

void GroundOverlay::setIcon(platform::ImagePtr icon) {
    setCounted(icon_, std::move(icon), Attribute::icon, "GroundOverlay.icon");
}

void GroundOverlay::setPosition(platform::Coordinate position) {
    setCounted(position_, position, Attribute::position, "GroundOverlay.position");
}

void GroundOverlay::setBearing(double bearing) {
    setCounted(bearing_, bearing, Attribute::bearing, "GroundOverlay.bearing");
}

}  // namespace gms
