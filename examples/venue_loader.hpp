#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/coordinate.hpp"
#include "platform/core/hv_collision_handling.hpp"
#include "platform/core/hv_halvora.hpp"
#include "platform/core/hv_view_model.hpp"

namespace demo {

/// A sample venue: the solution's modules, where to look, and the view models to push.
struct Venue {
    std::shared_ptr<hv::HVSolution> solution;
    platform::Coordinate cameraTarget;
    float cameraZoom = 18.0f;
    hv::HVCollisionHandling collisionHandling = hv::HVCollisionHandling::off;
    std::vector<hv::HVViewModelPtr> viewModels;
};

/// Reads a venue file. Property values keep their JSON type: text, Boolean, integer (signed),
/// double (a number with a fraction or exponent); {"unsigned": n} makes an unsigned integer.
/// Data entries: {"icon": {"circle": "#RRGGBB", "size": points, "letter": "C"}} draws an icon.
/// Coordinates are [longitude, latitude] as in GeoJSON. Throws std::runtime_error naming the
/// JSON path of what it cannot read.
Venue loadVenue(const std::filesystem::path& file);

}  // namespace demo
