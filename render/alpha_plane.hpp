#pragma once

#include <cstdint>

namespace hvgm {

/// A view of an 8-bit alpha bitmap in device pixels (0 transparent, 255 opaque), rows `stride`
/// bytes apart. It does not own its bytes; the owner keeps them alive while it is used.
struct AlphaPlane {
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;

    std::uint8_t* row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * stride; }
};

/// Grows the covered area of `source` by `radius` pixels in every direction and writes the
/// result to `target` (same width and height). Anti-aliased edges stay anti-aliased: a pixel
/// with partial coverage is taken to have its edge that far from its centre. With
/// `ofBackground` the uncovered area (255 − alpha) is grown instead. Pixels outside the plane
/// count as uncovered. The radius is capped at 250 pixels.
void dilate(const AlphaPlane& source, const AlphaPlane& target, double radius, bool ofBackground = false);

/// Blurs `plane` in place with a Gaussian of standard deviation `sigma` pixels, separably: up to
/// sigma 8 tap by tap (weights in 1/256), beyond with three box blurs in each direction, whose
/// cost does not grow with sigma. Pixels outside the plane count as transparent.
void gaussianBlur(const AlphaPlane& plane, double sigma);

}  // namespace hvgm
