#include "render/corner_tree.hpp"

#include <cmath>

#include "render/radix_sort.hpp"

namespace hvgm {

namespace {

// Calls file(x, y) for each corner of `box` that can be filed, in filing order.
template <class File>
void forEachCorner(const TreeBox& b, File file) {
    for (const auto& [x, y] : {std::pair{b.minX, b.minY}, {b.maxX, b.maxY}, {b.minX, b.maxY}, {b.maxX, b.minY}})
        if (!std::isnan(x) && !std::isnan(y)) file(x, y);
}

}  // namespace

CornerTree::CornerTree() = default;
CornerTree::~CornerTree() = default;

void CornerTree::reserve(std::size_t entries) { corners_.reserve(4 * entries); }

void CornerTree::addToPack(const TreeBox& box, std::uint32_t entry, std::uint32_t filing) {
    forEachCorner(box, [&](float x, float y) { corners_.push_back({x, y, entry, filing}); });
}

void CornerTree::build() {
    packAlongCurve();
    packed_ = static_cast<std::uint32_t>(corners_.size());
    for (std::size_t size = corners_.size(); size > kChildren || levels_.empty(); size = levels_.back().size()) {
        std::vector<TreeBox> level((size + kChildren - 1) / kChildren);
        for (std::size_t node = 0; node < level.size(); ++node) {
            TreeBox box{kInf, kInf, -kInf, -kInf};
            for (std::size_t child = node * kChildren; child < std::min(size, (node + 1) * kChildren); ++child) {
                const TreeBox b = levels_.empty() ? TreeBox{corners_[child].x, corners_[child].y, corners_[child].x,
                                                            corners_[child].y}
                                                  : levels_.back()[child];
                box = {std::min(box.minX, b.minX), std::min(box.minY, b.minY), std::max(box.maxX, b.maxX),
                       std::max(box.maxY, b.maxY)};
            }
            level[node] = box;
        }
        levels_.push_back(std::move(level));
        if (size == 0) break;
    }
    built_ = true;
}

void CornerTree::insert(const TreeBox& box, std::uint32_t entry, std::uint32_t filing) {
    forEachCorner(box, [&](float x, float y) {
        // In chunks, apart from the packed ones: a marker may be filed again many times in a
        // crowd, and growing one array would copy every corner filed so far in one visit step.
        laterCorners_.push_back({x, y, entry, filing});
        later_.insert({Point(x, y), static_cast<std::uint32_t>(laterCorners_.size() - 1)});
    });
}

// Orders the corners along a Z-order curve over their extent, so that the four corners of a
// leaf, and the leaves under one node, lie close together: the curve's position is the
// interleaved bits of the point's column and row on a 65536 x 65536 lattice, and a radix sort
// orders by it in linear time. Infinite coordinates go to the lattice's border.
void CornerTree::packAlongCurve() {
    float minX = kInf, minY = kInf, maxX = -kInf, maxY = -kInf;
    for (const Corner& k : corners_) {
        if (std::isfinite(k.x)) minX = std::min(minX, k.x), maxX = std::max(maxX, k.x);
        if (std::isfinite(k.y)) minY = std::min(minY, k.y), maxY = std::max(maxY, k.y);
    }
    const auto lattice = [](float v, float low, float high) -> std::uint32_t {
        const double at = (static_cast<double>(v) - low) * 65535.0 / std::max(1.0, static_cast<double>(high) - low);
        return at <= 0 ? 0u : at >= 65535.0 ? 65535u : static_cast<std::uint32_t>(at);
    };
    const auto spread = [](std::uint32_t v) {  // the 16 bits of v into the even bits
        v = (v | (v << 8)) & 0x00ff00ffu;
        v = (v | (v << 4)) & 0x0f0f0f0fu;
        v = (v | (v << 2)) & 0x33333333u;
        return (v | (v << 1)) & 0x55555555u;
    };
    std::vector<std::pair<std::uint32_t, Corner>> items(corners_.size()), scratch;
    for (std::size_t i = 0; i < corners_.size(); ++i) {
        const Corner& k = corners_[i];
        items[i] = {spread(lattice(k.x, minX, maxX)) | spread(lattice(k.y, minY, maxY)) << 1, k};
    }
    radixSort(
        items, scratch, [](const auto& item) { return item.first; }, 0, 32);
    for (std::size_t i = 0; i < corners_.size(); ++i) corners_[i] = items[i].second;
}

}  // namespace hvgm
