#include "provider/gm_tile_provider.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/hv_log.hpp"
#include "platform/dispatch/dispatcher.hpp"
#include "platform/mapsdk/map_view.hpp"

namespace hvgm {
namespace {

// 2^63: the first double past the signed 64-bit range; -2^63 is the last one inside it.
constexpr double kInt64Limit = 9223372036854775808.0;

void warnUnusableTileSize(double size) {
    // Once per process: a tile provider that gives such a size tends to give it on every floor
    // change, and one line says all there is to say.
    static std::once_flag once;
    std::call_once(once, [size] {
        char line[160];
        std::snprintf(line, sizeof line, "Tile size %g cannot be used; the tile layer keeps its default size.", size);
        hv::HVLog::google().log(hv::HVLogLevel::warning, line);
    });
}

// Once per process too, for the same reason.
void warnUnreadableTileSize(const char* what) {
    static std::once_flag once;
    std::call_once(once, [what] {
        hv::HVLog::google().log(hv::HVLogLevel::warning, std::string("Tile size could not be read (") + what +
                                                             "); the tile layer keeps its default size.");
    });
}

// Once per process: a tile store that fails tends to fail for every tile. Called on a blocking
// thread of the pool, where nothing may throw: a log sink that throws loses the line.
void warnFailedFetch(const char* what) noexcept {
    static std::once_flag once;
    try {
        std::call_once(once, [what] {
            hv::HVLog::google().log(hv::HVLogLevel::warning, std::string("A tile could not be fetched (") + what +
                                                                 "); it is handed back without an image.");
        });
    } catch (...) {
    }
}

}  // namespace

// The requests waiting for a fetch, and the tiles waiting for the main queue. Fetch workers
// and the main-queue batch hold it, so that answers reach their receivers after the layer is
// gone.
struct GMTileProvider::Fetches : std::enable_shared_from_this<Fetches> {
    struct Request {
        std::uint32_t x, y, zoom;
        std::shared_ptr<gms::TileReceiver> receiver;
        std::shared_ptr<hv::HVTileProvider> source;
        platform::ImagePtr image;  // once fetched
    };

    // Rides with posted work. When the work is destroyed without having run (its queue has
    // closed or stopped), it gives back what posting it took, so that the layer still works
    // with the next dispatcher.
    struct Ticket {
        Ticket(std::shared_ptr<Fetches> owner, void (Fetches::*giveBack)()) noexcept
            : owner(std::move(owner)), giveBack(giveBack) {}
        ~Ticket() {
            if (!ran) (owner.get()->*giveBack)();
        }
        std::shared_ptr<Fetches> owner;
        void (Fetches::*giveBack)();
        bool ran = false;
    };

    // The most fetches one layer runs at once: with two blocking threads or more, one is left
    // to the other layers, so that a layer whose provider hangs (one replaced, say) holds up
    // no other.
    static unsigned fetchLimit(platform::Dispatcher& dispatcher) {
        return std::max(1u, dispatcher.background().blockingLimit() - 1);
    }

    // Main thread. A request wakes a worker only when every worker is busy fetching (a slow
    // provider must not hold the queue up behind one worker); the workers wake more of their
    // own while work waits (see fetchRun), so that the main thread pays for a few posts per
    // burst rather than one per tile.
    void add(Request request, const std::shared_ptr<gms::MapView>& mapView) {
        auto& dispatcher = mapView->dispatcher();
        {
            std::lock_guard lock(mutex);
            map = mapView;
            pending.push_back(std::move(request));
            if (workers >= fetchLimit(dispatcher) || fetching < workers) return;
            ++workers;
        }
        postWorker(dispatcher);
    }

    // Any thread. The requests not yet fetched go unanswered; destroyed outside the lock,
    // since a receiver's owner may be anyone's.
    void dropPending() {
        std::deque<Request> dropped;
        std::lock_guard lock(mutex);
        dropped.swap(pending);
    }

    // Any thread, outside the lock: a stopped pool destroys the work at once, and its ticket
    // locks. A worker holds its slot (counted in `workers`) until it finds nothing to fetch.
    void postWorker(platform::Dispatcher& dispatcher) {
        auto ticket = std::make_shared<Ticket>(shared_from_this(), &Fetches::workerDropped);
        dispatcher.background().postBlocking([ticket, &dispatcher] {
            ticket->ran = true;
            ticket->owner->fetchRun(dispatcher);
        });
    }

    // A worker the pool will never run: nothing waiting will be fetched through that pool.
    void workerDropped() {
        std::deque<Request> dropped;
        std::lock_guard lock(mutex);
        --workers;
        dropped.swap(pending);
    }

    // A blocking thread: fetches the waiting tiles one by one, taking each under the lock so
    // that a layer leaving its map drops everything not yet begun, and stops as soon as the
    // pool stops, so that a shutdown waits for the fetch under way only. After a run of tiles
    // it queues itself again behind the pool's other blocking work, so that layers sharing
    // the blocking threads take turns. The pool's threads are joined before the dispatcher's
    // queues are destroyed, so a worker that runs may always post to them.
    void fetchRun(platform::Dispatcher& dispatcher) {
        for (std::size_t done = 0;; ++done) {
            Request request;
            bool helper = false;
            std::deque<Request> dropped;  // destroyed after the lock
            {
                std::lock_guard lock(mutex);
                // Neither a map view that is gone nor a stopped pool will show these tiles.
                if (map.expired() || dispatcher.background().stopped()) dropped.swap(pending);
                if (pending.empty()) {
                    --workers;
                    return;
                }
                if (done == kRunLength) break;
                request = std::move(pending.front());
                pending.pop_front();
                ++fetching;
                helper = !pending.empty() && workers < fetchLimit(dispatcher);
                if (helper) ++workers;
            }
            if (helper) postWorker(dispatcher);
            try {
                request.image = request.source->getTile(request.x, request.y, request.zoom);
            } catch (const std::exception& e) {
                warnFailedFetch(e.what());
            } catch (...) {
                warnFailedFetch("an exception of unknown type");
            }
            request.source.reset();
            bool postBatch = false;
            {
                std::lock_guard lock(mutex);
                --fetching;
                fetched.push_back(std::move(request));
                postBatch = !std::exchange(batchPosted, true);
            }
            if (postBatch) {
                auto ticket = std::make_shared<Ticket>(shared_from_this(), &Fetches::batchDropped);
                dispatcher.main().post([ticket] {
                    ticket->ran = true;
                    ticket->owner->handBack();
                });
            }
        }
        postWorker(dispatcher);  // keeps its slot
    }

    // A batch the main queue will never run: it has closed, so no fetched tile can reach its
    // receiver any more.
    void batchDropped() {
        std::vector<Request> dropped;
        std::lock_guard lock(mutex);
        batchPosted = false;
        dropped.swap(fetched);
    }

    // Main thread.
    void handBack() {
        std::vector<Request> batch;
        {
            std::lock_guard lock(mutex);
            batch.swap(fetched);
            batchPosted = false;
        }
        for (auto& r : batch) r.receiver->receiveTile(r.x, r.y, r.zoom, std::move(r.image));
    }

    // Short enough that layers take turns often, long enough that a burst of quick tiles costs
    // the blocking threads few hand-overs.
    static constexpr std::size_t kRunLength = 16;
    std::mutex mutex;
    std::weak_ptr<gms::MapView> map;  // of the latest request; guarded by mutex
    std::deque<Request> pending;      // guarded by mutex
    std::vector<Request> fetched;     // guarded by mutex
    unsigned workers = 0;             // posted or running; guarded by mutex
    unsigned fetching = 0;            // workers inside getTile; guarded by mutex
    bool batchPosted = false;         // guarded by mutex
};

std::shared_ptr<GMTileProvider> GMTileProvider::create(std::shared_ptr<hv::HVTileProvider> tileProvider) {
    return std::shared_ptr<GMTileProvider>(new GMTileProvider(std::move(tileProvider)));
}

GMTileProvider::GMTileProvider(std::shared_ptr<hv::HVTileProvider> tileProvider)
    : tileProvider_(std::move(tileProvider)), fetches_(std::make_shared<Fetches>()) {
    if (!tileProvider_) return;
    double size = 0;
    try {
        size = tileProvider_->tileSize();
    } catch (const std::exception& e) {
        warnUnreadableTileSize(e.what());
        return;
    } catch (...) {
        warnUnreadableTileSize("an exception of unknown type");
        return;
    }
    const double whole = std::trunc(size);
    if (std::isfinite(size) && whole >= -kInt64Limit && whole < kInt64Limit) {
        setTileSize(static_cast<std::int64_t>(whole));
    } else {
        warnUnusableTileSize(size);
    }
}

void GMTileProvider::requestTile(std::uint32_t x, std::uint32_t y, std::uint32_t zoom,
                                 std::shared_ptr<gms::TileReceiver> receiver) {
    const auto mapView = map();
    if (!receiver || !mapView || !tileProvider_) return;
    fetches_->add({x, y, zoom, std::move(receiver), tileProvider_, nullptr}, mapView);
}

void GMTileProvider::mapChanged() { fetches_->dropPending(); }

}  // namespace hvgm
