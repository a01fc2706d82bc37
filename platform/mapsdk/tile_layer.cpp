/*
 * Defines TileLayer's counted tile-size setter, its empty default tile request, and its
 * main-thread cache-clear counter.
 */
#include "platform/mapsdk/tile_layer.hpp"

#include "platform/dispatch/main_queue.hpp"

namespace gms {

void TileLayer::setTileSize(std::int64_t size) { setCounted(tileSize_, size, Attribute::bounds, "TileLayer.tileSize"); }

void TileLayer::requestTile(std::uint32_t, std::uint32_t, std::uint32_t, std::shared_ptr<TileReceiver>) {}

void TileLayer::clearTileCache() {
    platform::requireMainThread("TileLayer.clearTileCache");
    ++cacheClears_;
}

}  // namespace gms
