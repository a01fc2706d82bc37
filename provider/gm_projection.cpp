/*
 * Answers the core SDK's geometry questions by forwarding each one to the captured map SDK
 * projection. When none was captured, it returns default-constructed values.
 */
#include "provider/gm_projection.hpp"

namespace hvgm {

hv::HVGeoRegion GMProjection::visibleRegion() const {
    if (!projection_) return {};
    const gms::VisibleRegion r = projection_->visibleRegion();
    // The corners are matched by name, so swapping the order of the arguments here would mirror
    // the region.
    return hv::HVGeoRegion(/*nearLeft=*/r.nearLeft, /*farLeft=*/r.farLeft, /*farRight=*/r.farRight,
                           /*nearRight=*/r.nearRight);
}

platform::Coordinate GMProjection::coordinateFor(platform::Point point) const {
    return projection_ ? projection_->coordinateForPoint(point) : platform::Coordinate{};
}

platform::Point GMProjection::pointFor(platform::Coordinate coordinate) const {
    return projection_ ? projection_->pointForCoordinate(coordinate) : platform::Point{};
}

}  // namespace hvgm
