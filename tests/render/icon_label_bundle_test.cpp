#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdint>
#include <string>

#include <cairo.h>

#include "render/icon_label_bundle.hpp"
#include "render/label_image.hpp"
#include "tests/render/marker_image_support.hpp"

namespace {

using hvgm::HVLabelPosition;
using hvgm::IconLabelBundle;
using platform::ImagePtr;
using platform::Point;
using platform::Size;

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;

ImagePtr solid(Size size, std::uint32_t argb, double scale = 2.0) {
    return platform::Image::render(size, scale, [&](cairo_t* cr) {
        cairo_set_source_rgb(cr, (argb >> 16 & 0xFF) / 255.0, (argb >> 8 & 0xFF) / 255.0, (argb & 0xFF) / 255.0);
        cairo_paint(cr);
    });
}

// The pixel under a point of the image, in points.
std::uint32_t pixelAt(const ImagePtr& image, double x, double y) {
    return image->pixel(static_cast<int>(std::floor(x * image->scale())),
                        static_cast<int>(std::floor(y * image->scale())));
}

using ScreenScale = marker_image_support::AtScreenScale;

struct LayoutCase {
    std::string name;
    HVLabelPosition position;
    Size combined;
    Point iconAt;
    Point labelAt;
    Point inGap;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Composition : public ScreenScale, public ::testing::WithParamInterface<LayoutCase> {};

// Catches a wrong size, a swapped offset or a missing gap in any of the four layouts: every
// corner of both images is checked by its colour, and the space around them stays clear.
TEST_P(Composition, PlacesIconAndLabelWhereTheLayoutSays) {
    const LayoutCase& c = GetParam();
    const ImagePtr icon = solid({20, 20}, kRed);
    const ImagePtr label = solid({50, 14}, kBlue);
    const ImagePtr both = hvgm::composeImage(icon, label, c.position, 2.0);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->size(), c.combined);
    EXPECT_EQ(both->scale(), 2.0);
    EXPECT_EQ(both->pixelWidth(), static_cast<int>(c.combined.width * 2));
    EXPECT_EQ(both->pixelHeight(), static_cast<int>(c.combined.height * 2));

    const auto expectRect = [&](Point at, Size size, std::uint32_t colour, const char* what) {
        constexpr double in = 0.25;  // half a pixel inside each edge
        for (const Point p :
             {Point{at.x + in, at.y + in}, Point{at.x + size.width - in, at.y + in},
              Point{at.x + in, at.y + size.height - in}, Point{at.x + size.width - in, at.y + size.height - in}}) {
            EXPECT_EQ(pixelAt(both, p.x, p.y), colour) << what << " at (" << p.x << ", " << p.y << ")";
        }
        // Just outside each edge, the other image or nothing, never this colour.
        for (const Point p : {Point{at.x - in, at.y + size.height / 2}, Point{at.x + size.width + in, at.y + 1},
                              Point{at.x + size.width / 2, at.y - in}, Point{at.x + 1, at.y + size.height + in}}) {
            EXPECT_NE(pixelAt(both, p.x, p.y), colour) << what << " spills to (" << p.x << ", " << p.y << ")";
        }
    };
    expectRect(c.iconAt, {20, 20}, kRed, "icon");
    expectRect(c.labelAt, {50, 14}, kBlue, "label");
    EXPECT_EQ(pixelAt(both, c.inGap.x, c.inGap.y), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    IconLabelBundle, Composition,
    ::testing::Values(
        LayoutCase{"RightOfIcon", HVLabelPosition::labelRightOfIcon, {73, 20}, {0, 0}, {23, 3}, {21.5, 10}},
        LayoutCase{"LeftOfIcon", HVLabelPosition::labelLeftOfIcon, {73, 20}, {53, 0}, {0, 3}, {51.5, 10}},
        LayoutCase{"AboveIcon", HVLabelPosition::labelAboveIcon, {50, 37}, {15, 17}, {0, 0}, {25, 15.5}},
        LayoutCase{"BelowIcon", HVLabelPosition::labelBelowIcon, {50, 37}, {15, 0}, {0, 23}, {25, 21.5}}),
    [](const auto& info) { return info.param.name; });

// Catches a copy (or a recomposition) where the one image present must pass through, and
// sizes that are not (0, 0) for a missing image.
TEST_F(ScreenScale, OneImageAloneIsPassedThroughAsTheSameObject) {
    const ImagePtr icon = solid({20, 20}, kRed);
    const ImagePtr label = solid({50, 14}, kBlue);

    const IconLabelBundle iconOnly(icon, nullptr, HVLabelPosition::labelRightOfIcon, 2.0);
    EXPECT_EQ(iconOnly.both, icon);
    EXPECT_EQ(iconOnly.iconSize, (Size{20, 20}));
    EXPECT_EQ(iconOnly.labelSize, (Size{0, 0}));

    const auto labelOnly = IconLabelBundle::make(nullptr, label, HVLabelPosition::labelAboveIcon, 2.0);
    EXPECT_EQ(labelOnly->both, label);
    EXPECT_EQ(labelOnly->label, label);
    EXPECT_EQ(labelOnly->iconSize, (Size{0, 0}));
    EXPECT_EQ(labelOnly->labelSize, (Size{50, 14}));

    const IconLabelBundle neither(nullptr, nullptr, HVLabelPosition::labelBelowIcon, 2.0);
    EXPECT_EQ(neither.both, nullptr);
    EXPECT_EQ(neither.iconSize, (Size{0, 0}));
    EXPECT_EQ(neither.labelSize, (Size{0, 0}));
}

// Catches dropping the gap (or the icon) when the icon is empty: the label must still sit
// 3 points below the empty icon.
TEST_F(ScreenScale, AnEmptyIconStillKeepsTheGap) {
    const ImagePtr label = solid({50, 14}, kBlue);
    const IconLabelBundle bundle(platform::Image::empty(), label, HVLabelPosition::labelBelowIcon, 2.0);
    ASSERT_NE(bundle.both, nullptr);
    EXPECT_NE(bundle.both, label);
    EXPECT_EQ(bundle.both->size(), (Size{50, 17}));
    EXPECT_EQ(bundle.iconSize, (Size{0, 0}));
    EXPECT_EQ(pixelAt(bundle.both, 25, 2.75), 0u);
    EXPECT_EQ(pixelAt(bundle.both, 25, 3.25), kBlue);
    EXPECT_EQ(pixelAt(bundle.both, 49.75, 16.75), kBlue);
}

// Catches rounding of fractional sizes and offsets, and rendering at a fixed scale instead
// of the one asked for.
TEST_F(ScreenScale, KeepsFractionsAndRendersAtTheGivenScale) {
    const ImagePtr icon = solid({20, 20}, kRed, 3.0);
    const ImagePtr label = solid({53.4, 16.7}, kBlue, 3.0);
    const ImagePtr both = hvgm::composeImage(icon, label, HVLabelPosition::labelRightOfIcon, 3.0);
    ASSERT_NE(both, nullptr);
    EXPECT_DOUBLE_EQ(both->size().width, 76.4);
    EXPECT_DOUBLE_EQ(both->size().height, 20.0);
    EXPECT_EQ(both->scale(), 3.0);
    EXPECT_EQ(both->pixelWidth(), 230);  // ceil(76.4 × 3)
    EXPECT_EQ(both->pixelHeight(), 60);
    // The label starts at y = (20 − 16.7) / 2 = 1.65 points, i.e. pixel 4.95: pixel 4 is almost
    // empty, pixel 5 full.
    EXPECT_LT(both->alpha(30 * 3, 4), 20);
    EXPECT_EQ(both->pixel(30 * 3, 5), kBlue);
}

// Catches composing from a label image without its own size and scale: a real label beside an
// icon gives the sum of the widths and a gap with no ink.
TEST_F(ScreenScale, ComposesARealLabelBesideAnIcon) {
    const ImagePtr label =
        hvgm::labelImage(marker_image_support::markerWith(marker_image_support::plainLabel("Cafe")), 2.0);
    ASSERT_NE(label, nullptr);
    const auto bundle = IconLabelBundle::make(solid({20, 20}, kRed), label, HVLabelPosition::labelLeftOfIcon, 2.0);
    ASSERT_NE(bundle->both, nullptr);
    EXPECT_DOUBLE_EQ(bundle->both->size().width, label->size().width + 23);
    EXPECT_DOUBLE_EQ(bundle->both->size().height, std::max(20.0, label->size().height));
    EXPECT_EQ(pixelAt(bundle->both, label->size().width + 3.25, 10), kRed);
    for (int y = 0; y < bundle->both->pixelHeight(); ++y) {
        EXPECT_EQ(pixelAt(bundle->both, label->size().width + 1.5, y / 2.0), 0u) << "gap row " << y;
    }
}

// Catches reading the wrong data entry, or taking text for an image.
TEST(Find2DModelImage, YieldsOnlyAnImageStoredUnderModel2D) {
    const ImagePtr image = solid({4, 4}, kRed);
    hv::HVViewModel model;
    EXPECT_EQ(hvgm::find2DModelImage(model), nullptr);
    model.data[hv::HVModelData::icon] = image;
    EXPECT_EQ(hvgm::find2DModelImage(model), nullptr);
    model.data[hv::HVModelData::model2D] = std::string("floor.png");
    EXPECT_EQ(hvgm::find2DModelImage(model), nullptr);
    model.data[hv::HVModelData::model2D] = std::monostate{};
    EXPECT_EQ(hvgm::find2DModelImage(model), nullptr);
    model.data[hv::HVModelData::model2D] = image;
    EXPECT_EQ(hvgm::find2DModelImage(model), image);
}

}  // namespace
