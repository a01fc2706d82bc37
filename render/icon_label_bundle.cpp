#include "render/icon_label_bundle.hpp"

#include <algorithm>
#include <utility>

namespace hvgm {
namespace {

platform::Size sizeOf(const platform::ImagePtr& image) { return image ? image->size() : platform::Size{0.0, 0.0}; }

}  // namespace

IconLabelBundle::IconLabelBundle(platform::ImagePtr icon, platform::ImagePtr label, HVLabelPosition position)
    : icon(std::move(icon)),
      label(std::move(label)),
      iconSize(sizeOf(this->icon)),
      labelSize(sizeOf(this->label)),
      both(composeImage(this->icon, this->label, position)) {}

platform::ImagePtr composeImage(const platform::ImagePtr& icon, const platform::ImagePtr& label,
                                HVLabelPosition position) {
    if (!icon) return label;
    if (!label) return icon;

    const auto [wi, hi] = icon->size();
    const auto [wl, hl] = label->size();
    const double g = kIconLabelGap;
    const bool sideBySide =
        position == HVLabelPosition::labelLeftOfIcon || position == HVLabelPosition::labelRightOfIcon;
    const double W = sideBySide ? wi + wl + g : std::max(wi, wl);
    const double H = sideBySide ? std::max(hi, hl) : hi + hl + g;

    platform::Point iconAt;
    platform::Point labelAt;
    switch (position) {
        case HVLabelPosition::labelAboveIcon:
            iconAt = {(W - wi) * 0.5, hl + g};
            labelAt = {(W - wl) * 0.5, 0.0};
            break;
        case HVLabelPosition::labelBelowIcon:
            iconAt = {(W - wi) * 0.5, 0.0};
            labelAt = {(W - wl) * 0.5, hi + g};
            break;
        case HVLabelPosition::labelLeftOfIcon:
            iconAt = {wl + g, (H - hi) * 0.5};
            labelAt = {0.0, (H - hl) * 0.5};
            break;
        case HVLabelPosition::labelRightOfIcon:
            iconAt = {0.0, (H - hi) * 0.5};
            labelAt = {wi + g, (H - hl) * 0.5};
            break;
    }
    return platform::Image::render({W, H}, platform::mainScreenScale(), [&](cairo_t* cr) {
        icon->draw(cr, iconAt);
        label->draw(cr, labelAt);
    });
}

platform::ImagePtr find2DModelImage(const hv::HVViewModel& model) { return model.image(hv::HVModelData::model2D); }

}  // namespace hvgm
