#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>

#include "platform/base/coordinate.hpp"
#include "platform/core/hv_view_model.hpp"
#include "platform/graphics/image.hpp"
#include "tests/support/view_model_builder.hpp"

namespace bench_support {

/// `count` view models laid out on a grid around `centre`: each a labelled marker with an icon
/// over a small square area polygon, as a venue's rooms are.
inline std::vector<hv::HVViewModelPtr> venueModels(int count, platform::Coordinate centre) {
    const auto icon = platform::Image::render({24, 24}, 2.0, [](cairo_t* cr) {
        cairo_arc(cr, 12, 12, 10, 0, 2 * M_PI);
        cairo_set_source_rgb(cr, 0.9, 0.3, 0.2);
        cairo_fill(cr);
    });
    const int side = static_cast<int>(std::ceil(std::sqrt(count)));
    const double step = 0.0002;
    std::vector<hv::HVViewModelPtr> out;
    out.reserve(count);
    using K = hv::HVModelPropertyKey;
    for (int i = 0; i < count; ++i) {
        const double lat = centre.latitude + (i / side - side / 2) * step;
        const double lng = centre.longitude + (i % side - side / 2) * step;
        const double h = step * 0.4;
        out.push_back(testing_support::ViewModelBuilder("room-" + std::to_string(i))
                          .marker({lat, lng})
                          .markerProperties({{K::markerLabel, std::string("Room ") + std::to_string(i)},
                                             {K::labelSize, std::int64_t{12}},
                                             {K::labelFont, std::string("DejaVu Sans")},
                                             {K::labelColor, std::string("#202020")},
                                             {K::labelOpacity, 1.0},
                                             {K::labelHaloWidth, std::int64_t{20}},
                                             {K::labelHaloColor, std::string("#FFFFFF")},
                                             {K::labelHaloBlur, std::int64_t{1}},
                                             {K::labelMaxWidth, std::uint64_t{120}},
                                             {K::markerIconPlacement, std::string("bottom")},
                                             {K::markerGeometryArea, 40.0}})
                          .icon(icon)
                          .polygon({{{lat - h, lng - h},
                                     {lat - h, lng + h},
                                     {lat + h, lng + h},
                                     {lat + h, lng - h},
                                     {lat - h, lng - h}}},
                                   {{K::polygonArea, 40.0}, {K::polygonFillcolorAlpha, std::string("#3366CC40")}})
                          .share());
    }
    return out;
}

}  // namespace bench_support
