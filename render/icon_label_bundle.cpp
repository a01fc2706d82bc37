/*
 * Builds a marker's combined icon-and-label image and records what it was made from.
 * layoutIconLabel places two sizes around a fixed gap in one of four arrangements. composeImage
 * draws both images at those places into a new image, or returns whichever one exists. The
 * bundle's constructor keeps the two images, their sizes, the icon's origin in the combined image
 * and the composed result. MarkerImageInputs::read captures the listed marker properties, the
 * icon's address and the scale, and matches compares a model against them so a kept image can be
 * reused.
 */
#include "render/icon_label_bundle.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

namespace hvgm {
namespace {

// A missing image counts as zero size, so the bundle's sizes stay defined when icon or label is
// null.
platform::Size sizeOf(const platform::ImagePtr& image) { return image ? image->size() : platform::Size{0.0, 0.0}; }

}  // namespace

// The initialisers read the members, not the moved-from parameters. The icon origin is laid out
// only when both images exist; with one missing, composeImage returns the other as is, so the icon
// sits at (0, 0).
IconLabelBundle::IconLabelBundle(platform::ImagePtr icon, platform::ImagePtr label, HVLabelPosition position,
                                 double scale)
    : icon(std::move(icon)),
      label(std::move(label)),
      iconSize(sizeOf(this->icon)),
      labelSize(sizeOf(this->label)),
      iconOrigin(this->icon && this->label ? layoutIconLabel(iconSize, labelSize, position).iconAt
                                           : platform::Point{0.0, 0.0}),
      both(composeImage(this->icon, this->label, position, scale)) {}

IconLabelLayout layoutIconLabel(platform::Size icon, platform::Size label, HVLabelPosition position) {
    const auto [wi, hi] = icon;
    const auto [wl, hl] = label;
    const double g = kIconLabelGap;
    const bool sideBySide =
        position == HVLabelPosition::labelLeftOfIcon || position == HVLabelPosition::labelRightOfIcon;
    // Example: a 20×20 icon and a 40×10 label, placed labelRightOfIcon, give W = 60 + g and H =
    // 20, with the icon at (0, 0) and the label at (20 + g, 5), centred vertically.
    const double W = sideBySide ? wi + wl + g : std::max(wi, wl);
    const double H = sideBySide ? std::max(hi, hl) : hi + hl + g;

    IconLabelLayout layout{{W, H}, {}, {}};
    switch (position) {
        case HVLabelPosition::labelAboveIcon:
            layout.iconAt = {(W - wi) * 0.5, hl + g};
            layout.labelAt = {(W - wl) * 0.5, 0.0};
            break;
        case HVLabelPosition::labelBelowIcon:
            layout.iconAt = {(W - wi) * 0.5, 0.0};
            layout.labelAt = {(W - wl) * 0.5, hi + g};
            break;
        case HVLabelPosition::labelLeftOfIcon:
            layout.iconAt = {wl + g, (H - hi) * 0.5};
            layout.labelAt = {0.0, (H - hl) * 0.5};
            break;
        case HVLabelPosition::labelRightOfIcon:
            layout.iconAt = {0.0, (H - hi) * 0.5};
            layout.labelAt = {wi + g, (H - hl) * 0.5};
            break;
    }
    return layout;
}

platform::ImagePtr composeImage(const platform::ImagePtr& icon, const platform::ImagePtr& label,
                                HVLabelPosition position, double scale) {
    if (!icon) return label;
    if (!label) return icon;
    const IconLabelLayout layout = layoutIconLabel(icon->size(), label->size(), position);
    return platform::Image::render(layout.size, scale, [&](cairo_t* cr) {
        icon->draw(cr, layout.iconAt);
        label->draw(cr, layout.labelAt);
    });
}

namespace {

using Key = hv::HVModelPropertyKey;

// Key i pairs with properties[i], so this order must match the slots of the properties tuple; the
// static_assert checks only the count.
constexpr std::array kInputKeys{Key::markerLabel,   Key::labelSize,      Key::labelFont,      Key::labelColor,
                                Key::labelOpacity,  Key::labelHaloWidth, Key::labelHaloColor, Key::labelHaloBlur,
                                Key::labelMaxWidth, Key::labelAnchor};
static_assert(kInputKeys.size() == std::tuple_size_v<decltype(MarkerImageInputs::properties)>);

}  // namespace

bool MarkerImageInputs::matches(const hv::HVViewModel& model, double scale) const {
    if (hasMarker != model.marker.has_value()) return false;
    // The icon is compared by address and the scale by exact equality, so any change to either
    // means the inputs no longer match.
    if (icon != model.imageAddress(hv::HVModelData::icon) || scale != this->scale) return false;
    if (!model.marker) return true;  // read from no marker, these inputs hold no properties either
    for (std::size_t i = 0; i < kInputKeys.size(); ++i) {
        const auto it = model.marker->properties.find(kInputKeys[i]);
        const bool present = it != model.marker->properties.end();
        // A property present on one side only, or present on both with unequal values, means the
        // inputs no longer match.
        if (present != properties[i].has_value() || (present && !(it->second == *properties[i]))) return false;
    }
    return true;
}

MarkerImageInputs MarkerImageInputs::read(const hv::HVViewModel& model, double scale) {
    MarkerImageInputs inputs;
    inputs.hasMarker = model.marker.has_value();
    if (model.marker) {
        for (std::size_t i = 0; i < kInputKeys.size(); ++i) {
            const auto it = model.marker->properties.find(kInputKeys[i]);
            // Keys the marker lacks leave their slot empty, which matches treats as "absent".
            if (it != model.marker->properties.end()) inputs.properties[i] = it->second;
        }
    }
    inputs.icon = model.imageAddress(hv::HVModelData::icon);
    inputs.scale = scale;
    return inputs;
}

platform::ImagePtr find2DModelImage(const hv::HVViewModel& model) { return model.image(hv::HVModelData::model2D); }

}  // namespace hvgm
