#include "render/overlap_engine.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <numeric>
#include <string_view>
#include <tuple>
#include <utility>

#include <utf8proc.h>

#include "platform/dispatch/main_queue.hpp"

namespace hvgm {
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
    return view.markerPosition ? view.markerPosition->longitude : -std::numeric_limits<double>::infinity();
}

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Entry flags.
constexpr std::uint8_t kMeasured = 1;   // filed at least once: its filing follows its box since
constexpr std::uint8_t kProjected = 2;  // point_ holds the projected position
constexpr std::uint8_t kFacts = 4;      // facts_ read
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

// Sorts pointers by address: a radix sort over the bits in which they differ, in linear time.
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
    std::uintptr_t differ = 0;
    for (T* item : items) differ |= reinterpret_cast<std::uintptr_t>(item) - base;
    const int first = std::countr_zero(differ), end = std::bit_width(reinterpret_cast<std::uintptr_t>(*high) - base);
    constexpr int kDigit = 11;
    scratch.resize(items.size());
    for (int shift = first; shift < end; shift += kDigit) {
        std::array<std::uint32_t, (1u << kDigit) + 1> start{};
        const auto digit = [&](T* item) {
            return ((reinterpret_cast<std::uintptr_t>(item) - base) >> shift) & ((1u << kDigit) - 1);
        };
        for (T* item : items) ++start[digit(item) + 1];
        std::partial_sum(start.begin(), start.end(), start.begin());
        for (T* item : items) scratch[start[digit(item)]++] = item;
        items.swap(scratch);
    }
}

}  // namespace

// One filed corner: its point, its entry and the filing it belongs to.
struct Corner {
    float x, y;
    std::uint32_t entry;
    std::uint32_t filing;
};

// Corners by cell of a uniform grid over the first filings' extent. The first filings are laid
// out cell by cell in one array; later ones are chained per cell after them. Points outside the
// extent (later filings, infinities) go to the nearest border cell and NaN to the first, so
// every query still meets every corner inside its box, and only those.
class OverlapEngine::Grid {
  public:
    bool built() const { return built_; }

    // Lays out the corners of every filed entry, in entry order.
    void build(const std::vector<Box>& boxes, const std::vector<std::uint32_t>& filings) {
        std::size_t filed = 0;
        float minX = std::numeric_limits<float>::infinity(), minY = minX;
        float maxX = -minX, maxY = -minX;
        std::vector<float> sides;
        sides.reserve(boxes.size());
        for (std::size_t e = 0; e < boxes.size(); ++e) {
            if (!filings[e]) continue;
            ++filed;
            const Box& b = boxes[e];
            for (const float x : {b.minX, b.maxX}) {
                if (!std::isfinite(x)) continue;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
            for (const float y : {b.minY, b.maxY}) {
                if (!std::isfinite(y)) continue;
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
            const float side = std::max(b.maxX - b.minX, b.maxY - b.minY);
            if (std::isfinite(side)) sides.push_back(side);
        }
        if (!(minX <= maxX)) minX = maxX = 0;
        if (!(minY <= maxY)) minY = maxY = 0;
        // Cells of a typical marker's size: a box then spans a few cells and a cell holds the
        // corners of a few markers. The median ignores a few huge or empty ones.
        double side = 1;
        if (!sides.empty()) {
            const auto middle = sides.begin() + static_cast<std::ptrdiff_t>(sides.size() / 2);
            std::nth_element(sides.begin(), middle, sides.end());
            side = std::max(1.0, static_cast<double>(*middle));
        }
        // Far more cells than corners would only be walked through empty: widen the cells.
        const double spanX = static_cast<double>(maxX) - minX, spanY = static_cast<double>(maxY) - minY;
        const double most = std::max<double>(64, 2.0 * 4.0 * static_cast<double>(filed));
        while ((std::floor(spanX / side) + 1) * (std::floor(spanY / side) + 1) > most) side *= 1.5;
        originX_ = minX;
        originY_ = minY;
        inverse_ = 1.0 / side;
        columns_ = static_cast<std::uint32_t>(std::floor(spanX / side)) + 1;
        rows_ = static_cast<std::uint32_t>(std::floor(spanY / side)) + 1;
        const std::size_t cells = static_cast<std::size_t>(columns_) * rows_;

        // Counting sort by cell, stable: each cell keeps the corners in entry order.
        std::vector<Corner> unsorted;
        std::vector<std::uint32_t> cellOfCorner;
        unsorted.reserve(4 * filed);
        cellOfCorner.reserve(4 * filed);
        start_.assign(cells + 1, 0);
        for (std::uint32_t e = 0; e < boxes.size(); ++e) {
            if (!filings[e]) continue;
            const Box& b = boxes[e];
            const std::uint32_t left = columnOf(b.minX), right = columnOf(b.maxX);
            const std::uint32_t top = rowOf(b.minY) * columns_, bottom = rowOf(b.maxY) * columns_;
            for (const auto& [x, y, cell] : {std::tuple{b.minX, b.minY, top + left},
                                             {b.maxX, b.maxY, bottom + right},
                                             {b.minX, b.maxY, bottom + left},
                                             {b.maxX, b.minY, top + right}}) {
                unsorted.push_back({x, y, e, filings[e]});
                cellOfCorner.push_back(cell);
                ++start_[cell + 1];
            }
        }
        std::partial_sum(start_.begin(), start_.end(), start_.begin());
        corners_.resize(unsorted.size());
        for (std::size_t i = 0; i < unsorted.size(); ++i) corners_[start_[cellOfCorner[i]]++] = unsorted[i];
        for (std::size_t cell = cells; cell > 0; --cell) start_[cell] = start_[cell - 1];
        start_[0] = 0;
        chainHead_.assign(cells, kNone);
        chainTail_.assign(cells, kNone);
        chained_.clear();
        built_ = true;
    }

    void insert(const Corner& corner) {
        const std::uint32_t cell = cellOf(corner.x, corner.y);
        const auto node = static_cast<std::uint32_t>(chained_.size());
        chained_.push_back({corner, kNone});
        if (chainTail_[cell] == kNone)
            chainHead_[cell] = node;
        else
            chained_[chainTail_[cell]].next = node;
        chainTail_[cell] = node;
    }

    // Where a query stands: its box, its range of cells and its place in the current cell.
    // Holds indices only, so corners chained meanwhile cannot invalidate it.
    struct Cursor {
        Box box{};
        std::uint32_t firstColumn = 0, lastColumn = 0, lastRow = 0;
        std::uint32_t column = 0, row = 0;
        std::uint32_t at = 0, end = 0;  // in corners_
        std::uint32_t node = kNone;     // in chained_, after corners_
        bool done = true;
    };

    Cursor query(const Box& box) const {
        Cursor c;
        c.box = box;
        c.firstColumn = c.column = columnOf(box.minX);
        c.lastColumn = columnOf(box.maxX);
        c.row = rowOf(box.minY);
        c.lastRow = rowOf(box.maxY);
        c.done = c.firstColumn > c.lastColumn || c.row > c.lastRow;
        if (!c.done) enter(c);
        return c;
    }

    // The next corner inside the cursor's box, or null when there is none left.
    const Corner* next(Cursor& c) const {
        const auto inside = [&box = c.box](const Corner& k) {
            return k.x >= box.minX && k.x <= box.maxX && k.y >= box.minY && k.y <= box.maxY;
        };
        while (!c.done) {
            while (c.at < c.end) {
                const Corner& corner = corners_[c.at++];
                if (inside(corner)) return &corner;
            }
            while (c.node != kNone) {
                const Chained& chained = chained_[c.node];
                c.node = chained.next;
                if (inside(chained.corner)) return &chained.corner;
            }
            if (c.column < c.lastColumn) {
                ++c.column;
            } else if (c.row < c.lastRow) {
                c.column = c.firstColumn;
                ++c.row;
            } else {
                c.done = true;
                break;
            }
            enter(c);
        }
        return nullptr;
    }

  private:
    struct Chained {
        Corner corner;
        std::uint32_t next;
    };

    // Monotone in the coordinate, so a box's cell range holds the cell of every point in it.
    static std::uint32_t clampedIndex(double at, std::uint32_t count) {
        if (!(at >= 0)) return 0;  // NaN too
        if (at >= count) return count - 1;
        return static_cast<std::uint32_t>(at);
    }
    std::uint32_t columnOf(float x) const { return clampedIndex((x - originX_) * inverse_, columns_); }
    std::uint32_t rowOf(float y) const { return clampedIndex((y - originY_) * inverse_, rows_); }
    std::uint32_t cellOf(float x, float y) const { return rowOf(y) * columns_ + columnOf(x); }

    void enter(Cursor& c) const {
        const std::size_t cell = static_cast<std::size_t>(c.row) * columns_ + c.column;
        c.at = start_[cell];
        c.end = start_[cell + 1];
        c.node = chainHead_[cell];
    }

    bool built_ = false;
    double originX_ = 0, originY_ = 0, inverse_ = 1;
    std::uint32_t columns_ = 1, rows_ = 1;
    std::vector<std::uint32_t> start_;  // by cell, and the end
    std::vector<Corner> corners_;
    std::vector<std::uint32_t> chainHead_, chainTail_;
    std::vector<Chained> chained_;
};

// A visit under way: its view, its entry, and where it stands among the corners the grid held
// when it began. The grid is not changed while a visit is under way; what the visit changed is
// filed again when it ends.
struct OverlapEngine::Visit {
    bool active = false;
    const ViewState* view = nullptr;
    std::uint32_t self = 0;
    bool readsState = false;  // whether the visit reads its view's state to learn it was hidden
    Grid::Cursor cursor;
};

OverlapEngine::OverlapEngine(std::vector<std::shared_ptr<ViewState>> views, const gms::Projection& projection,
                             hv::HVCollisionHandling policy, DeferFiling)
    : views_(std::move(views)),
      projection_(projection),
      policy_(policy),
      grid_(std::make_unique<Grid>()),
      visit_(std::make_unique<Visit>()) {
    const std::size_t n = views_.size();
    viewOf_.reserve(n);
    for (const auto& view : views_) viewOf_.push_back(view.get());
    holder_.resize(n);
    std::iota(holder_.begin(), holder_.end(), 0u);
    entryOfView_ = holder_;
    flags_.assign(n, 0);
    filing_.assign(n, 0);
    box_.resize(n);
    point_.resize(n);
    facts_.resize(n);
    textOf_.assign(n, 0);
    indexIds();
}

OverlapEngine::OverlapEngine(std::vector<std::shared_ptr<ViewState>> views, const gms::Projection& projection,
                             hv::HVCollisionHandling policy)
    : OverlapEngine(std::move(views), projection, policy, DeferFiling{}) {
    platform::requireMainThread("OverlapEngine.init");
    file(0, viewOf_.size());
    buildTree();
}

OverlapEngine::~OverlapEngine() = default;

void OverlapEngine::indexIds() {
    const std::size_t n = viewOf_.size();
    idSlots_.assign(std::bit_ceil(std::max<std::size_t>(8, 2 * n)), 0);
    idHash_.resize(n);
    const std::size_t mask = idSlots_.size() - 1;
    bool shared = false;
    for (std::uint32_t e = 0; e < n; ++e) {
        if (e + kLookAhead < n) __builtin_prefetch(&viewOf_[e + kLookAhead]->id);
        const std::string& id = viewOf_[e]->id;
        const std::size_t hash = std::hash<std::string_view>{}(id);
        idHash_[e] = hash;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t held = idSlots_[slot];
            if (!held) {
                idSlots_[slot] = e + 1;
                break;
            }
            if (idHash_[held - 1] == hash && viewOf_[held - 1]->id == id) {  // a later view with the id wins
                flags_[held - 1] |= kSharedId;
                flags_[e] |= kSharedId;
                idSlots_[slot] = e + 1;
                shared = true;
                break;
            }
        }
    }
    if (!shared) return;
    for (std::uint32_t e = 0; e < n; ++e)
        if (flags_[e] & kSharedId) holder_[e] = findId(viewOf_[e]->id);
}

std::uint32_t OverlapEngine::findId(const std::string& id) const {
    const std::size_t hash = std::hash<std::string_view>{}(id);
    const std::size_t mask = idSlots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t held = idSlots_[slot];
        if (!held) return kNone;
        if (idHash_[held - 1] == hash && viewOf_[held - 1]->id == id) return held - 1;
    }
}

void OverlapEngine::file(std::size_t first, std::size_t last) {
    platform::requireMainThread("OverlapEngine.file");
    last = std::min(last, viewOf_.size());
    for (std::size_t entry = first; entry < last; ++entry) {
        // The views lie apart in memory: ask for the next ones' fields while this one is filed.
        if (entry + kLookAhead < last) {
            const ViewState* ahead = viewOf_[entry + kLookAhead];
            __builtin_prefetch(&ahead->poiArea);
            __builtin_prefetch(&ahead->markerPosition);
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
        const std::uint32_t entry = entryOfView_[at];
        const double area = (flags_[entry] & kFacts) ? facts_[entry].area : views_[at]->poiArea;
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
        if (!beginVisit(views_[at].get(), holder_[entryOfView_[at]])) continue;
        unsigned work = 0;
        continueVisit(std::nullopt, work);
        endVisit();
    }
    applyHides();
}

std::optional<platform::Rect> OverlapEngine::rectOf(std::uint32_t entry) {
    const ViewState& view = *viewOf_[entry];
    const MarkerState state = view.markerState();
    if (state == MarkerState::UNDEFINED || state == MarkerState::INVISIBLE || !view.markerPosition) return std::nullopt;
    if (!(flags_[entry] & kProjected)) {
        point_[entry] = projection_.pointForCoordinate(*view.markerPosition);
        flags_[entry] |= kProjected;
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

const OverlapEngine::Facts& OverlapEngine::factsOf(std::uint32_t entry) {
    if (!(flags_[entry] & kFacts)) {
        const ViewState& view = *viewOf_[entry];
        facts_[entry] = {view.poiArea, longitudeOf(view), view.forceRender};
        flags_[entry] |= kFacts;
    }
    return facts_[entry];
}

void OverlapEngine::fileEntry(std::uint32_t entry) {
    factsOf(entry);  // read while the view is at hand
    const auto box = boxOf(entry);
    flags_[entry] |= kMeasured;
    if (filing_[entry] && box) {
        const Box& held = box_[entry];
        if (held.minX == box->minX && held.minY == box->minY && held.maxX == box->maxX && held.maxY == box->maxY)
            return;  // its corners stand where they are
    }
    // Its corners filed so far are passed over from now on.
    filing_[entry] = 0;
    if (!box) return;
    box_[entry] = *box;
    filing_[entry] = ++lastFiling_;
    if (!grid_->built()) return;  // the first filings wait for buildTree(), which lays them out at once
    const Box& b = *box;
    for (const auto& [x, y] : {std::pair{b.minX, b.minY}, {b.maxX, b.maxY}, {b.minX, b.maxY}, {b.maxX, b.minY}})
        grid_->insert({x, y, entry, filing_[entry]});
}

void OverlapEngine::buildTree() {
    if (!grid_->built()) grid_->build(box_, filing_);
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
            const std::size_t at = nextView_++;
            beginVisit(views_[at].get(), holder_[entryOfView_[at]]);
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

bool OverlapEngine::beginVisit(const ViewState* view, std::uint32_t self) {
    buildTree();
    if (flags_[self] & kVisited) return false;
    std::optional<Box> box;
    if ((flags_[self] & (kMeasured | kSharedId)) == kMeasured) {
        // Its filing follows its box: filed at it, or not filed for want of one. A view that
        // shares its id may have been changed through the other's entry: it is measured anew.
        if (filing_[self]) box = box_[self];
    } else {
        box = boxOf(self);
    }
    if (!box) return false;  // nothing to meet: not marked visited
    Visit& v = *visit_;
    v.active = true;
    v.view = view;
    v.self = self;
    // Its own entry's flags follow the view's state, unless the view is not (only) that entry's.
    v.readsState = view != viewOf_[self] || (flags_[self] & kSharedId);
    v.cursor = grid_->query(*box);
    return true;
}

bool OverlapEngine::hidden(std::uint32_t entry) const {
    // A view has one entry unless its id is shared; its entry then knows whether the engine
    // hid it, and the view was visible when filed.
    if (flags_[entry] & kSharedId) return viewOf_[entry]->markerState() == MarkerState::INVISIBLE;
    return flags_[entry] & kHidden;
}

void OverlapEngine::setState(std::uint32_t entry, MarkerState state) {
    viewOf_[entry]->setMarkerState(state);
    flags_[entry] |= kChanged;
    if (state == MarkerState::INVISIBLE) flags_[entry] |= kHidden;
}

void OverlapEngine::hide(std::uint32_t entry) {
    if (flags_[entry] & kSharedId) {
        setState(entry, MarkerState::INVISIBLE);
        return;
    }
    // Hiding reads no state: the setter can wait for the end of the step, where the views
    // hidden in it are set in the order they lie in memory rather than in the order met.
    flags_[entry] |= kChanged | kHidden;
    pendingHides_.push_back(viewOf_[entry]);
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
        const Corner* corner = grid_->next(v.cursor);
        if (!corner) break;
        const std::uint32_t candidate = corner->entry;
        if (filing_[candidate] != corner->filing || candidate == v.self) continue;
        if ((flags_[holder_[candidate]] & kVisited) || hidden(candidate)) continue;
        const auto [kept, demoted] = orderPair(v.self, candidate);
        resolve(kept, demoted);
        for (const std::uint32_t entry : {kept, demoted}) {
            if (flags_[entry] & kTouched) continue;
            flags_[entry] |= kTouched;
            touched_.push_back(entry);
        }
        ended = v.readsState ? v.view->markerState() == MarkerState::INVISIBLE : (flags_[v.self] & kHidden) != 0;
    }
    return true;
}

void OverlapEngine::endVisit() {
    Visit& v = *visit_;
    v.active = false;
    for (const std::uint32_t entry : touched_) {
        const std::uint8_t flags = flags_[entry];
        flags_[entry] &= static_cast<std::uint8_t>(~(kTouched | kChanged));
        if (entry == v.self) continue;
        if (flags & kSharedId)
            fileEntry(entry);  // perhaps changed through another entry of its view
        else if (flags & kHidden)
            filing_[entry] = 0;  // an INVISIBLE view has no box and leaves the grid
        else if (flags & kChanged)
            fileEntry(entry);
        // Otherwise its state, and so its box, is the one it is filed with.
    }
    touched_.clear();
    // A visited marker is passed over as a candidate from now on: it need not be found again.
    filing_[v.self] = 0;
    flags_[v.self] |= kVisited;
}

std::uint32_t OverlapEngine::composedText(std::uint32_t entry) {
    if (!textOf_[entry]) {
        texts_.push_back(composed(viewOf_[entry]->infoWindowText));
        textOf_[entry] = static_cast<std::uint32_t>(texts_.size());
    }
    return textOf_[entry] - 1;
}

std::pair<std::uint32_t, std::uint32_t> OverlapEngine::orderPair(std::uint32_t visiting, std::uint32_t candidate) {
    const Facts& e = factsOf(visiting);
    const Facts& c = factsOf(candidate);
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
    const ViewState& kept = *viewOf_[keptEntry];
    const ViewState& demoted = *viewOf_[demotedEntry];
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
