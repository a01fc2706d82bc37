#include "provider/hv_layer.hpp"

#include "render/z_index.hpp"

namespace hvgm {
namespace {

constexpr std::size_t row(HVLayer layer) { return static_cast<std::size_t>(layer); }

// The table is in raw-value order; the rows the drawing code names must be their layers'.
static_assert(kLayerZIndexBands.size() == row(HVLayer::userPositionLayer) + 1);
static_assert(kLayerZIndexBands[row(HVLayer::floorPlanLayer)] == kFloorPlanBand &&
              kLayerZIndexBands[row(HVLayer::markerLayer)] == kMarkerBand &&
              kLayerZIndexBands[row(HVLayer::polygonLayer)] == kPolygonBand &&
              kLayerZIndexBands[row(HVLayer::routeLayer)] == kRouteBand &&
              kLayerZIndexBands[row(HVLayer::model2DLayer)] == kModel2DBand &&
              kLayerZIndexBands[row(HVLayer::userPositionLayer)] == kUserPositionBand);

// The one lookup of a raw layer value in the table of bands. Both public forms go through it,
// handing on their map view as to an extension of the map view; the view is not read. None
// outside 0 to 7.
std::optional<IndexRange> extractedFunc(const gms::MapView&, int raw) {
    const auto layer = layerFromRawValue(raw);
    if (!layer) return std::nullopt;
    const ZIndexBand& band = kLayerZIndexBands[row(*layer)];
    return IndexRange{band.start, band.end - band.start};
}

}  // namespace

std::optional<HVLayer> layerFromRawValue(int raw) {
    if (raw < 0 || raw > static_cast<int>(HVLayer::userPositionLayer)) return std::nullopt;
    return static_cast<HVLayer>(raw);
}

IndexRange getHalvoraGoogleMapsIndexRange(const gms::MapView& mapView, HVLayer layer) {
    return *extractedFunc(mapView, static_cast<int>(layer));
}

std::optional<IndexRange> getHalvoraGoogleMapsIndexRangeFor(const gms::MapView& mapView, int rawLayer) {
    return extractedFunc(mapView, rawLayer);
}

}  // namespace hvgm
