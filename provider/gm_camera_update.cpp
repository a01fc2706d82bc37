/*
 * Builds new camera updates that fit core SDK bounds into view. Each converts the bounds to map
 * SDK form and picks the map SDK fitBounds overload by the padding given: none, one value for all
 * edges, or separate edge insets.
 */
#include "provider/gm_camera_update.hpp"

#include "provider/lat_lng_bounds_converter.hpp"

namespace hvgm {

std::shared_ptr<hv::HVCameraUpdate> GMCameraUpdate::fitBounds(const hv::HVGeoBounds& bounds) const {
    // The receiver's own update is never read; each call returns a fresh wrapper.
    return std::make_shared<GMCameraUpdate>(
        gms::CameraUpdate::fitBounds(LatLngBoundsConverter::convertToGoogleBounds(bounds)));
}

std::shared_ptr<hv::HVCameraUpdate> GMCameraUpdate::fitBoundsWithPadding(const hv::HVGeoBounds& bounds,
                                                                         double padding) const {
    return std::make_shared<GMCameraUpdate>(
        gms::CameraUpdate::fitBounds(LatLngBoundsConverter::convertToGoogleBounds(bounds), padding));
}

std::shared_ptr<hv::HVCameraUpdate> GMCameraUpdate::fitBoundsWithEdgeInserts(const hv::HVGeoBounds& bounds,
                                                                             platform::EdgeInsets edgeInsets) const {
    // The edge insets are passed to the map SDK as given.
    return std::make_shared<GMCameraUpdate>(
        gms::CameraUpdate::fitBounds(LatLngBoundsConverter::convertToGoogleBounds(bounds), edgeInsets));
}

}  // namespace hvgm
