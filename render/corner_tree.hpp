#pragma once

// The collision engine's spatial index. Pulls in Boost.Geometry: include it only from the .cpp
// files that query or fill the index.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <boost/geometry.hpp>

namespace hvgm {

// A box in tree coordinates: whole screen points held as floats.
struct TreeBox {
    float minX, minY, maxX, maxY;
};

// The filed corners of the markers' boxes, in R-trees of at most four children per node. The
// first filings are packed into a static tree at once (ordered along a Z-order curve, four
// corners to a leaf, four nodes to each node above); later ones are inserted one by one into an
// R*-tree, whose insertions pick the splits that overlap least. A box is filed as four points,
// in the order (min.x, min.y), (max.x, max.y), (min.x, max.y), (max.x, min.y), each carrying its
// entry and the filing it belongs to. A corner is never taken out: one whose filing has passed
// is skipped by the reader when met, which is cheaper than finding it in the tree again. A corner
// with a NaN coordinate lies in no box and is not filed.
class CornerTree {
    using Point = boost::geometry::model::point<float, 2, boost::geometry::cs::cartesian>;
    using QueryBox = boost::geometry::model::box<Point>;
    using Value = std::pair<Point, std::uint32_t>;  // a corner's point and its index in laterCorners_
    using Later = boost::geometry::index::rtree<Value, boost::geometry::index::rstar<4>>;
    using LaterQuery = Later::const_query_iterator;

  public:
    // One filed corner: its point, its entry and the filing it belongs to.
    struct Corner {
        float x, y;
        std::uint32_t entry;
        std::uint32_t filing;
    };

    CornerTree();
    ~CornerTree();
    CornerTree(const CornerTree&) = delete;
    CornerTree& operator=(const CornerTree&) = delete;

    bool built() const { return built_; }

    // Before build(): room for the corners of `entries` boxes, and the corners of one box, which
    // wait for build() to pack them with the others.
    void reserve(std::size_t entries);
    void addToPack(const TreeBox& box, std::uint32_t entry, std::uint32_t filing);
    // Packs the corners added so far; later filings go in one by one.
    void build();
    // After build(): files the corners of one box.
    void insert(const TreeBox& box, std::uint32_t entry, std::uint32_t filing);

    // Where a query stands: its box, the packed nodes still to look into, the leaf it is
    // reading and, once the packed tree is done, its place among the later corners. The trees
    // do not change while a visit reads them, and a visit reads as far as its step allows, so
    // a query that meets many corners is never read in one go. Kept by the visit, so that its
    // room is reused from one query to the next.
    struct Cursor {
        TreeBox box{};
        std::vector<std::pair<std::uint32_t, std::uint32_t>> nodes;  // (level, node) to look into
        std::uint32_t at = 0, end = 0;                               // the leaf's corners still to read, in corners_
        std::optional<LaterQuery> later;
    };

    void query(const TreeBox& box, Cursor& c) const {
        c.box = box;
        c.nodes.clear();
        c.at = c.end = 0;
        c.later.reset();
        if (packed_ == 0) return;
        const auto top = static_cast<std::uint32_t>(levels_.size() - 1);
        for (auto node = static_cast<std::uint32_t>(levels_.back().size()); node > 0;) c.nodes.push_back({top, --node});
    }

    // The next corner inside the cursor's box, borders included, or null when there is none left.
    const Corner* next(Cursor& c) const {
        const TreeBox& box = c.box;
        while (true) {
            while (c.at < c.end) {
                const Corner& k = corners_[c.at++];
                if (k.x >= box.minX && k.x <= box.maxX && k.y >= box.minY && k.y <= box.maxY) return &k;
            }
            if (c.nodes.empty()) break;
            // Depth first, children in order.
            const auto [level, node] = c.nodes.back();
            c.nodes.pop_back();
            if (!meets(levels_[level][node], box)) continue;
            const auto first = static_cast<std::uint32_t>(node * kChildren);
            if (level == 0) {
                c.at = first;
                c.end = std::min(packed_, first + static_cast<std::uint32_t>(kChildren));
                continue;
            }
            const auto below = static_cast<std::uint32_t>(levels_[level - 1].size());
            for (std::uint32_t child = std::min(below, first + static_cast<std::uint32_t>(kChildren)); child > first;)
                c.nodes.push_back({level - 1, --child});
        }
        if (later_.empty()) return nullptr;
        if (!c.later) {
            const QueryBox area(Point(box.minX, box.minY), Point(box.maxX, box.maxY));
            c.later = later_.qbegin(boost::geometry::index::covered_by(area));
        }
        if (*c.later == later_.qend()) return nullptr;
        const std::uint32_t index = (*c.later)->second;
        ++*c.later;
        return &laterCorners_[index];
    }

  private:
    static constexpr std::size_t kChildren = 4;
    static constexpr float kInf = std::numeric_limits<float>::infinity();

    static bool meets(const TreeBox& a, const TreeBox& b) {
        return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
    }

    void packAlongCurve();

    bool built_ = false;
    std::vector<Corner> corners_;      // the packed ones, in the curve's order
    std::deque<Corner> laterCorners_;  // by their index in later_
    std::uint32_t packed_ = 0;
    std::vector<std::vector<TreeBox>> levels_;  // node boxes, leaves first; the last level holds at most four
    Later later_;
};

}  // namespace hvgm
