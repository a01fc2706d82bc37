#pragma once

#include <memory>

#include "platform/core/hv_tile_provider.hpp"
#include "platform/mapsdk/tile_layer.hpp"

namespace hvgm {

/// A map tile layer answered by the core SDK's tile provider, which it owns and never
/// changes.
///
/// Made on the main thread. Its tile size is the provider's `tileSize()` truncated toward
/// zero; a size that is not finite or does not fit a signed 64-bit integer, or a `tileSize()`
/// that throws, leaves the layer's default (256) and logs a warning, once per process.
///
/// A tile request (main thread, from the map view the layer is on) returns at once: the tile
/// provider's `getTile` runs on the background pool, several requests at once, but on at most
/// half the pool's threads (at least one) for all the tile layers on that pool together, so
/// that a slow provider never holds up render passes or route work. The tile is handed to the
/// receiver on the main queue with its own x, y and zoom, exactly once, even when the layer
/// has meanwhile been taken off the map or replaced. A `getTile` that throws
/// counts as no image. A request while the layer is on no map view has no pool to run on and
/// is answered at once with no image. Work still queued when the application shuts its
/// dispatcher down is dropped unanswered.
///
/// Maps ask for tiles in bursts, so requests are not posted one by one: they join a queue that
/// a few pool workers drain, and the tiles fetched meanwhile go back to the main queue
/// together, one main-queue item per batch rather than one per tile.
class GMTileProvider final : public gms::TileLayer {
  public:
    static std::shared_ptr<GMTileProvider> create(std::shared_ptr<hv::HVTileProvider> tileProvider);

    void requestTile(std::uint32_t x, std::uint32_t y, std::uint32_t zoom,
                     std::shared_ptr<gms::TileReceiver> receiver) override;

    const std::shared_ptr<hv::HVTileProvider>& tileProvider() const { return tileProvider_; }

  private:
    struct Fetches;

    explicit GMTileProvider(std::shared_ptr<hv::HVTileProvider> tileProvider);

    const std::shared_ptr<hv::HVTileProvider> tileProvider_;
    // Outlives the layer while fetches are in flight: they answer through it.
    const std::shared_ptr<Fetches> fetches_;
};

}  // namespace hvgm
