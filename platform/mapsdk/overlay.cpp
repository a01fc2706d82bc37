/*
 * Each counted setter checks the main thread, adds one to the overlay's per-attribute count and to
 * a process-wide total, then stores the value. setMap also moves the overlay between map views.
 */
#include "platform/mapsdk/overlay.hpp"

#include <atomic>
#include <numeric>

#include "platform/dispatch/main_queue.hpp"
#include "platform/mapsdk/map_view.hpp"

namespace gms {

namespace {

// Relaxed: readers on other threads get a count, with no ordering against any other data.
std::atomic<std::uint64_t> gMutations{0};

}  // namespace

void SetterCounts::note(Attribute a) {
    ++counts_[static_cast<std::size_t>(a)];
    gMutations.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t SetterCounts::total() const { return std::accumulate(counts_.begin(), counts_.end(), std::uint64_t{0}); }

std::uint64_t totalMutations() { return gMutations.load(std::memory_order_relaxed); }

void Overlay::willSet(Attribute a, const char* what) {
    platform::requireMainThread(what);
    counts_.note(a);
}

// Counted even when map is unchanged. The old map detaches before the new one attaches. attach
// takes shared_from_this, so the overlay must already be owned by a shared_ptr. mapChanged runs
// only after a real change.
void Overlay::setMap(const std::shared_ptr<MapView>& map) {
    willSet(Attribute::map, "Overlay.map");
    auto current = map_.lock();
    if (current == map) return;
    if (current) current->detach(this);
    map_ = map;
    if (map) map->attach(shared_from_this());
    mapChanged();
}

void Overlay::setZIndex(std::int32_t z) { setCounted(zIndex_, z, Attribute::zIndex, "Overlay.zIndex"); }

void Overlay::setUserData(UserData data) {
    setCounted(userData_, std::move(data), Attribute::userData, "Overlay.userData");
}

void Overlay::setTappable(bool tappable) { setCounted(tappable_, tappable, Attribute::tappable, "Overlay.tappable"); }

void Overlay::setTitle(std::string title) { setCounted(title_, std::move(title), Attribute::title, "Overlay.title"); }

}  // namespace gms
