#include "render/alpha_plane.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace hvgm {
namespace {

// The pixel loops below keep their values in 16 bits and read shifted copies of whole rows
// rather than running along a row, so that the compiler can process eight pixels at a time:
// a label is drawn anew on every update, and these passes are most of its cost.

// ---- Dilation ----
//
// Dilation works on "reach" values: a covered pixel starts at its coverage (0..1], an uncovered
// one at minus infinity, and every pixel takes the largest of (start − distance) over the plane.
// A pixel then lies inside the grown shape by (reach + radius), clamped to [0, 1]. This is the
// coverage of a disc-shaped pen, and it keeps anti-aliasing because a half-covered pixel has
// the edge through its centre. Distances come from a 5×5 chamfer mask (steps 1, √2 and √5),
// within about 2% of the Euclidean distance, in two raster passes.
//
// Reach is held in 1/64 pixel. Reach below −(radius + 1) can no longer cover anything, so
// values are held at a floor there, which keeps the 16-bit arithmetic from overflowing and
// lets the run along a row stop after radius + 1 pixels.
using Reach = std::int16_t;
constexpr int kUnit = 64;
constexpr Reach kStraight = 64;
constexpr Reach kDiagonal = 91;  // √2 × 64
constexpr Reach kKnight = 143;   // √5 × 64
// The widest reach the 16-bit values hold with room for the steps below the floor (an outline
// of 500 pixels, far beyond any label's).
constexpr double kMaxRadius = 250.0;

struct ReachGrid {
    int pad;     // margin on every side: at least the mask's two pixels, and the run along a row
    int width;   // with margins
    int height;  // with margins
    Reach floor;
    std::vector<Reach> values;

    Reach* row(int y) { return values.data() + static_cast<std::ptrdiff_t>(y) * width; }
};

// One raster pass; `dir` is +1 from the top left, −1 from the bottom right. The terms from the
// two rows already passed come first, then the run along the row, as the largest of the
// shifted copies of the row less their distance.
void chamferPass(ReachGrid& grid, int dir, int run, std::vector<Reach>& copy) {
    const int pad = grid.pad;
    const int first = dir > 0 ? pad : grid.height - pad - 1;
    const int last = dir > 0 ? grid.height - pad : pad - 1;
    const Reach floor = grid.floor;
    copy.resize(static_cast<std::size_t>(grid.width));
    for (int y = first; y != last; y += dir) {
        Reach* __restrict r = grid.row(y);
        const Reach* __restrict r1 = grid.row(y - dir);
        const Reach* __restrict r2 = grid.row(y - 2 * dir);
        for (int x = pad; x < grid.width - pad; ++x) {
            Reach v = std::max<Reach>(r[x], r1[x] - kStraight);
            v = std::max<Reach>(v, std::max(r1[x - 1], r1[x + 1]) - kDiagonal);
            v = std::max<Reach>(v, std::max(r1[x - 2], r1[x + 2]) - kKnight);
            v = std::max<Reach>(v, std::max(r2[x - 1], r2[x + 1]) - kKnight);
            r[x] = std::max(v, floor);
        }
        Reach* __restrict c = copy.data();
        std::memcpy(c, r, sizeof(Reach) * static_cast<std::size_t>(grid.width));
        for (int step = 1; step <= run; ++step) {
            const Reach cost = static_cast<Reach>(step * kStraight);
            const Reach* from = c - dir * step;
            for (int x = pad; x < grid.width - pad; ++x) r[x] = std::max<Reach>(r[x], from[x] - cost);
        }
    }
}

// ---- Blur ----

// The Gaussian's weights in 1/256, summing to exactly 256, over ±radius pixels.
std::vector<std::uint16_t> gaussianWeights(double sigma, int radius) {
    std::vector<double> exact(static_cast<std::size_t>(2 * radius + 1));
    double total = 0.0;
    for (int i = -radius; i <= radius; ++i) total += exact[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
    std::vector<std::uint16_t> weights(exact.size());
    int sum = 0;
    for (std::size_t i = 0; i < exact.size(); ++i) {
        sum += weights[i] = static_cast<std::uint16_t>(std::lround(exact[i] / total * 256.0));
    }
    weights[static_cast<std::size_t>(radius)] = static_cast<std::uint16_t>(weights[radius] + 256 - sum);
    return weights;
}

// out[x] = Σ weights[k] × tap(k)[x] over the 2r+1 taps, rounded. The weights are symmetric,
// so opposite taps are added before they are weighted. The 16-bit sums cannot overflow: the
// weights sum to 256, and no weight but the middle one exceeds 128.
template <class Tap>
void weightedSum(const std::vector<std::uint16_t>& weights, const Tap& tap, int width, std::uint16_t* __restrict acc,
                 std::uint8_t* __restrict out) {
    const int radius = static_cast<int>(weights.size() / 2);
    const std::uint8_t* __restrict middle = tap(radius);
    const std::uint16_t centre = weights[static_cast<std::size_t>(radius)];
    for (int x = 0; x < width; ++x) acc[x] = static_cast<std::uint16_t>(128 + centre * middle[x]);
    for (int k = 1; k <= radius; ++k) {
        const std::uint8_t* __restrict before = tap(radius - k);
        const std::uint8_t* __restrict after = tap(radius + k);
        const std::uint16_t weight = weights[static_cast<std::size_t>(radius + k)];
        for (int x = 0; x < width; ++x) acc[x] = static_cast<std::uint16_t>(acc[x] + weight * (before[x] + after[x]));
    }
    for (int x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>(acc[x] >> 8);
}

void convolveRows(const AlphaPlane& plane, const std::vector<std::uint16_t>& weights) {
    const int radius = static_cast<int>(weights.size() / 2);
    const int w = plane.width;
    std::vector<std::uint8_t> padded(static_cast<std::size_t>(w + 2 * radius), 0);
    std::vector<std::uint16_t> sum(static_cast<std::size_t>(w));
    for (int y = 0; y < plane.height; ++y) {
        std::memcpy(padded.data() + radius, plane.row(y), static_cast<std::size_t>(w));
        weightedSum(
            weights, [&](int k) { return padded.data() + k; }, w, sum.data(), plane.row(y));
    }
}

void convolveColumns(const AlphaPlane& plane, const std::vector<std::uint16_t>& weights) {
    const int radius = static_cast<int>(weights.size() / 2);
    const int w = plane.width;
    const int h = plane.height;
    // The source rows with `radius` empty rows above and below.
    std::vector<std::uint8_t> source(static_cast<std::size_t>(w) * (h + 2 * radius), 0);
    for (int y = 0; y < h; ++y) {
        std::memcpy(source.data() + static_cast<std::ptrdiff_t>(y + radius) * w, plane.row(y),
                    static_cast<std::size_t>(w));
    }
    std::vector<std::uint16_t> sum(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        const auto tap = [&](int k) { return source.data() + static_cast<std::ptrdiff_t>(y + k) * w; };
        weightedSum(weights, tap, w, sum.data(), plane.row(y));
    }
}

// Radii of three box filters whose succession approximates a Gaussian of the given sigma: two
// neighbouring odd widths, mixed so the variances add up to sigma² (P. Kovesi, "Fast
// almost-Gaussian filtering", 2010).
std::array<int, 3> boxRadii(double sigma) {
    constexpr int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m = (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
    const int lowerCount = static_cast<int>(std::lround(m));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i) radii[i] = ((i < lowerCount ? lower : upper) - 1) / 2;
    return radii;
}

// The mean over a window of 2r+1 pixels, from prefix sums, so the cost does not grow with r;
// pixels outside the plane add nothing to the sum but still count in the window.
std::uint8_t windowMean(std::uint32_t sum, float reciprocal) {
    return static_cast<std::uint8_t>(static_cast<float>(sum) * reciprocal + 0.5f);
}

void boxBlurRows(const AlphaPlane& plane, int radius, std::vector<std::uint32_t>& prefix) {
    const int w = plane.width;
    prefix.resize(static_cast<std::size_t>(w) + 1);
    const float reciprocal = 1.0f / static_cast<float>(2 * radius + 1);
    for (int y = 0; y < plane.height; ++y) {
        std::uint8_t* row = plane.row(y);
        prefix[0] = 0;
        for (int x = 0; x < w; ++x) prefix[x + 1] = prefix[x] + row[x];
        for (int x = 0; x < w; ++x) {
            const int hi = std::min(w, x + radius + 1);
            const int lo = std::max(0, x - radius);
            row[x] = windowMean(prefix[hi] - prefix[lo], reciprocal);
        }
    }
}

void boxBlurColumns(const AlphaPlane& plane, int radius, std::vector<std::uint32_t>& prefix) {
    const int w = plane.width;
    const int h = plane.height;
    prefix.assign(static_cast<std::size_t>(w) * (h + 1), 0);
    auto prefixRow = [&](int y) { return prefix.data() + static_cast<std::ptrdiff_t>(y) * w; };
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* __restrict row = plane.row(y);
        const std::uint32_t* __restrict above = prefixRow(y);
        std::uint32_t* __restrict below = prefixRow(y + 1);
        for (int x = 0; x < w; ++x) below[x] = above[x] + row[x];
    }
    const float reciprocal = 1.0f / static_cast<float>(2 * radius + 1);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* __restrict hi = prefixRow(std::min(h, y + radius + 1));
        const std::uint32_t* __restrict lo = prefixRow(std::max(0, y - radius));
        std::uint8_t* __restrict row = plane.row(y);
        for (int x = 0; x < w; ++x) row[x] = windowMean(hi[x] - lo[x], reciprocal);
    }
}

// Up to this reach (three sigmas) the Gaussian is applied tap by tap; beyond, the cost of
// three box blurs, which does not grow with sigma, is lower.
constexpr int kMaxTaps = 24;

}  // namespace

void dilate(const AlphaPlane& source, const AlphaPlane& target, double radius, bool ofBackground) {
    if (source.width <= 0 || source.height <= 0) return;
    // A reach past the plane's diagonal covers the same as the diagonal.
    radius = std::min({radius, std::hypot(source.width, source.height) + 1.0, kMaxRadius});
    const int run = static_cast<int>(std::ceil(radius)) + 1;
    const int pad = std::max(2, run);
    const Reach r = static_cast<Reach>(std::lround(radius * kUnit));
    const Reach floor = static_cast<Reach>(-r - kUnit);
    ReachGrid grid{pad, source.width + 2 * pad, source.height + 2 * pad, floor, {}};
    grid.values.assign(static_cast<std::size_t>(grid.width) * grid.height, floor);
    const std::uint8_t flip = ofBackground ? 0xFF : 0;
    const int width = source.width;
    for (int y = 0; y < source.height; ++y) {
        const std::uint8_t* __restrict in = source.row(y);
        Reach* __restrict out = grid.row(y + pad) + pad;
        for (int x = 0; x < width; ++x) {
            // coverage × 64 / 255, as 257 / 1024 is 64 / 255 within 1e-5
            const std::uint16_t coverage = static_cast<std::uint8_t>(in[x] ^ flip);
            const auto reach = static_cast<Reach>((coverage * 257u) >> 10);
            out[x] = coverage ? reach : floor;
        }
    }
    std::vector<Reach> copy;
    chamferPass(grid, +1, run, copy);
    chamferPass(grid, -1, run, copy);
    for (int y = 0; y < source.height; ++y) {
        const Reach* __restrict in = grid.row(y + pad) + pad;
        std::uint8_t* __restrict out = target.row(y);
        for (int x = 0; x < width; ++x) {
            const auto inside = static_cast<std::uint16_t>(std::clamp<Reach>(in[x] + r, 0, kUnit));  // 0..64
            out[x] = static_cast<std::uint8_t>((inside * 255u + kUnit / 2) >> 6);
        }
    }
}

void gaussianBlur(const AlphaPlane& plane, double sigma) {
    if (plane.width <= 0 || plane.height <= 0 || !(sigma > 0.0)) return;
    if (3.0 * sigma <= kMaxTaps) {
        const std::vector<std::uint16_t> weights = gaussianWeights(sigma, static_cast<int>(std::ceil(3.0 * sigma)));
        convolveRows(plane, weights);
        convolveColumns(plane, weights);
        return;
    }
    // Beyond the plane's own extent a wider window only dims the result further; capping keeps
    // the window arithmetic in range for absurd radii.
    const double capped = std::min(sigma, 2.0 * std::max(plane.width, plane.height));
    std::vector<std::uint32_t> prefix;
    for (const int radius : boxRadii(capped)) {
        if (radius > 0) boxBlurRows(plane, radius, prefix);
    }
    for (const int radius : boxRadii(capped)) {
        if (radius > 0) boxBlurColumns(plane, radius, prefix);
    }
}

}  // namespace hvgm
