#include "render/overlap_engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include <utf8proc.h>
#include <boost/geometry.hpp>

#include "platform/dispatch/main_queue.hpp"

namespace hvgm {
namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using TreePoint = bg::model::point<float, 2, bg::cs::cartesian>;
using TreeBox = bg::model::box<TreePoint>;

bool showsLabel(MarkerState s) { return s == MarkerState::VISIBLE_LABEL || s == MarkerState::VISIBLE_ICON_LABEL; }
bool showsIcon(MarkerState s) { return s == MarkerState::VISIBLE_ICON || s == MarkerState::VISIBLE_ICON_LABEL; }

// Rectangles that only touch along an edge or at a corner do not overlap.
bool intersects(const platform::Rect& a, const platform::Rect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

platform::Rect rectOr(const ViewState& view, const gms::Projection& projection, double fallback) {
    return view.screenRect(projection).value_or(platform::Rect{{fallback, fallback}, {1, 1}});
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

}  // namespace

// A filed corner's entry and the entry's filing, which tells a current corner from one the
// entry has left (see Entry::filing).
struct OverlapEngine::Filing {
    std::uint32_t entry;
    std::uint32_t filing;
};

struct OverlapEngine::Entry {
    std::weak_ptr<ViewState> viewState;
    std::string id;
    // The box its current corners were filed with; none when it is not in the tree.
    std::optional<Box> filed;
    // Counts the entry's filings. Corners are never taken out of the tree: leaving it (hidden,
    // visited, or filed again at another box) only moves this on, and a corner of an earlier
    // filing is passed over when a query meets it. Taking points out of an R-tree full of equal
    // points costs a search through every node that holds one, which crowds make quadratic.
    std::uint32_t filing = 0;
    // The entry that holds this id in `entryById_` (the id's last view): whose visit counts.
    std::size_t holder = 0;
    // The info-window text in canonical composition, made at its first comparison.
    std::optional<std::string> composed;
};

struct OverlapEngine::Tree {
    using TreeValue = std::pair<TreePoint, Filing>;
    using RTree = bgi::rtree<TreeValue, bgi::rstar<4>>;
    RTree rtree;
    // Until built, filed entries wait here to be packed into the tree in one go.
    bool built = false;
    std::vector<std::size_t> pending;
};

// A visit under way: its view, and where it stands among the candidates the tree gave when it
// began. The tree is not changed while a visit is under way, which keeps the query valid
// across main-thread steps; what the visit changed is filed again when it ends.
struct OverlapEngine::Visit {
    std::shared_ptr<ViewState> view;
    std::size_t self = 0;
    Tree::RTree::const_query_iterator next;
    Tree::RTree::const_query_iterator end;
    std::vector<std::size_t> touched;
};

OverlapEngine::OverlapEngine(std::vector<std::shared_ptr<ViewState>> views, const gms::Projection& projection,
                             hv::HVCollisionHandling policy, DeferFiling)
    : views_(std::move(views)), projection_(projection), policy_(policy), tree_(std::make_unique<Tree>()) {
    entries_.reserve(views_.size());
    entryById_.reserve(views_.size());
    for (const auto& view : views_) {
        entries_.push_back({view, view->id, std::nullopt, 0, 0, std::nullopt});
        entryById_.insert_or_assign(view->id, entries_.size() - 1);  // a later view with the same id wins
    }
    for (auto& entry : entries_) entry.holder = entryById_.at(entry.id);
    visitedEntry_.assign(entries_.size(), 0);
    touchedEntry_.assign(entries_.size(), 0);
}

OverlapEngine::OverlapEngine(std::vector<std::shared_ptr<ViewState>> views, const gms::Projection& projection,
                             hv::HVCollisionHandling policy)
    : OverlapEngine(std::move(views), projection, policy, DeferFiling{}) {
    platform::requireMainThread("OverlapEngine.init");
    file(0, entries_.size());
    buildTree();
}

OverlapEngine::~OverlapEngine() = default;

void OverlapEngine::file(std::size_t first, std::size_t last) {
    platform::requireMainThread("OverlapEngine.file");
    for (std::size_t entry = first; entry < std::min(last, entries_.size()); ++entry) insertEntry(entry);
}

void OverlapEngine::sortViews() {
    // Numbers ascending, then every NaN in model order: `<` alone is no strict weak order
    // once a NaN is among the areas, which the sort requires.
    std::stable_sort(views_.begin(), views_.end(), [](const auto& a, const auto& b) {
        const bool aNaN = std::isnan(a->poiArea), bNaN = std::isnan(b->poiArea);
        if (aNaN || bNaN) return !aNaN && bNaN;
        return a->poiArea < b->poiArea;
    });
}

void OverlapEngine::run() {
    if (rawValue(policy_) == 0) return;
    sortViews();
    for (const auto& view : views_) visit(view);
}

std::optional<OverlapEngine::Box> OverlapEngine::boxOf(const Entry& entry) const {
    const auto view = entry.viewState.lock();
    if (!view) return std::nullopt;
    const auto rect = view->screenRect(projection_);
    if (!rect) return std::nullopt;
    // Whole screen points held as floats: rounded to a float first, then down.
    const auto corner = [](double v) { return std::floor(static_cast<float>(v)); };
    return std::pair{std::array{corner(rect->minX()), corner(rect->minY())},
                     std::array{corner(rect->maxX()), corner(rect->maxY())}};
}

void OverlapEngine::insertEntry(std::size_t entry) {
    auto& e = entries_[entry];
    ++e.filing;
    e.filed = boxOf(e);
    if (!e.filed) return;
    const auto [min, max] = *e.filed;
    const Filing filing{static_cast<std::uint32_t>(entry), e.filing};
    if (!tree_->built) {  // the first filings wait for buildTree(), which packs them at once
        tree_->pending.push_back(entry);
        return;
    }
    for (const TreePoint& p :
         {TreePoint(min[0], min[1]), TreePoint(max[0], max[1]), TreePoint(min[0], max[1]), TreePoint(max[0], min[1])})
        tree_->rtree.insert({p, filing});
}

void OverlapEngine::removeEntry(std::size_t entry) {
    auto& e = entries_[entry];
    if (!e.filed) return;
    e.filed.reset();
    ++e.filing;
}

bool OverlapEngine::isCurrent(const Filing& filing) const {
    const auto& e = entries_[filing.entry];
    return e.filed && e.filing == filing.filing;
}

void OverlapEngine::buildTree() {
    if (tree_->built) return;
    std::vector<Tree::TreeValue> points;
    points.reserve(tree_->pending.size() * 4);
    for (const std::size_t entry : tree_->pending) {
        const auto& e = entries_[entry];
        if (!e.filed) continue;
        const auto [min, max] = *e.filed;
        const Filing filing{static_cast<std::uint32_t>(entry), e.filing};
        for (const TreePoint& p : {TreePoint(min[0], min[1]), TreePoint(max[0], max[1]), TreePoint(min[0], max[1]),
                                   TreePoint(max[0], min[1])})
            points.push_back({p, filing});
    }
    tree_->pending = {};
    tree_->rtree = Tree::RTree(points.begin(), points.end());
    tree_->built = true;
}

void OverlapEngine::visit(const std::shared_ptr<ViewState>& view) {
    platform::requireMainThread("OverlapEngine.visit");
    if (current_) {  // finish the one under way first: visits never interleave
        continueVisit(std::nullopt);
        endVisit();
    }
    if (!beginVisit(view)) return;
    continueVisit(std::nullopt);
    endVisit();
}

bool OverlapEngine::visitFor(std::chrono::steady_clock::duration budget) {
    platform::requireMainThread("OverlapEngine.visit");
    const auto deadline = std::chrono::steady_clock::now() + budget;
    while (true) {
        if (current_) {
            if (!continueVisit(deadline)) return false;
            endVisit();
        }
        if (nextView_ >= views_.size()) return true;
        beginVisit(views_[nextView_++]);
        if (std::chrono::steady_clock::now() >= deadline) return nextView_ >= views_.size() && !current_;
    }
}

bool OverlapEngine::beginVisit(const std::shared_ptr<ViewState>& view) {
    buildTree();
    const auto found = entryById_.find(view->id);
    if (found == entryById_.end() || visitedEntry_[found->second]) return false;
    const std::size_t self = found->second;
    const auto box = boxOf(entries_[self]);
    if (!box) return false;  // nothing to meet: not marked visited
    const TreeBox query(TreePoint(box->first[0], box->first[1]), TreePoint(box->second[0], box->second[1]));
    current_ = std::make_unique<Visit>();
    current_->view = view;
    current_->self = self;
    current_->next = tree_->rtree.qbegin(bgi::intersects(query));
    current_->end = tree_->rtree.qend();
    return true;
}

bool OverlapEngine::continueVisit(std::optional<std::chrono::steady_clock::time_point> deadline) {
    Visit& v = *current_;
    // A candidate filed with several corners in the box comes up once per corner. Once the
    // visiting marker is hidden every later candidate would be passed over: the visit ends.
    for (std::size_t met = 0; v.next != v.end; ++v.next) {
        if (v.view->markerState() == MarkerState::INVISIBLE) {
            v.next = v.end;
            break;
        }
        // The clock is read every few corners met, passed over or not, and only between pairs.
        if (deadline && (++met % 16) == 0 && std::chrono::steady_clock::now() >= *deadline) return false;
        if (!isCurrent(v.next->second)) continue;
        const std::size_t candidate = v.next->second.entry;
        if (candidate == v.self || visitedEntry_[entries_[candidate].holder]) continue;
        const auto other = entries_[candidate].viewState.lock();
        if (!other || other->markerState() == MarkerState::INVISIBLE) continue;
        const auto [kept, demoted] = orderPair(v.self, candidate);
        resolve(kept, demoted);
        for (const std::size_t entry : {kept, demoted})
            if (!std::exchange(touchedEntry_[entry], 1)) v.touched.push_back(entry);
    }
    return true;
}

void OverlapEngine::endVisit() {
    const auto v = std::move(current_);
    v->next = v->end;  // the query lets go of the tree before it changes
    for (const std::size_t entry : v->touched) {
        touchedEntry_[entry] = 0;
        if (entry == v->self) continue;
        removeEntry(entry);
        insertEntry(entry);  // an INVISIBLE view has no rectangle and stays out
    }
    // A visited marker is passed over as a candidate from now on: it need not be found again.
    removeEntry(v->self);
    visitedEntry_[v->self] = 1;
}

const std::string& OverlapEngine::composedText(std::size_t entry) {
    auto& e = entries_[entry];
    if (!e.composed) {
        const auto view = e.viewState.lock();
        e.composed = composed(view ? view->infoWindowText : std::nullopt);
    }
    return *e.composed;
}

std::pair<std::size_t, std::size_t> OverlapEngine::orderPair(std::size_t visiting, std::size_t candidate) {
    const auto e = entries_[visiting].viewState.lock();
    const auto c = entries_[candidate].viewState.lock();
    const std::pair visitorKept{visiting, candidate};
    const std::pair candidateKept{candidate, visiting};
    if (e->forceRender) return visitorKept;
    if (c->forceRender) return candidateKept;
    if (e->poiArea != c->poiArea) return e->poiArea < c->poiArea ? visitorKept : candidateKept;
    const std::string& eText = composedText(visiting);
    const std::string& cText = composedText(candidate);
    if (eText != cText) return eText < cText ? visitorKept : candidateKept;
    return longitudeOf(*e) > longitudeOf(*c) ? visitorKept : candidateKept;
}

void OverlapEngine::resolve(std::size_t kept, std::size_t demoted) {
    const auto vk = entries_[kept].viewState.lock();
    const auto vd = entries_[demoted].viewState.lock();
    switch (rawValue(policy_)) {
        case 1:
            resolveLabelFirst(*vk, *vd);
            break;
        case 2:
            resolveIconFirst(*vk, *vd);
            break;
        case 3:
            if (!vd->forceRender) vd->setMarkerState(MarkerState::INVISIBLE);
            break;
        default:
            break;  // an unknown policy changes nothing
    }
}

void OverlapEngine::resolveLabelFirst(ViewState& kept, ViewState& demoted) {
    const platform::Rect rK = rectOr(kept, projection_, -1000);
    const bool keptShowedLabel = showsLabel(kept.markerState());
    const bool keptShowsIcon = showsIcon(kept.markerState());
    if (showsLabel(demoted.markerState()) && !demoted.forceRender) {
        if (demoted.markerState() == MarkerState::VISIBLE_LABEL || !keptShowsIcon) {
            demoted.setMarkerState(MarkerState::INVISIBLE);
            return;
        }
        demoted.setMarkerState(MarkerState::VISIBLE_ICON);
    }
    const platform::Rect rD = rectOr(demoted, projection_, -2000);
    if (!intersects(rK, rD)) return;
    if (keptShowedLabel && !kept.forceRender) kept.setMarkerState(MarkerState::VISIBLE_ICON);
    if (intersects(rectOr(kept, projection_, -1000), rD) && !demoted.forceRender)
        demoted.setMarkerState(MarkerState::INVISIBLE);
}

void OverlapEngine::resolveIconFirst(ViewState& kept, ViewState& demoted) {
    const platform::Rect rK = rectOr(kept, projection_, -1000);
    const bool keptShowsLabel = showsLabel(kept.markerState());
    const bool keptShowedIcon = showsIcon(kept.markerState());
    if (showsIcon(demoted.markerState()) && !demoted.forceRender) {
        if (demoted.markerState() == MarkerState::VISIBLE_ICON || !keptShowsLabel) {
            demoted.setMarkerState(MarkerState::INVISIBLE);
            return;
        }
        demoted.setMarkerState(MarkerState::VISIBLE_LABEL);
    }
    const platform::Rect rD = rectOr(demoted, projection_, -2000);
    if (!intersects(rK, rD)) return;
    if (keptShowedIcon && !kept.forceRender) kept.setMarkerState(MarkerState::VISIBLE_LABEL);
    if (intersects(rectOr(kept, projection_, -1000), rD) && !demoted.forceRender)
        demoted.setMarkerState(MarkerState::INVISIBLE);
}

}  // namespace hvgm
