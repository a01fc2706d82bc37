#pragma once

#include <array>
#include <memory>
#include <optional>

#include "platform/core/hv_view_model.hpp"
#include "platform/graphics/image.hpp"

namespace hvgm {

/// Where a marker's label stands beside its icon in the combined image. The raw values are the
/// core SDK's.
enum class HVLabelPosition : int {
    labelAboveIcon = 0,    // stacked, both centred horizontally
    labelBelowIcon = 1,    // stacked, both centred horizontally
    labelLeftOfIcon = 2,   // side by side, both centred vertically
    labelRightOfIcon = 3,  // side by side, both centred vertically
};

/// The room between icon and label in a combined image, in points.
inline constexpr double kIconLabelGap = 3.0;

/// One marker's images: its icon, its label and the image that shows both. Sizes are in points,
/// (0, 0) for a missing image. Made afresh when an update of a visible marker changes what it is
/// drawn from (see MarkerImageInputs), kept otherwise, and shared
/// between threads as `std::shared_ptr<const IconLabelBundle>`; never changed once made, so
/// it needs no lock.
class IconLabelBundle {
  public:
    /// Builds the bundle; `both` is `composeImage(icon, label, position, scale)`. Any thread.
    IconLabelBundle(platform::ImagePtr icon, platform::ImagePtr label, HVLabelPosition position, double scale);

    static std::shared_ptr<const IconLabelBundle> make(platform::ImagePtr icon, platform::ImagePtr label,
                                                       HVLabelPosition position, double scale) {
        return std::make_shared<const IconLabelBundle>(std::move(icon), std::move(label), position, scale);
    }

    const platform::ImagePtr icon;
    const platform::ImagePtr label;
    const platform::Size iconSize;
    const platform::Size labelSize;
    /// The icon's top-left corner in `both`, in points: where the composition placed it, (0, 0)
    /// when `both` is not a composition.
    const platform::Point iconOrigin;
    /// The combined image, the one image present (the same object), or none.
    platform::ImagePtr both;
};

using IconLabelBundlePtr = std::shared_ptr<const IconLabelBundle>;

/// Everything a marker's bundle is drawn from: the label's properties as stored (type kept),
/// the label anchor, the icon's identity and the screen scale. A model that matches the inputs
/// a bundle was drawn from draws the same bundle, so a view state keeps its bundle (and its
/// image objects) while its models match. A NaN opacity never equals itself and so always draws
/// anew. Any thread.
struct MarkerImageInputs {
    static MarkerImageInputs read(const hv::HVViewModel& model, double scale);
    /// Whether `model` would read as these inputs; copies nothing.
    bool matches(const hv::HVViewModel& model, double scale) const;

    bool hasMarker = false;
    std::array<std::optional<hv::HVPropertyValue>, 10> properties;
    // Compared by address only: the bundle drawn from these inputs holds the icon, so the
    // address cannot be reused by another image while the comparison can still be made.
    const platform::Image* icon = nullptr;
    double scale = 0.0;
};

/// Where composeImage puts icon and label: the combined size and each one's top-left corner,
/// in points.
struct IconLabelLayout {
    platform::Size size;
    platform::Point iconAt;
    platform::Point labelAt;
};
IconLabelLayout layoutIconLabel(platform::Size icon, platform::Size label, HVLabelPosition position);

/// Icon and label in one image, 3 points apart, laid out by `position`, rendered at `scale`
/// (pixels per point) on a transparent background with fractional offsets kept.
/// With only one of the two that same image object is returned; with neither, none. An empty
/// icon still leaves the gap beside the label. Any thread.
platform::ImagePtr composeImage(const platform::ImagePtr& icon, const platform::ImagePtr& label,
                                HVLabelPosition position, double scale);

/// A 2D model's image with its extent on the ground: `widthMeters` west to east,
/// `heightMeters` south to north.
struct Model2DBundle {
    platform::ImagePtr icon;
    double widthMeters = 0.0;
    double heightMeters = 0.0;
};

/// The view model's `model2D` data entry when it holds an image; none otherwise.
platform::ImagePtr find2DModelImage(const hv::HVViewModel& model);

}  // namespace hvgm
