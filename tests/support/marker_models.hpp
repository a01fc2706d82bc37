#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/hv_view_model.hpp"
#include "platform/graphics/image.hpp"

namespace testing_support {

/// `count` view models with an icon-only marker each ("m0", "m1", …), a row of them 0.001°
/// apart: a pass over them draws no label, so it is quick.
inline std::vector<hv::HVViewModelPtr> markerModels(int count) {
    static const auto icon = platform::Image::render({16, 16}, 2.0, [](cairo_t*) {});
    std::vector<hv::HVViewModelPtr> out;
    for (int i = 0; i < count; ++i) {
        auto m = std::make_shared<hv::HVViewModel>();
        m->id = "m" + std::to_string(i);
        m->marker.emplace();
        m->marker->geometry = {hv::GeoJsonGeometryType::Point, hv::HVPoint(52.5, 13.4 + i * 0.001)};
        m->data[hv::HVModelData::icon] = icon;
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace testing_support
