#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/hv_collision_handling.hpp"
#include "platform/mapsdk/projection.hpp"
#include "render/view_state.hpp"

namespace hvgm {

/// Resolves markers that overlap on screen, for one render pass: for each overlapping pair one
/// marker is kept and the other demoted (label off, icon off, or hidden) by the policy.
///
/// Markers are found through an R-tree of their screen rectangles' corners (node capacity 4),
/// so a marker meets those with a corner inside its box. Views are visited by area, smallest
/// first: small places win over large ones. The engine only changes view states' markerState,
/// through its recording setter.
///
/// Cost: a visited marker is never a candidate again and a hidden one has no box, so both
/// leave the tree; a visit stops looking once its own marker is hidden; the markers a visit
/// changed are filed again once, when it ends (the candidates of one visit are those the tree
/// held when the visit began); and each info-window text is normalised once per run. Leaving
/// the tree only advances the entry's filing count, and a corner of an earlier filing is passed
/// over when met: taking equal points out of an R-tree searches every node holding one. The
/// first filings are packed into the tree at once (buildTree). So a run over n markers costs
/// about n log n, also when they all overlap.
///
/// Threads: filing (the filing constructor and file()) and visiting run on the main thread;
/// the deferred constructor and sortViews() on any. run() and visit() are each one
/// uninterrupted main-thread step; visitFor() cuts the run into steps of a given length, each
/// ending between two candidate pairs, for callers that must keep the main thread responsive.
class OverlapEngine {
  public:
    /// Files every view's marker in the tree; main thread. Every rectangle of the engine's run
    /// is measured with `projection` (each view's screenRect under it), so that a camera that
    /// moves meanwhile cannot mix two; the renderer hands in the map view's at the start.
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
    /// (checked between candidate pairs, so a step may run one pair longer); main thread.
    /// Returns true once every view has been visited.
    bool visitFor(std::chrono::steady_clock::duration budget);

    /// Runs the whole pass on the calling thread, which must be the main thread: sorts, then
    /// visits every view in order. Nothing when the policy is off.
    void run();

  private:
    using Box = std::pair<std::array<float, 2>, std::array<float, 2>>;
    struct Entry;
    struct Tree;
    struct Visit;
    struct Filing;

    std::optional<Box> boxOf(const Entry& entry) const;
    bool isCurrent(const Filing& filing) const;
    const std::string& composedText(std::size_t entry);
    std::pair<std::size_t, std::size_t> orderPair(std::size_t visiting, std::size_t candidate);
    void resolve(std::size_t kept, std::size_t demoted);
    void resolveLabelFirst(ViewState& kept, ViewState& demoted);
    void resolveIconFirst(ViewState& kept, ViewState& demoted);
    void insertEntry(std::size_t entry);
    void removeEntry(std::size_t entry);
    // The steps of one visit: begin (false when there is nothing to meet), handle candidates
    // until done or past `deadline` (true when done), end (re-file and leave the tree).
    bool beginVisit(const std::shared_ptr<ViewState>& view);
    bool continueVisit(std::optional<std::chrono::steady_clock::time_point> deadline);
    void endVisit();

    std::vector<std::shared_ptr<ViewState>> views_;
    gms::Projection projection_;
    hv::HVCollisionHandling policy_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> entryById_;
    // The visited ids, by the entry that holds each id in `entryById_`: a flag per entry rather
    // than a table of ids, so the per-candidate test hashes nothing and a run never stops the
    // main thread to grow a table.
    std::vector<char> visitedEntry_;
    // Entries the visit under way has changed (listed in its `touched`).
    std::vector<char> touchedEntry_;
    std::unique_ptr<Tree> tree_;
    std::unique_ptr<Visit> current_;
    std::size_t nextView_ = 0;
};

}  // namespace hvgm
