#pragma once

#include "platform/core/hv_geo_bounds.hpp"
#include "platform/mapsdk/coordinate_bounds.hpp"

namespace hvgm {

/// Converts bounds between the map SDK and the core SDK, corner by corner. For applications;
/// the library itself does not call it. The map SDK's bounds take the narrower way round the
/// globe between the two corners, so core bounds wider than 180° of longitude come back as the
/// narrower bounds between the same corners.
class LatLngBoundsConverter {
  public:
    static hv::HVGeoBounds convertToHVBounds(const gms::CoordinateBounds& bounds) {
        return hv::HVGeoBounds(bounds.southWest(), bounds.northEast());
    }
    static gms::CoordinateBounds convertToGoogleBounds(const hv::HVGeoBounds& bounds) {
        return gms::CoordinateBounds(bounds.northEast, bounds.southWest);
    }
};

}  // namespace hvgm
