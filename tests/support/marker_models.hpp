#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/hv_view_model.hpp"
#include "tests/support/view_model_builder.hpp"

namespace testing_support {

/// `count` view models with an icon-only marker each ("m0", "m1", …), a row of them 0.001°
/// apart: a pass over them draws no label, so it is quick.
inline std::vector<hv::HVViewModelPtr> markerModels(int count) {
    std::vector<hv::HVViewModelPtr> out;
    for (int i = 0; i < count; ++i) out.push_back(iconMarkerModel("m" + std::to_string(i), {52.5, 13.4 + i * 0.001}));
    return out;
}

}  // namespace testing_support
