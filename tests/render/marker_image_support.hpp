#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/core/hv_view_model.hpp"
#include "platform/graphics/image.hpp"
#include "tests/support/view_model_builder.hpp"

namespace marker_image_support {

using testing_support::Properties;

// Black 14-point text with a red halo that shows nowhere unless asked for: no outline, a
// shadow without blur.
inline Properties plainLabel(std::string text = "Main Entrance") {
    using K = hv::HVModelPropertyKey;
    return {{K::markerLabel, std::move(text)},
            {K::labelSize, std::int64_t{14}},
            {K::labelFont, std::string("DejaVu Sans")},
            {K::labelColor, std::string("#000000")},
            {K::labelOpacity, 1.0},
            {K::labelHaloWidth, std::int64_t{0}},
            {K::labelHaloColor, std::string("#FF0000")},
            {K::labelHaloBlur, std::int64_t{0}}};
}

inline Properties with(Properties properties, hv::HVModelPropertyKey key, hv::HVPropertyValue value) {
    properties[key] = std::move(value);
    return properties;
}

inline hv::HVViewModel markerWith(Properties properties) {
    return testing_support::ViewModelBuilder("poi").markerProperties(std::move(properties)).build();
}

// Images are rendered at the main screen's scale, a process-wide setting: every test starts
// from 2 and leaves 2 behind.
class AtScreenScale : public ::testing::Test {
  protected:
    void SetUp() override { platform::setMainScreenScale(2.0); }
    void TearDown() override { platform::setMainScreenScale(2.0); }
};

}  // namespace marker_image_support
