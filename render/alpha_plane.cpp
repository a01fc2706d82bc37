#include "render/alpha_plane.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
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
    Reach* values;

    Reach* row(int y) const { return values + static_cast<std::ptrdiff_t>(y) * width; }
};

// Memory the passes need, kept from call to call on each thread: labels are drawn anew on every
// update, on several threads at once. Memory an unusually large label needed is given back.
struct Scratch {
    std::vector<Reach> reach;
    std::vector<Reach> reachRows;
    std::vector<std::uint8_t> padded;
    std::vector<std::uint8_t> rows;
    std::vector<std::uint32_t> prefix;

    static Scratch& forThisThread() {
        thread_local Scratch scratch;
        return scratch;
    }

    template <class T>
    static T* sized(std::vector<T>& buffer, std::size_t size) {
        if (buffer.size() < size) buffer.resize(size);
        return buffer.data();
    }

    void trim() {
        constexpr std::size_t kKeptBytes = std::size_t{1} << 21;
        const auto release = [](auto& buffer) {
            if (buffer.capacity() * sizeof(buffer[0]) > kKeptBytes)
                std::remove_reference_t<decltype(buffer)>().swap(buffer);
        };
        release(reach);
        release(reachRows);
        release(padded);
        release(rows);
        release(prefix);
    }
};

// Gives the scratch memory back at the end of a call if it grew too large.
struct TrimScratch {
    ~TrimScratch() { Scratch::forThisThread().trim(); }
};

// One raster pass; `dir` is +1 from the top left, −1 from the bottom right. The terms from the
// two rows already passed come first, then the run along the row, as the largest of the
// shifted copies of the row less their distance. The run goes by shifts of 1, 2, 4… pixels,
// each taken from the row as the shifts before left it: after shifts up to 2^n it holds the
// best over every distance up to 2^(n+1) − 1, since a distance is a sum of distinct powers of
// two and the cost grows in proportion. Reaching beyond the run adds nothing, as a reach that
// far is below the floor; no single shift is longer than the margin. The steps go back and
// forth between two rows of scratch, whose margins stay at the floor, and the last one into
// the grid, so that no step reads what it writes.
HVGM_PIXEL_PASS void chamferPass(const ReachGrid& grid, int dir, int run, Reach* scratchRows) {
    const int pad = grid.pad;
    const int first = dir > 0 ? pad : grid.height - pad - 1;
    const int last = dir > 0 ? grid.height - pad : pad - 1;
    const int inner = grid.width - 2 * pad;
    const Reach floor = grid.floor;
    std::fill(scratchRows, scratchRows + 2 * grid.width, floor);
    Reach* const even = scratchRows + pad;
    Reach* const odd = scratchRows + grid.width + pad;
    for (int y = first; y != last; y += dir) {
        Reach* const r = grid.row(y) + pad;
        {
            const Reach* __restrict seed = r;
            const Reach* __restrict r1 = grid.row(y - dir) + pad;
            const Reach* __restrict r2 = grid.row(y - 2 * dir) + pad;
            Reach* __restrict out = even;
            forEachSpan<32>(inner, [&](int x0, auto count) {
                for (int i = 0; i < count; ++i) {
                    const int x = x0 + i;
                    Reach v = std::max<Reach>(seed[x], r1[x] - kStraight);
                    v = std::max<Reach>(v, std::max(r1[x - 1], r1[x + 1]) - kDiagonal);
                    v = std::max<Reach>(v, std::max(r1[x - 2], r1[x + 2]) - kKnight);
                    v = std::max<Reach>(v, std::max(r2[x - 1], r2[x + 1]) - kKnight);
                    out[x] = std::max(v, floor);
                }
            });
        }
        const Reach* from = even;
        for (int shift = 1; shift <= run; shift *= 2) {
            Reach* const to = shift * 2 > run ? r : from == even ? odd : even;
            const Reach* __restrict in = from;
            const Reach* __restrict shifted = from - dir * shift;
            Reach* __restrict out = to;
            const Reach cost = static_cast<Reach>(shift * kStraight);
            forEachSpan<32>(inner, [&](int x0, auto count) {
                for (int i = 0; i < count; ++i) out[x0 + i] = std::max<Reach>(in[x0 + i], shifted[x0 + i] - cost);
            });
            from = to;
        }
    }
}

// The grid's starting reach: the margins at the floor, each pixel its coverage (or, with
// `ofBackground`, its lack of coverage) in 1/64 pixel, or the floor where it has none.
HVGM_PIXEL_PASS void seed(const AlphaPlane& source, const ReachGrid& grid, bool ofBackground) {
    const int pad = grid.pad;
    const Reach floor = grid.floor;
    std::fill(grid.row(0), grid.row(pad), floor);
    std::fill(grid.row(grid.height - pad), grid.row(grid.height), floor);
    const std::uint8_t flip = ofBackground ? 0xFF : 0;
    const int width = source.width;
    for (int y = 0; y < source.height; ++y) {
        const std::uint8_t* __restrict in = source.row(y);
        Reach* __restrict out = grid.row(y + pad);
        std::fill(out, out + pad, floor);
        std::fill(out + pad + width, out + grid.width, floor);
        out += pad;
        forEachSpan<32>(width, [&](int x0, auto count) {
            for (int i = 0; i < count; ++i) {
                // coverage × 64 / 255, as 257 / 1024 is 64 / 255 within 1e-5
                const std::uint16_t covered = static_cast<std::uint8_t>(in[x0 + i] ^ flip);
                const auto reach = static_cast<Reach>((covered * 257u) >> 10);
                out[x0 + i] = covered ? reach : floor;
            }
        });
    }
}

// How far inside the grown shape each pixel lies, as its coverage: reach + radius, clamped to
// [0, 1] pixel.
HVGM_PIXEL_PASS void coverage(const ReachGrid& grid, Reach radius, const AlphaPlane& target) {
    const int width = target.width;
    for (int y = 0; y < target.height; ++y) {
        const Reach* __restrict in = grid.row(y + grid.pad) + grid.pad;
        std::uint8_t* __restrict out = target.row(y);
        forEachSpan<32>(width, [&](int x0, auto count) {
            for (int i = 0; i < count; ++i) {
                const auto inside = static_cast<std::uint16_t>(std::clamp<Reach>(in[x0 + i] + radius, 0, kUnit));
                out[x0 + i] = static_cast<std::uint8_t>((inside * 255u + kUnit / 2) >> 6);
            }
        });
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

// out[x] = Σ weights[k] × tap(k)[x] over the 2r+1 taps, rounded, for the pixels of one span.
// The weights are symmetric, so opposite taps are added before they are weighted. The 16-bit
// sums cannot overflow: the weights sum to 256, and no weight but the middle one exceeds 128.
constexpr int kBlurSpan = 32;

template <class Tap, class Count>
inline void weightedSpan(const std::vector<std::uint16_t>& weights, const Tap& tap, int x0, Count count,
                         std::uint8_t* __restrict out) {
    const int radius = static_cast<int>(weights.size() / 2);
    std::uint16_t acc[kBlurSpan];
    const std::uint8_t* __restrict middle = tap(radius) + x0;
    const std::uint16_t centre = weights[static_cast<std::size_t>(radius)];
    for (int i = 0; i < count; ++i) acc[i] = static_cast<std::uint16_t>(128 + centre * middle[i]);
    for (int k = 1; k <= radius; ++k) {
        const std::uint8_t* __restrict before = tap(radius - k) + x0;
        const std::uint8_t* __restrict after = tap(radius + k) + x0;
        const std::uint16_t weight = weights[static_cast<std::size_t>(radius + k)];
        for (int i = 0; i < count; ++i) acc[i] = static_cast<std::uint16_t>(acc[i] + weight * (before[i] + after[i]));
    }
    for (int i = 0; i < count; ++i) out[x0 + i] = static_cast<std::uint8_t>(acc[i] >> 8);
}

// Along the rows into a copy with `radius` empty rows above and below, then down the columns
// of the copy back into the plane.
HVGM_PIXEL_PASS void convolve(const AlphaPlane& plane, const std::vector<std::uint16_t>& weights) {
    const int radius = static_cast<int>(weights.size() / 2);
    const int w = plane.width;
    const int h = plane.height;
    const auto bytes = [](int count) { return static_cast<std::size_t>(count); };
    Scratch& scratch = Scratch::forThisThread();
    std::uint8_t* rows = Scratch::sized(scratch.rows, bytes(w) * bytes(h + 2 * radius));
    const auto row = [&](int y) { return rows + static_cast<std::ptrdiff_t>(y) * w; };
    std::memset(rows, 0, bytes(w) * bytes(radius));
    std::memset(row(h + radius), 0, bytes(w) * bytes(radius));
    std::uint8_t* padded = Scratch::sized(scratch.padded, bytes(w + 2 * radius));
    std::memset(padded, 0, bytes(radius));
    std::memset(padded + radius + w, 0, bytes(radius));
    for (int y = 0; y < h; ++y) {
        std::memcpy(padded + radius, plane.row(y), bytes(w));
        std::uint8_t* out = row(y + radius);
        forEachSpan<kBlurSpan>(w, [&](int x0, auto count) {
            weightedSpan(
                weights, [&](int k) { return padded + k; }, x0, count, out);
        });
    }
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = plane.row(y);
        forEachSpan<kBlurSpan>(w, [&](int x0, auto count) {
            weightedSpan(
                weights, [&](int k) { return row(y + k); }, x0, count, out);
        });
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
    Scratch& scratch = Scratch::forThisThread();
    const TrimScratch trim;
    const int gridWidth = source.width + 2 * pad;
    const int gridHeight = source.height + 2 * pad;
    const ReachGrid grid{pad, gridWidth, gridHeight, floor,
                         Scratch::sized(scratch.reach, static_cast<std::size_t>(gridWidth) * gridHeight)};
    seed(source, grid, ofBackground);
    Reach* rows = Scratch::sized(scratch.reachRows, 2 * static_cast<std::size_t>(gridWidth));
    chamferPass(grid, +1, run, rows);
    chamferPass(grid, -1, run, rows);
    coverage(grid, r, target);
}

void gaussianBlur(const AlphaPlane& plane, double sigma) {
    if (plane.width <= 0 || plane.height <= 0 || !(sigma > 0.0)) return;
    const TrimScratch trim;
    if (3.0 * sigma <= kMaxTaps) {
        convolve(plane, gaussianWeights(sigma, static_cast<int>(std::ceil(3.0 * sigma))));
        return;
    }
    // Beyond the plane's own extent a wider window only dims the result further; capping keeps
    // the window arithmetic in range for absurd radii.
    const double capped = std::min(sigma, 2.0 * std::max(plane.width, plane.height));
    std::vector<std::uint32_t>& prefix = Scratch::forThisThread().prefix;
    for (const int radius : boxRadii(capped)) {
        if (radius > 0) boxBlurRows(plane, radius, prefix);
    }
    for (const int radius : boxRadii(capped)) {
        if (radius > 0) boxBlurColumns(plane, radius, prefix);
    }
}

}  // namespace hvgm
