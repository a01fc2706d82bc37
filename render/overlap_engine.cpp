#include "render/overlap_engine.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>

#include <utf8proc.h>

#include "platform/dispatch/main_queue.hpp"
#include "render/corner_tree.hpp"
#include "render/radix_sort.hpp"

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

}  // namespace

// What the engine keeps of one view, by entry (one per view, in construction order): what a
// visit reads of a candidate, in one cache line.
struct alignas(64) OverlapEngine::Slot {
    ViewState* view = nullptr;  // views_ keeps it alive
    // The filing its corners carry while it is filed; 0 when it is not.
    std::uint32_t filing = 0;
    // The entry whose view is the last with the same id: whose visit counts for the id.
    std::uint32_t holder = 0;
    std::uint32_t text = 0;  // 1 + index into texts_, 0 until compared
    std::uint8_t flags = 0;
    // What decides a pair, read once.
    bool forceRender = false;
    double area = 0;
    double longitude = 0;
    Box box{};  // the box it was last measured at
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
    if (policy_ == hv::HVCollisionHandling::off) return;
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
    tree_->insert(*box, entry, slot.filing);
}

void OverlapEngine::buildTree() {
    if (tree_->built()) return;
    tree_->reserve(slots_.size());
    for (std::uint32_t e = 0; e < slots_.size(); ++e)
        if (slots_[e].filing) tree_->addToPack(slots_[e].box, e, slots_[e].filing);
    tree_->build();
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
        const CornerTree::Corner* corner = tree_->next(v.cursor);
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
    switch (policy_) {
        case hv::HVCollisionHandling::removeLabelFirst:
            resolveGivingUp(kept, demoted, true);
            break;
        case hv::HVCollisionHandling::removeIconFirst:
            resolveGivingUp(kept, demoted, false);
            break;
        case hv::HVCollisionHandling::hide:
            if (!factsOf(demoted).forceRender) hide(demoted);
            break;
        case hv::HVCollisionHandling::off:
        default:
            break;  // off, and any other raw value, changes nothing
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
