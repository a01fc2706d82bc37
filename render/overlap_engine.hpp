#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/hv_collision_handling.hpp"
#include "platform/core/hv_thread_safe_dictionary.hpp"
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
/// Threads: construction (which files every marker in the tree) and visit() run on the main
/// thread; sortViews() on any. Each visit() is one uninterrupted main-thread step; visiting the
/// sorted views one after another is the order the renderer uses.
class OverlapEngine {
  public:
    /// Files every view's marker in the tree; main thread. Every rectangle of the engine's run
    /// is measured with `projection` (each view's screenRect under it), so that a camera that
    /// moves meanwhile cannot mix two; the renderer hands in the map view's at the start.
    OverlapEngine(std::vector<std::shared_ptr<ViewState>> views, const gms::Projection& projection,
                  hv::HVCollisionHandling policy);
    ~OverlapEngine();

    /// Sorts the views by poiArea, ascending and stable, NaN areas last in their order; any
    /// thread, before the first visit.
    void sortViews();
    /// The views in visiting order.
    const std::vector<std::shared_ptr<ViewState>>& views() const { return views_; }

    /// Resolves `view` against every marker that has a corner inside its box; main thread.
    void visit(const std::shared_ptr<ViewState>& view);

    /// Runs the whole pass on the calling thread, which must be the main thread: sorts, then
    /// visits every view in order. Nothing when the policy is off.
    void run();

  private:
    using Box = std::pair<std::array<float, 2>, std::array<float, 2>>;
    struct Entry;
    struct Tree;

    std::optional<Box> boxOf(const Entry& entry) const;
    std::pair<std::size_t, std::size_t> orderPair(std::size_t visiting, std::size_t candidate) const;
    void resolve(std::size_t kept, std::size_t demoted);
    void resolveLabelFirst(ViewState& kept, ViewState& demoted);
    void resolveIconFirst(ViewState& kept, ViewState& demoted);
    void insertEntry(std::size_t entry);
    void removeEntry(std::size_t entry);

    std::vector<std::shared_ptr<ViewState>> views_;
    gms::Projection projection_;
    hv::HVCollisionHandling policy_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> entryById_;
    hv::HVThreadSafeDictionary<std::string, bool> visited_{"Halvora.AnonymousOperationQueue"};
    std::unique_ptr<Tree> tree_;
};

}  // namespace hvgm
