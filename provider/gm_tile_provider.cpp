#include "provider/gm_tile_provider.hpp"

#include <cmath>
#include <cstdio>
#include <mutex>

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

}  // namespace

std::shared_ptr<GMTileProvider> GMTileProvider::create(std::shared_ptr<hv::HVTileProvider> tileProvider) {
    return std::shared_ptr<GMTileProvider>(new GMTileProvider(std::move(tileProvider)));
}

GMTileProvider::GMTileProvider(std::shared_ptr<hv::HVTileProvider> tileProvider)
    : tileProvider_(std::move(tileProvider)) {
    if (!tileProvider_) return;
    const double size = tileProvider_->tileSize();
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
    // The pool's threads are joined before the main queue is destroyed (Dispatcher), so a
    // fetch that runs may always post its answer there.
    platform::MainQueue* main = &mapView->dispatcher().main();
    auto self = std::static_pointer_cast<GMTileProvider>(shared_from_this());
    mapView->dispatcher().background().post(
        [self = std::move(self), x, y, zoom, receiver = std::move(receiver), main]() mutable {
            platform::ImagePtr image;
            try {
                image = self->tileProvider_->getTile(x, y, zoom);
            } catch (...) {
                image = nullptr;
            }
            self.reset();
            main->post([receiver = std::move(receiver), x, y, zoom, image = std::move(image)] {
                receiver->receiveTile(x, y, zoom, image);
            });
        });
}

}  // namespace hvgm
