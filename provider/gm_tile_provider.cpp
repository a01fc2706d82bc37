#include "provider/gm_tile_provider.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <exception>
#include <iterator>
#include <mutex>
#include <string>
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

}  // namespace

// The requests waiting for a worker, and the tiles waiting for the main queue. Workers and
// the main-queue batch hold it, so that answers reach their receivers after the layer is gone.
struct GMTileProvider::Fetches : std::enable_shared_from_this<Fetches> {
    struct Request {
        std::uint32_t x, y, zoom;
        std::shared_ptr<gms::TileReceiver> receiver;
        std::shared_ptr<hv::HVTileProvider> source;
        platform::ImagePtr image;  // once fetched
    };

    // Rides with posted work. When the work is destroyed without having run (its queue was
    // shut down), it gives back what posting it took, so that the layer still works with the
    // next dispatcher.
    struct Ticket {
        Ticket(std::shared_ptr<Fetches> owner, void (*giveBack)(Fetches&))
            : owner(std::move(owner)), giveBack(giveBack) {}
        ~Ticket() {
            if (ran) return;
            std::lock_guard lock(owner->mutex);
            giveBack(*owner);
        }
        std::shared_ptr<Fetches> owner;
        void (*giveBack)(Fetches&);
        bool ran = false;
    };

    // Main thread. A request wakes a worker only when every worker is busy fetching (a slow
    // provider must not hold the queue up behind one worker); the workers wake more of their
    // own while work waits (see work), so that the main thread pays for a few posts per burst
    // rather than one per tile.
    void add(Request request, platform::Dispatcher& dispatcher) {
        {
            std::lock_guard lock(mutex);
            pending.push_back(std::move(request));
            if (workers >= dispatcher.background().blockingLimit() || fetching < workers) return;
            ++workers;
        }
        startWorker(dispatcher);
    }

    // Any thread, outside the lock: a stopped pool destroys the work at once, and its ticket
    // locks. A provider may block for long, so workers run as the pool's blocking work: with
    // every fetch stuck, the pool keeps threads for render passes and route work.
    void startWorker(platform::Dispatcher& dispatcher) {
        auto ticket = std::make_shared<Ticket>(shared_from_this(), [](Fetches& f) { --f.workers; });
        dispatcher.background().postBlocking([ticket, &dispatcher] {
            ticket->ran = true;
            ticket->owner->work(dispatcher);
        });
    }

    // Pool: fetches until nothing is waiting, with at most as many workers as the pool lets
    // blocking work have threads (more would only wait for their turn). The pool's threads are
    // joined before the dispatcher's queues are destroyed, so a worker that runs may always
    // post to them.
    void work(platform::Dispatcher& dispatcher) {
        std::vector<Request> taken;
        bool helper = false;
        for (;;) {
            {
                // A worker takes its share of what waits, so that the lock is taken once per
                // share rather than once per tile, while every worker still gets work
                // (tiles may be slow to fetch: a share never holds up most of a burst). Finding
                // nothing and leaving is one step under the lock, so that a request added
                // meanwhile either is found here or starts a worker of its own.
                std::lock_guard lock(mutex);
                if (pending.empty()) {
                    --workers;
                    return;
                }
                const std::size_t share =
                    std::clamp<std::size_t>(pending.size() / dispatcher.background().blockingLimit(), 1, kMaxShare);
                for (std::size_t i = 0; i < share; ++i) {
                    taken.push_back(std::move(pending.front()));
                    pending.pop_front();
                }
                helper = !pending.empty() && workers < dispatcher.background().blockingLimit();
                if (helper) ++workers;
                ++fetching;
            }
            if (helper) startWorker(dispatcher);
            for (auto& request : taken) {
                try {
                    request.image = request.source->getTile(request.x, request.y, request.zoom);
                } catch (...) {
                    request.image = nullptr;
                }
                request.source.reset();
            }
            {
                std::lock_guard lock(mutex);
                --fetching;
                std::move(taken.begin(), taken.end(), std::back_inserter(fetched));
                taken.clear();
                if (batchPosted) continue;
                batchPosted = true;
            }
            auto ticket = std::make_shared<Ticket>(shared_from_this(), [](Fetches& f) { f.batchPosted = false; });
            dispatcher.main().post([ticket] {
                ticket->ran = true;
                ticket->owner->handBack();
            });
        }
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

    // Small enough that a slow provider's tiles still come back a few at a time.
    static constexpr std::size_t kMaxShare = 16;
    std::mutex mutex;
    std::deque<Request> pending;   // guarded by mutex
    std::vector<Request> fetched;  // guarded by mutex
    unsigned workers = 0;          // guarded by mutex
    unsigned fetching = 0;         // workers inside getTile; guarded by mutex
    bool batchPosted = false;      // guarded by mutex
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
    if (!receiver) return;
    const auto mapView = map();
    if (!mapView || !tileProvider_) {
        receiver->receiveTile(x, y, zoom, nullptr);
        return;
    }
    fetches_->add({x, y, zoom, std::move(receiver), tileProvider_, nullptr}, mapView->dispatcher());
}

}  // namespace hvgm
