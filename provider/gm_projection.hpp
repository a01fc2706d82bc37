#pragma once

#include <optional>

#include "platform/core/hv_projection.hpp"
#include "platform/mapsdk/projection.hpp"

namespace hvgm {

/// The map view's projection taken at one moment, for the core SDK's geometry. Without a
/// projection (the map view was gone when it was asked for) it answers zeros: a region with
/// four corners at (0, 0), the coordinate (0, 0) and the point (0, 0).
///
/// Any thread: the map SDK's projection here is an immutable value taken on the main thread
/// (GMCameraOperator::projection), so reading it needs no hop back there.
class GMProjection final : public hv::HVProjection {
  public:
    explicit GMProjection(std::optional<gms::Projection> projection) : projection_(std::move(projection)) {}

    /// The corners by name: the map SDK's near left becomes `nearLeft`, and so on.
    hv::HVGeoRegion visibleRegion() const override;
    platform::Coordinate coordinateFor(platform::Point point) const override;
    platform::Point pointFor(platform::Coordinate coordinate) const override;

    const std::optional<gms::Projection>& projection() const { return projection_; }

  private:
    const std::optional<gms::Projection> projection_;
};

}  // namespace hvgm
