#pragma once

#include <filesystem>

namespace gms {
class MapView;
}

namespace demo {

/// Draws what is on the headless map view as a person would see it (polygons, ground overlays,
/// circles, lines and markers in z-index order, through the map's projection) and writes it as a PNG.
/// Main thread. False when the file cannot be written.
bool writeMapSnapshot(const gms::MapView& mapView, const std::filesystem::path& file);

}  // namespace demo
