#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/geometry.hpp"
#include "platform/core/hv_collision_handling.hpp"
#include "platform/mapsdk/projection.hpp"
#include "render/view_state.hpp"

namespace hvgm {

struct TreeBox;
class CornerTree;

/// Resolves markers that overlap on screen, for one render pass: for each overlapping pair one
/// marker is kept and the other demoted (label off, icon off, or hidden) by the policy.
///
/// A marker meets those that have a corner inside its box (its screen rectangle floored to
/// whole points). Corners are filed as points in an R*-tree of at most four children per node,
/// the first filings packed at once (CornerTree); a visit queries it once. Views are visited by area,
/// smallest first: small places win over large ones. The engine only changes view states'
/// markerState, through its recording setter.
///
/// Cost: each position is projected once per run and what decides a pair (forceRender,
/// poiArea, longitude, the info-window text in canonical composition) is read once per view,
/// into one flat record per view. A visited marker is never a candidate again and a hidden one
/// has no box, so both leave the tree; a visit stops looking once its own marker is hidden; the
/// markers a visit changed are filed again once, when it ends, and only when their box
/// changed (the candidates of one visit are those filed when it began). Leaving the tree only
/// retires the entry's filing, and a corner of a retired filing is passed over when met. So a
/// run over n markers costs about n plus the pairs it meets, also when they all overlap.
/// Under the hiding policy the setter calls of a step are made as it ends, in the order the
/// views lie in memory; every call of visit(), visitFor() and run() returns with them made.
///
/// Between filing and the end of the run nothing but the engine may change the views: a
/// view's box, position and deciding values are read when it is filed, and its box again only
/// after the engine has changed its state.
///
/// Threads: filing (the filing constructor and file()) and visiting run on the main thread;
/// the deferred constructor, buildTree() and sortViews() on any, while nothing else uses the
/// engine. run() and visit() are each one uninterrupted main-thread step; visitFor() cuts the
/// run into steps of a given length, each ending between two candidate pairs, for callers that
/// must keep the main thread responsive.
class OverlapEngine {
  public:
    /// Files every view's marker; main thread. Every rectangle of the engine's run is measured
    /// with `projection` (each view's screenRect under it), so that a camera that moves
    /// meanwhile cannot mix two; the renderer hands in the map view's at the start.
    OverlapEngine(std::vector<std::shared_ptr<ViewState>> views, const gms::Projection& projection,
                  hv::HVCollisionHandling policy);
    /// Asks for an engine that files nothing yet: file() does it, in as many steps as the caller
    /// likes, before the first visit.
    struct DeferFiling {};
    /// Makes the entries only; any thread. Call file() over every view before visiting.
    OverlapEngine(std::vector<std::shared_ptr<ViewState>> views, const gms::Projection& projection,
                  hv::HVCollisionHandling policy, DeferFiling);
    ~OverlapEngine();

    /// Files the markers of the views [first, last) in construction order; main thread.
    void file(std::size_t first, std::size_t last);
    /// Packs the markers filed so far into the tree in one go; any thread, while nothing else
    /// uses the engine. The first visit does it when nobody has. Later filings go in one by one.
    void buildTree();

    /// Sorts the views by poiArea, ascending and stable, NaN areas last in their order; any
    /// thread, before the first visit.
    void sortViews();
    /// The views in visiting order.
    const std::vector<std::shared_ptr<ViewState>>& views() const { return views_; }

    /// Resolves `view` against every marker that has a corner inside its box; main thread.
    void visit(const std::shared_ptr<ViewState>& view);

    /// Visits the views in order, from where the last call stopped, until `budget` has passed
    /// (checked every few candidates, only between pairs, so a step may run a little longer);
    /// main thread. Returns true once every view has been visited.
    bool visitFor(std::chrono::steady_clock::duration budget);

    /// Runs the whole pass on the calling thread, which must be the main thread: sorts, then
    /// visits every view in order. Nothing when the policy is off.
    void run();

  private:
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;
    // A box in tree coordinates (corner_tree.hpp).
    using Box = TreeBox;
    struct Slot;
    struct Visit;

    std::optional<platform::Rect> rectOf(std::uint32_t entry);
    std::optional<Box> boxOf(std::uint32_t entry);
    const Slot& factsOf(std::uint32_t entry);
    // The index in texts_ of the entry's info-window text in canonical composition.
    std::uint32_t composedText(std::uint32_t entry);
    std::uint32_t findId(const std::string& id) const;
    void indexIds();
    std::pair<std::uint32_t, std::uint32_t> orderPair(std::uint32_t visiting, std::uint32_t candidate);
    void resolve(std::uint32_t kept, std::uint32_t demoted);
    // removeLabelFirst and removeIconFirst: the demoted marker gives up its label (or its icon)
    // first; while the two still meet, the kept one gives up the same part, and then the demoted
    // one goes.
    void resolveGivingUp(std::uint32_t kept, std::uint32_t demoted, bool labelFirst);
    // The engine's changes of state, which its entries' flags follow. hide() may leave the
    // setter to applyHides(), which the end of every visiting call runs.
    void setState(std::uint32_t entry, MarkerState state);
    void hide(std::uint32_t entry);
    void applyHides();
    bool hidden(std::uint32_t entry) const;
    // Files the entry at its current box, or takes it out when it has none; a filing at the
    // box it already holds stays as it is.
    void fileEntry(std::uint32_t entry);
    // The steps of one visit: begin (false when there is nothing to meet), handle candidates
    // until done or past `deadline` (true when done), end (re-file and leave the tree).
    bool beginVisit(const ViewState* view, std::uint32_t self);
    bool beginVisitAt(std::size_t at);
    bool continueVisit(const Deadline& deadline, unsigned& work);
    void endVisit();
    void finishVisit();

    std::vector<std::shared_ptr<ViewState>> views_;
    gms::Projection projection_;
    hv::HVCollisionHandling policy_;

    std::vector<Slot> slots_;
    std::vector<platform::Point> point_;  // by entry: the projected position, once projected
    std::vector<std::string> texts_;
    std::vector<std::size_t> idHash_;  // by entry
    // The entry of each view in visiting order.
    std::vector<std::uint32_t> entryOfView_;
    // Open-addressed table of 1 + entry by id; the last view with an id holds its slot.
    std::vector<std::uint32_t> idSlots_;
    std::uint32_t lastFiling_ = 0;
    std::unique_ptr<CornerTree> tree_;
    std::unique_ptr<Visit> visit_;
    // Entries the visit under way has changed, each once.
    std::vector<std::uint32_t> touched_;
    // Views hidden whose setter has yet to run.
    std::vector<ViewState*> pendingHides_;
    std::vector<ViewState*> sortScratch_;
    std::size_t nextView_ = 0;
};

}  // namespace hvgm
