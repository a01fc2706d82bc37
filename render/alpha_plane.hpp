#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// The pixel passes of a label are compiled twice where the compiler can: for AVX2, whose
// vectors take twice the pixels of the baseline's, and for the baseline; the loader picks one
// for the processor at hand. Both give the same bytes: the passes are integer arithmetic.
// ThreadSanitizer instruments the function that picks the clone, which the loader runs before
// the sanitizer's runtime is up, so under it there is one version only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define HVGM_PIXEL_PASS __attribute__((target_clones("avx2", "default")))
#else
#define HVGM_PIXEL_PASS
#endif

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

/// Calls `span(x, count)` for pixels [x, x + count) over a row of `width` pixels: whole spans of
/// `kSpan`, the count a compile-time constant so that the compiler turns each into whole
/// vectors, and for a row narrower than a span one call with the width. The last span of a row
/// is moved back to end at its edge, overlapping the one before, where a remainder would run
/// pixel by pixel and cost more than the rest of a label's row: `span` must give the same
/// result when it covers a pixel twice.
template <int kSpan, class Span>
[[gnu::always_inline]] inline void forEachSpan(int width, const Span& span) {
    if (width < kSpan) {
        if (width > 0) span(0, width);
        return;
    }
    for (int x = 0; x < width; x += kSpan) span(std::min(x, width - kSpan), std::integral_constant<int, kSpan>{});
}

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
