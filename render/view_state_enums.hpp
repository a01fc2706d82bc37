#pragma once

#include <cstdint>

namespace hvgm {

/// What a view state's marker shows: nothing decided yet, nothing, the icon, the label, or the
/// icon and label combined into one image.
enum class MarkerState : std::uint8_t { UNDEFINED, INVISIBLE, VISIBLE_ICON, VISIBLE_LABEL, VISIBLE_ICON_LABEL };

/// Whether a view state's area polygons (or floor-plan polygons) are shown.
enum class PolygonState : std::uint8_t { UNDEFINED, INVISIBLE, VISIBLE };

/// Whether a view state's 2D model is shown.
enum class Model2DState : std::uint8_t { UNDEFINED, INVISIBLE, VISIBLE };

/// The kinds of map change a view state records; at most one pending operation per kind.
/// (The first case keeps its historical spelling.)
enum class StateOperation : std::uint8_t {
    MARKER_VISIBLITY,
    MARKER_ICON,
    MARKER_POSITION,
    MARKER_ANCHOR,
    MARKER_CLICKABLE,
    POLYGON_VISIBILITY,
    POLYGON_FILL_COLOR,
    POLYGON_STROKE_COLOR,
    POLYGON_STROKE_WIDTH,
    POLYGON_GEOMETRY,
    POLYGON_CLICKABLE,
    FLOORPLAN_VISIBILITY,
    FLOORPLAN_STROKE_COLOR,
    FLOORPLAN_STROKE_WIDTH,
    FLOORPLAN_FILL_COLOR,
    FLOORPLAN_GEOMETRY,
    INFO_WINDOW,
    MODEL2D_VISIBILITY,
    MODEL2D_IMAGE,
    MODEL2D_POSITION,
    MODEL2D_BEARING,
    MODEL2D_CLICKABLE,
};

inline constexpr int kStateOperationCount = 22;

}  // namespace hvgm
