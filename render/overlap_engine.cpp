#include "render/overlap_engine.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <numeric>
#include <string_view>
#include <tuple>
#include <utility>

#include <utf8proc.h>
#include <boost/geometry.hpp>

#include "platform/dispatch/main_queue.hpp"

namespace hvgm {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

bool showsLabel(MarkerState s) { return s == MarkerState::VISIBLE_LABEL || s == MarkerState::VISIBLE_ICON_LABEL; }
bool showsIcon(MarkerState s) { return s == MarkerState::VISIBLE_ICON || s == MarkerState::VISIBLE_ICON_LABEL; }

// Rectangles that only touch along an edge or at a corner do not overlap.
bool intersects(const platform::Rect& a, const platform::Rect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

// The text in canonical composition, so that canonically equivalent texts compare equal; UTF-8
// orders as the scalar values do. Text that is not UTF-8 is compared as it is. The whole text is
// read by its length, so an embedded NUL is a character like any other, not the end.
std::string composed(const std::optional<std::string>& text) {
    if (!text || text->empty()) return {};
    utf8proc_uint8_t* nfc = nullptr;
    const utf8proc_ssize_t length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text->data()),
                                                 static_cast<utf8proc_ssize_t>(text->size()), &nfc,
                                                 static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    if (length < 0) return *text;
    std::string out(reinterpret_cast<const char*>(nfc), static_cast<std::size_t>(length));
    std::free(nfc);
    return out;
}

double longitudeOf(const ViewState& view) {
    return view.markerFields().markerPosition ? view.markerFields().markerPosition->longitude
                                              : -std::numeric_limits<double>::infinity();
}

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Entry flags.
constexpr std::uint8_t kMeasured = 1;   // filed at least once: its filing follows its box since
constexpr std::uint8_t kProjected = 2;  // point_ holds the projected position
constexpr std::uint8_t kFacts = 4;      // its deciding values are read
constexpr std::uint8_t kVisited = 8;
constexpr std::uint8_t kTouched = 16;   // in touched_
constexpr std::uint8_t kSharedId = 32;  // another view of the pass has the same id
constexpr std::uint8_t kChanged = 64;   // the visit under way changed its state
constexpr std::uint8_t kHidden = 128;   // the engine made it INVISIBLE

// floor() for a float, without the library call it costs where the compiler may not assume
// SSE4.1. Floats of 2^23 and more (and infinities and NaN) are whole already.
float floorToWhole(float v) {
    if (!(std::fabs(v) < 8388608.0f)) return v;
    const auto whole = static_cast<float>(static_cast<std::int32_t>(v));  // toward zero
    if (whole > v) return whole - 1.0f;
    return whole == v ? v : whole;  // v itself keeps a negative zero
}

// How many views ahead a loop over them asks for their memory.
constexpr std::size_t kLookAhead = 8;

void prefetch(const void* p) { __builtin_prefetch(p); }

// Sorts items stably by the bits [first, end) of key(item), in linear time: a least-significant
// digit radix sort, eleven bits a pass. `scratch` is room the passes reuse.
template <class Item, class Key>
void radixSort(std::vector<Item>& items, std::vector<Item>& scratch, Key key, int first, int end) {
    constexpr int kDigit = 11;
    scratch.resize(items.size());
    for (int shift = first; shift < end; shift += kDigit) {
        std::array<std::uint32_t, (1u << kDigit) + 1> start{};
        const auto digit = [&](const Item& item) { return (key(item) >> shift) & ((1u << kDigit) - 1); };
        for (const Item& item : items) ++start[digit(item) + 1];
        std::partial_sum(start.begin(), start.end(), start.begin());
        for (const Item& item : items) scratch[start[digit(item)]++] = item;
        items.swap(scratch);
    }
}

// Sorts pointers by address: a radix sort over the bits in which they differ.
template <class T>
void sortByAddress(std::vector<T*>& items, std::vector<T*>& scratch) {
    const auto less = std::less<const T*>{};
    if (std::is_sorted(items.begin(), items.end(), less)) return;
    if (items.size() < 256) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    const auto [low, high] = std::minmax_element(items.begin(), items.end(), less);
    const auto base = reinterpret_cast<std::uintptr_t>(*low);
    const auto offset = [base](T* item) { return reinterpret_cast<std::uintptr_t>(item) - base; };
    std::uintptr_t differ = 0;
    for (T* item : items) differ |= offset(item);
    radixSort(items, scratch, offset, std::countr_zero(differ), std::bit_width(offset(*high)));
}

}  // namespace

// One filed corner: its point, its entry and the filing it belongs to.
struct Corner {
    float x, y;
    std::uint32_t entry;
    std::uint32_t filing;
};

// The filed corners, in R-trees of at most four children per node. The first filings are
// packed into a static tree at once (ordered along a Z-order curve, four corners to a leaf,
// four nodes to each node above); later ones are inserted one by one into an R*-tree, whose
// insertions pick the splits that overlap least. A corner is never taken out: one whose filing
// has passed is skipped when met, which is cheaper than finding it in the tree again. A corner
// with a NaN coordinate lies in no box and is not filed.
class OverlapEngine::CornerTree {
    using Point = bg::model::point<float, 2, bg::cs::cartesian>;
    using QueryBox = bg::model::box<Point>;
    using Value = std::pair<Point, std::uint32_t>;  // a corner's point and its index in laterCorners_
    using Later = bgi::rtree<Value, bgi::rstar<4>>;
    using LaterQuery = Later::const_query_iterator;

  public:
    bool built() const { return built_; }

    // Packs the corners of every filed entry.
    void build(const std::vector<Slot>& slots) {
        corners_.reserve(4 * slots.size());
        for (std::uint32_t e = 0; e < slots.size(); ++e) {
            if (!slots[e].filing) continue;
            const Box& b = slots[e].box;
            for (const auto& [x, y] : {std::pair{b.minX, b.minY}, {b.maxX, b.maxY}, {b.minX, b.maxY}, {b.maxX, b.minY}})
                if (!std::isnan(x) && !std::isnan(y)) corners_.push_back({x, y, e, slots[e].filing});
        }
        packAlongCurve();
        packed_ = static_cast<std::uint32_t>(corners_.size());
        for (std::size_t size = corners_.size(); size > kChildren || levels_.empty(); size = levels_.back().size()) {
            std::vector<Box> level((size + kChildren - 1) / kChildren);
            for (std::size_t node = 0; node < level.size(); ++node) {
                Box box{kInf, kInf, -kInf, -kInf};
                for (std::size_t child = node * kChildren; child < std::min(size, (node + 1) * kChildren); ++child) {
                    const Box b = levels_.empty()
                                      ? Box{corners_[child].x, corners_[child].y, corners_[child].x, corners_[child].y}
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

    void insert(const Corner& corner) {
        if (std::isnan(corner.x) || std::isnan(corner.y)) return;
        // In chunks, apart from the packed ones: a marker may be filed again many times in a
        // crowd, and growing one array would copy every corner filed so far in one visit step.
        laterCorners_.push_back(corner);
        later_.insert({Point(corner.x, corner.y), static_cast<std::uint32_t>(laterCorners_.size() - 1)});
    }

    // Where a query stands: its box, the packed nodes still to look into, the leaf it is
    // reading and, once the packed tree is done, its place among the later corners. The trees
    // do not change while a visit reads them, and a visit reads as far as its step allows, so
    // a query that meets many corners is never read in one go. Kept by the visit, so that its
    // room is reused from one query to the next.
    struct Cursor {
        Box box{};
        std::vector<std::pair<std::uint32_t, std::uint32_t>> nodes;  // (level, node) to look into
        std::uint32_t at = 0, end = 0;                               // the leaf's corners still to read, in corners_
        std::optional<LaterQuery> later;
    };

    void query(const Box& box, Cursor& c) const {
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
        const Box& box = c.box;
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
            c.later = later_.qbegin(bgi::covered_by(area));
        }
        if (*c.later == later_.qend()) return nullptr;
        const std::uint32_t index = (*c.later)->second;
        ++*c.later;
        return &laterCorners_[index];
    }

  private:
    static constexpr std::size_t kChildren = 4;
    static constexpr float kInf = std::numeric_limits<float>::infinity();

    static bool meets(const Box& a, const Box& b) {
        return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
    }

    // Orders the corners along a Z-order curve over their extent, so that the four corners of
    // a leaf, and the leaves under one node, lie close together: the curve's position is the
    // interleaved bits of the point's column and row on a 65536 x 65536 lattice, and a radix
    // sort orders by it in linear time. Infinite coordinates go to the lattice's border.
    void packAlongCurve() {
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

    bool built_ = false;
    std::vector<Corner> corners_;      // the packed ones, in the curve's order
    std::deque<Corner> laterCorners_;  // by their index in later_
    std::uint32_t packed_ = 0;
    std::vector<std::vector<Box>> levels_;  // node boxes, leaves first; the last level holds at most four
    Later later_;
};

// A visit under way: its view, its entry, and where it stands among the corners the tree held
// when it began. The tree is not changed while a visit is under way; what the visit changed is
// filed again when it ends.
struct OverlapEngine::Visit {
    bool active = false;
    const ViewState* view = nullptr;
    std::uint32_t self = 0;
    bool readsState = false;  // whether the visit reads its view's state to learn it was hidden
    CornerTree::Cursor cursor;
};

OverlapEngine::OverlapEngine(std::vector<std::shared_ptr<ViewState>> views, const gms::Projection& projection,
                             hv::HVCollisionHandling policy, DeferFiling)
    : views_(std::move(views)),
      projection_(projection),
      policy_(policy),
      tree_(std::make_unique<CornerTree>()),
      visit_(std::make_unique<Visit>()) {
    const std::size_t n = views_.size();
    slots_.resize(n);
    entryOfView_.resize(n);
    for (std::uint32_t e = 0; e < n; ++e) {
        slots_[e].view = views_[e].get();
        slots_[e].holder = e;
        entryOfView_[e] = e;
    }
    point_.resize(n);
    // Room for every text up front: each entry composes its text at most once, and growing the
    // list in a visit step would move every text composed so far at once.
    texts_.reserve(n);
    indexIds();
}

OverlapEngine::OverlapEngine(std::vector<std::shared_ptr<ViewState>> views, const gms::Projection& projection,
                             hv::HVCollisionHandling policy)
    : OverlapEngine(std::move(views), projection, policy, DeferFiling{}) {
    platform::requireMainThread("OverlapEngine.init");
    file(0, slots_.size());
    buildTree();
}

OverlapEngine::~OverlapEngine() = default;

void OverlapEngine::indexIds() {
    const std::size_t n = slots_.size();
    idSlots_.assign(std::bit_ceil(std::max<std::size_t>(8, 2 * n)), 0);
    idHash_.resize(n);
    const std::size_t mask = idSlots_.size() - 1;
    bool shared = false;
    for (std::uint32_t e = 0; e < n; ++e) {
        if (e + kLookAhead < n) prefetch(&slots_[e + kLookAhead].view->id);
        const std::string& id = slots_[e].view->id;
        const std::size_t hash = std::hash<std::string_view>{}(id);
        idHash_[e] = hash;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint32_t held = idSlots_[at];
            if (!held) {
                idSlots_[at] = e + 1;
                break;
            }
            if (idHash_[held - 1] == hash && slots_[held - 1].view->id == id) {  // a later view with the id wins
                slots_[held - 1].flags |= kSharedId;
                slots_[e].flags |= kSharedId;
                idSlots_[at] = e + 1;
                shared = true;
                break;
            }
        }
    }
    if (!shared) return;
    for (Slot& slot : slots_)
        if (slot.flags & kSharedId) slot.holder = findId(slot.view->id);
}

std::uint32_t OverlapEngine::findId(const std::string& id) const {
    const std::size_t hash = std::hash<std::string_view>{}(id);
    const std::size_t mask = idSlots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint32_t held = idSlots_[at];
        if (!held) return kNone;
        if (idHash_[held - 1] == hash && slots_[held - 1].view->id == id) return held - 1;
    }
}

void OverlapEngine::file(std::size_t first, std::size_t last) {
    platform::requireMainThread("OverlapEngine.file");
    last = std::min(last, slots_.size());
    for (std::size_t entry = first; entry < last; ++entry) {
        // The views lie apart in memory: ask for the next ones' fields while this one is filed.
        if (entry + kLookAhead < last) {
            const ViewState* ahead = slots_[entry + kLookAhead].view;
            prefetch(&ahead->markerFields().poiArea);
            prefetch(&ahead->markerFields().markerPosition);
        }
        fileEntry(static_cast<std::uint32_t>(entry));
    }
}

void OverlapEngine::sortViews() {
    // Numbers ascending, then every NaN; ties in their present order. `<` alone is no strict
    // weak order once a NaN is among the areas, which the sort requires.
    struct Key {
        double area;
        bool nan;
        std::uint32_t at;
    };
    std::vector<Key> keys;
    keys.reserve(views_.size());
    for (std::uint32_t at = 0; at < views_.size(); ++at) {
        const Slot& slot = slots_[entryOfView_[at]];
        const double area = (slot.flags & kFacts) ? slot.area : views_[at]->markerFields().poiArea;
        keys.push_back({area, std::isnan(area), at});
    }
    const auto before = [](const Key& a, const Key& b) {
        if (a.nan != b.nan) return b.nan;
        if (!a.nan && a.area != b.area) return a.area < b.area;
        return a.at < b.at;
    };
    if (std::is_sorted(keys.begin(), keys.end(), before)) return;
    std::sort(keys.begin(), keys.end(), before);
    std::vector<std::shared_ptr<ViewState>> views;
    std::vector<std::uint32_t> entries;
    views.reserve(keys.size());
    entries.reserve(keys.size());
    for (const Key& key : keys) {
        views.push_back(std::move(views_[key.at]));
        entries.push_back(entryOfView_[key.at]);
    }
    views_ = std::move(views);
    entryOfView_ = std::move(entries);
}

void OverlapEngine::run() {
    if (rawValue(policy_) == 0) return;
    sortViews();
    platform::requireMainThread("OverlapEngine.visit");
    finishVisit();
    for (std::size_t at = 0; at < views_.size(); ++at) {
        if (!beginVisitAt(at)) continue;
        unsigned work = 0;
        continueVisit(std::nullopt, work);
        endVisit();
    }
    applyHides();
}

std::optional<platform::Rect> OverlapEngine::rectOf(std::uint32_t entry) {
    Slot& slot = slots_[entry];
    const ViewState& view = *slot.view;
    const MarkerState state = view.markerState();
    if (state == MarkerState::UNDEFINED || state == MarkerState::INVISIBLE || !view.markerFields().markerPosition)
        return std::nullopt;
    if (!(slot.flags & kProjected)) {
        point_[entry] = projection_.pointForCoordinate(*view.markerFields().markerPosition);
        slot.flags |= kProjected;
    }
    return view.screenRectAt(point_[entry]);
}

std::optional<OverlapEngine::Box> OverlapEngine::boxOf(std::uint32_t entry) {
    const auto rect = rectOf(entry);
    if (!rect) return std::nullopt;
    // Whole screen points held as floats: rounded to a float first, then down.
    const auto corner = [](double v) { return floorToWhole(static_cast<float>(v)); };
    return Box{corner(rect->minX()), corner(rect->minY()), corner(rect->maxX()), corner(rect->maxY())};
}

const OverlapEngine::Slot& OverlapEngine::factsOf(std::uint32_t entry) {
    Slot& slot = slots_[entry];
    if (!(slot.flags & kFacts)) {
        const ViewState& view = *slot.view;
        slot.area = view.markerFields().poiArea;
        slot.longitude = longitudeOf(view);
        slot.forceRender = view.markerFields().forceRender;
        slot.flags |= kFacts;
    }
    return slot;
}

void OverlapEngine::fileEntry(std::uint32_t entry) {
    factsOf(entry);  // read while the view is at hand
    const auto box = boxOf(entry);
    Slot& slot = slots_[entry];
    slot.flags |= kMeasured;
    if (slot.filing && box) {
        const Box& held = slot.box;
        if (held.minX == box->minX && held.minY == box->minY && held.maxX == box->maxX && held.maxY == box->maxY)
            return;  // its corners stand where they are
    }
    // Its corners filed so far are passed over from now on.
    slot.filing = 0;
    if (!box) return;
    slot.box = *box;
    slot.filing = ++lastFiling_;
    if (!tree_->built()) return;  // the first filings wait for buildTree(), which lays them out at once
    const Box& b = *box;
    for (const auto& [x, y] : {std::pair{b.minX, b.minY}, {b.maxX, b.maxY}, {b.minX, b.maxY}, {b.maxX, b.minY}})
        tree_->insert({x, y, entry, slot.filing});
}

void OverlapEngine::buildTree() {
    if (!tree_->built()) tree_->build(slots_);
}

void OverlapEngine::visit(const std::shared_ptr<ViewState>& view) {
    platform::requireMainThread("OverlapEngine.visit");
    finishVisit();  // visits never interleave
    const std::uint32_t self = findId(view->id);
    if (self != kNone && beginVisit(view.get(), self)) {
        unsigned work = 0;
        continueVisit(std::nullopt, work);
        endVisit();
    }
    applyHides();
}

bool OverlapEngine::visitFor(std::chrono::steady_clock::duration budget) {
    platform::requireMainThread("OverlapEngine.visit");
    const auto deadline = std::chrono::steady_clock::now() + budget;
    // The clock is read every few pieces of work: a visit begun or a corner met.
    unsigned work = 0;
    const bool done = [&] {
        while (true) {
            if (visit_->active) {
                if (!continueVisit(deadline, work)) return false;
                endVisit();
            }
            if (nextView_ >= views_.size()) return true;
            beginVisitAt(nextView_++);
            if (++work % 16 == 0 && std::chrono::steady_clock::now() >= deadline)
                return nextView_ >= views_.size() && !visit_->active;
        }
    }();
    applyHides();
    return done;
}

void OverlapEngine::finishVisit() {
    if (!visit_->active) return;
    unsigned work = 0;
    continueVisit(std::nullopt, work);
    endVisit();
}

bool OverlapEngine::beginVisitAt(std::size_t at) {
    return beginVisit(views_[at].get(), slots_[entryOfView_[at]].holder);
}

bool OverlapEngine::beginVisit(const ViewState* view, std::uint32_t self) {
    buildTree();
    const Slot& slot = slots_[self];
    if (slot.flags & kVisited) return false;
    std::optional<Box> box;
    if ((slot.flags & (kMeasured | kSharedId)) == kMeasured) {
        // Its filing follows its box: filed at it, or not filed for want of one. A view that
        // shares its id may have been changed through the other's entry: it is measured anew.
        if (slot.filing) box = slot.box;
    } else {
        box = boxOf(self);
    }
    if (!box) return false;  // nothing to meet: not marked visited
    Visit& v = *visit_;
    v.active = true;
    v.view = view;
    v.self = self;
    // Its own entry's flags follow the view's state, unless the view is not (only) that entry's.
    v.readsState = view != slot.view || (slot.flags & kSharedId);
    tree_->query(*box, v.cursor);
    return true;
}

bool OverlapEngine::hidden(std::uint32_t entry) const {
    // A view has one entry unless its id is shared; its entry then knows whether the engine
    // hid it, and the view was visible when filed.
    const Slot& slot = slots_[entry];
    if (slot.flags & kSharedId) return slot.view->markerState() == MarkerState::INVISIBLE;
    return slot.flags & kHidden;
}

void OverlapEngine::setState(std::uint32_t entry, MarkerState state) {
    Slot& slot = slots_[entry];
    slot.view->setMarkerState(state);
    slot.flags |= kChanged;
    if (state == MarkerState::INVISIBLE) slot.flags |= kHidden;
}

void OverlapEngine::hide(std::uint32_t entry) {
    Slot& slot = slots_[entry];
    if (slot.flags & kSharedId) {
        setState(entry, MarkerState::INVISIBLE);
        return;
    }
    // Hiding reads no state: the setter can wait for the end of the step, where the views
    // hidden in it are set in the order they lie in memory rather than in the order met.
    slot.flags |= kChanged | kHidden;
    pendingHides_.push_back(slot.view);
}

void OverlapEngine::applyHides() {
    sortByAddress(pendingHides_, sortScratch_);
    for (ViewState* view : pendingHides_) view->setMarkerState(MarkerState::INVISIBLE);
    pendingHides_.clear();
}

bool OverlapEngine::continueVisit(const Deadline& deadline, unsigned& work) {
    Visit& v = *visit_;
    // A candidate filed with several corners in the box comes up once per corner. Once the
    // visiting marker is hidden every later candidate would be passed over: the visit ends.
    bool ended = v.readsState && v.view->markerState() == MarkerState::INVISIBLE;
    while (!ended) {
        if (deadline && ++work % 16 == 0 && std::chrono::steady_clock::now() >= *deadline) return false;
        const Corner* corner = tree_->next(v.cursor);
        if (!corner) break;
        const std::uint32_t candidate = corner->entry;
        const Slot& slot = slots_[candidate];
        if (slot.filing != corner->filing || candidate == v.self) continue;
        if ((slots_[slot.holder].flags & kVisited) || hidden(candidate)) continue;
        const auto [kept, demoted] = orderPair(v.self, candidate);
        resolve(kept, demoted);
        for (const std::uint32_t entry : {kept, demoted}) {
            if (slots_[entry].flags & kTouched) continue;
            slots_[entry].flags |= kTouched;
            touched_.push_back(entry);
        }
        ended = v.readsState ? v.view->markerState() == MarkerState::INVISIBLE : (slots_[v.self].flags & kHidden) != 0;
    }
    return true;
}

void OverlapEngine::endVisit() {
    Visit& v = *visit_;
    v.active = false;
    for (const std::uint32_t entry : touched_) {
        Slot& slot = slots_[entry];
        const std::uint8_t flags = slot.flags;
        slot.flags &= static_cast<std::uint8_t>(~(kTouched | kChanged));
        if (entry == v.self) continue;
        if (flags & kSharedId)
            fileEntry(entry);  // perhaps changed through another entry of its view
        else if (flags & kHidden)
            slot.filing = 0;  // an INVISIBLE view has no box and leaves the tree
        else if (flags & kChanged)
            fileEntry(entry);
        // Otherwise its state, and so its box, is the one it is filed with.
    }
    touched_.clear();
    // A visited marker is passed over as a candidate from now on: it need not be found again.
    slots_[v.self].filing = 0;
    slots_[v.self].flags |= kVisited;
}

std::uint32_t OverlapEngine::composedText(std::uint32_t entry) {
    Slot& slot = slots_[entry];
    if (!slot.text) {
        texts_.push_back(composed(slot.view->markerFields().infoWindowText));
        slot.text = static_cast<std::uint32_t>(texts_.size());
    }
    return slot.text - 1;
}

std::pair<std::uint32_t, std::uint32_t> OverlapEngine::orderPair(std::uint32_t visiting, std::uint32_t candidate) {
    const Slot& e = factsOf(visiting);
    const Slot& c = factsOf(candidate);
    const std::pair visitorKept{visiting, candidate};
    const std::pair candidateKept{candidate, visiting};
    if (e.forceRender) return visitorKept;
    if (c.forceRender) return candidateKept;
    if (e.area != c.area) return e.area < c.area ? visitorKept : candidateKept;
    // Both made before either is read: making one may move the others.
    const std::uint32_t eIndex = composedText(visiting), cIndex = composedText(candidate);
    const std::string& eText = texts_[eIndex];
    const std::string& cText = texts_[cIndex];
    if (eText != cText) return eText < cText ? visitorKept : candidateKept;
    return e.longitude > c.longitude ? visitorKept : candidateKept;
}

void OverlapEngine::resolve(std::uint32_t kept, std::uint32_t demoted) {
    switch (rawValue(policy_)) {
        case 1:
            resolveGivingUp(kept, demoted, true);  // the demoted marker gives up its label first
            break;
        case 2:
            resolveGivingUp(kept, demoted, false);  // its icon first
            break;
        case 3:
            if (!factsOf(demoted).forceRender) hide(demoted);
            break;
        default:
            break;  // an unknown policy changes nothing
    }
}

void OverlapEngine::resolveGivingUp(std::uint32_t keptEntry, std::uint32_t demotedEntry, bool labelFirst) {
    const ViewState& kept = *slots_[keptEntry].view;
    const ViewState& demoted = *slots_[demotedEntry].view;
    const bool keptForced = factsOf(keptEntry).forceRender, demotedForced = factsOf(demotedEntry).forceRender;
    // The part given up first, the one left, and the states showing only one of them.
    const auto showsFirst = labelFirst ? showsLabel : showsIcon;
    const auto showsOther = labelFirst ? showsIcon : showsLabel;
    const MarkerState firstOnly = labelFirst ? MarkerState::VISIBLE_LABEL : MarkerState::VISIBLE_ICON;
    const MarkerState otherOnly = labelFirst ? MarkerState::VISIBLE_ICON : MarkerState::VISIBLE_LABEL;
    const auto rectOr = [this](std::uint32_t entry, double fallback) {
        return rectOf(entry).value_or(platform::Rect{{fallback, fallback}, {1, 1}});
    };

    const platform::Rect rK = rectOr(keptEntry, -1000);
    const bool keptShowedFirst = showsFirst(kept.markerState());
    const bool keptShowsOther = showsOther(kept.markerState());
    if (showsFirst(demoted.markerState()) && !demotedForced) {
        if (demoted.markerState() == firstOnly || !keptShowsOther) {
            setState(demotedEntry, MarkerState::INVISIBLE);
            return;
        }
        setState(demotedEntry, otherOnly);
    }
    const platform::Rect rD = rectOr(demotedEntry, -2000);
    if (!intersects(rK, rD)) return;
    if (keptShowedFirst && !keptForced) setState(keptEntry, otherOnly);
    if (intersects(rectOr(keptEntry, -1000), rD) && !demotedForced) setState(demotedEntry, MarkerState::INVISIBLE);
}

}  // namespace hvgm
