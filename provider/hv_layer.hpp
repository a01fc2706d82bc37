#pragma once

#include <cstdint>
#include <optional>

namespace gms {
class MapView;
}

namespace hvgm {

/// The map layers the library draws in, each with a fixed band of z-indices: the row of
/// kLayerZIndexBands (render/z_index.hpp) at the layer's raw value.
enum class HVLayer : int {
    floorPlanLayer = 0,
    markerLayer = 1,
    polygonLayer = 2,
    reservedLayer3 = 3,
    reservedLayer4 = 4,
    routeLayer = 5,
    model2DLayer = 6,
    userPositionLayer = 7,
};

/// The layer of a raw value 0 to 7; none for any other value.
std::optional<HVLayer> layerFromRawValue(int raw);

/// A band of z-indices: `location` is its first value, `length` the number of values.
struct IndexRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    friend bool operator==(const IndexRange&, const IndexRange&) = default;
};

/// The band of `layer`. The map view is not read; it only gives the call its home.
IndexRange getHalvoraGoogleMapsIndexRange(const gms::MapView& mapView, HVLayer layer);
/// The same for a raw layer value, as callers without the enumeration pass it; none outside
/// 0 to 7.
std::optional<IndexRange> getHalvoraGoogleMapsIndexRangeFor(const gms::MapView& mapView, int rawLayer);

}  // namespace hvgm
