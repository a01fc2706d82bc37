#pragma once

#include <functional>
#include <memory>

#include "platform/core/hv_camera_operator.hpp"
#include "platform/mapsdk/map_view_ref.hpp"

namespace hvgm {

/// Moves the map's camera for the core SDK. Made over a map view held weakly; the provider
/// hands out a new operator on every read.
///
/// Threads: every member may be called from any thread, and none holds the map view off the
/// main thread (see gms::MapViewRef), so the application's release of it is always the last.
/// - The four moves return at once; each queues one item on the main queue, in call order,
///   which keeps the operator alive until it has run. A move whose map view is gone (when
///   called or when its item runs) does nothing, and so does one whose target, zoom, bearing,
///   viewing angle or bounds hold a value that is not finite or a latitude outside ±90° (logged
///   as a warning when its item runs): the camera stays where it was. A finite longitude outside
///   ±180° has only gone round the globe: it is brought into [-180, 180).
/// - `position` reads the map view's camera snapshot on the caller's thread; with no map view
///   it is a wrapper without a camera (all values 0).
/// - `projection` and `camera` run on the main thread: inline there, otherwise the caller
///   blocks until the main queue has run them. When the map view is gone, or the main queue
///   is closed before or while the caller waits, they give a projection without a projection
///   and the camera at (0, 0), zoom 5.
class GMCameraOperator final : public hv::HVCameraOperator, public std::enable_shared_from_this<GMCameraOperator> {
  public:
    static std::shared_ptr<GMCameraOperator> create(gms::MapViewRef map);
    static std::shared_ptr<GMCameraOperator> create(const std::shared_ptr<gms::MapView>& map);

    void move(platform::Coordinate target, float zoom) override;
    /// Reads `pos` when the item runs and keeps its bearing and viewing angle.
    void animate(std::shared_ptr<const hv::HVCameraPosition> pos) override;
    /// Fits the bounds with the map SDK's default padding.
    void animate(const hv::HVGeoBounds& bounds) override;
    /// Without a zoom, the camera's zoom when the item runs; bearing and viewing angle go to 0.
    void animate(platform::Coordinate target, std::optional<float> zoom) override;

    std::shared_ptr<hv::HVCameraPosition> position() const override;
    std::shared_ptr<hv::HVProjection> projection() const override;
    /// Falls back to (0, 0) at zoom 5 where the map view gives no camera (no room inside the
    /// insets), and for bounds that the bounds fit ignores (logged as a warning); longitudes are
    /// brought round as for the moves.
    std::shared_ptr<hv::HVCameraPosition> camera(const hv::HVGeoBounds& bounds,
                                                 platform::EdgeInsets inserts) const override;

    static constexpr float kFallbackZoom = 5.0f;

  private:
    explicit GMCameraOperator(gms::MapViewRef map) : map_(std::move(map)) {}
    void enqueue(std::function<void(gms::MapView&)> step);

    const gms::MapViewRef map_;
};

}  // namespace hvgm
