/*
 * Implements the camera snapshot cell and the reference that reads it from any thread. The cell
 * swaps whole immutable snapshots under a short lock, while the reference holds only weak pointers
 * to the map view and the cell.
 */
#include "platform/mapsdk/map_view_ref.hpp"

#include "platform/mapsdk/map_view.hpp"

namespace gms {

std::shared_ptr<const CameraPosition> CameraSnapshotCell::read() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
}

void CameraSnapshotCell::publish(const CameraPosition& camera) {
    // The snapshot is built before the lock is taken, so the allocation stays outside it.
    auto snapshot = std::make_shared<const CameraPosition>(camera);
    std::lock_guard lock(mutex_);
    snapshot_.swap(snapshot);
    // The old snapshot is released after the lock, by `snapshot`.
}

MapViewRef::MapViewRef(const std::shared_ptr<MapView>& map)
    : map_(map),
      dispatcher_(map ? map->dispatcher().link() : platform::DispatcherLink()),
      camera_(map ? map->cameraCell_ : nullptr) {}

std::shared_ptr<MapView> MapViewRef::lock() const {
    platform::requireMainThread("MapViewRef.lock");
    return map_.lock();
}

std::shared_ptr<const CameraPosition> MapViewRef::cameraSnapshot() const {
    const auto cell = camera_.lock();
    return cell ? cell->read() : nullptr;
}

}  // namespace gms
