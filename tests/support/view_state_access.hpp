#pragma once

#include "render/view_state.hpp"

namespace testing_support {

// The one door through which tests set a view state's fields: for states no model reads to
// (hand-made images, a position on an exact screen point). Everything a model can say is set
// through update(model).
class ViewStateAccess {
  public:
    static hvgm::MarkerFields& marker(hvgm::ViewState& state) { return state.marker_; }
    static hvgm::PolygonFields& polygon(hvgm::ViewState& state) { return state.polygon_; }
    static hvgm::PolygonFields& floorPlan(hvgm::ViewState& state) { return state.floorPlan_; }
    static hvgm::Model2DFields& model2D(hvgm::ViewState& state) { return state.model2D_; }
};

}  // namespace testing_support
