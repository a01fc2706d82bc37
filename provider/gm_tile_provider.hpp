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
/// provider's `getTile` runs on the background pool's blocking threads (threads of their own,
/// half as many as the pool's), so that a slow or stuck provider never holds up render passes
/// or route work. A layer runs several fetches at once, on one blocking thread fewer than
/// there are (at least one): on a pool of four threads or more, a layer whose provider hangs
/// leaves room for the other layers' fetches, those of the layer that replaces it included.
///
/// A request whose `getTile` call has begun is answered exactly once, on the main queue, with
/// its own x, y and zoom, even when the layer has meanwhile been taken off the map or
/// replaced; a `getTile` that throws counts as no image (logged once per process). A request
/// whose `getTile` has not begun is dropped when the layer goes off its map (or onto another,
/// or the map view is gone) and when the application shuts its dispatcher down, and so is a
/// request made while the layer is on no map or has no tile provider: it is never answered,
/// since an answer without an image would tell the map that the tile is empty, and its
/// receiver is released. So a shutdown waits only for the `getTile` calls under way. A tile
/// fetched once the main queue has closed is dropped the same way.
///
/// Maps ask for tiles in bursts: a request wakes a fetch worker only when every worker is busy,
/// a worker fetches a run of tiles and then queues itself again behind the other blocking work
/// while tiles wait, and the tiles fetched meanwhile go back to the main queue together, one
/// main-queue item per batch rather than one per tile.
class GMTileProvider final : public gms::TileLayer {
  public:
    static std::shared_ptr<GMTileProvider> create(std::shared_ptr<hv::HVTileProvider> tileProvider);

    void requestTile(std::uint32_t x, std::uint32_t y, std::uint32_t zoom,
                     std::shared_ptr<gms::TileReceiver> receiver) override;

    const std::shared_ptr<hv::HVTileProvider>& tileProvider() const { return tileProvider_; }

  private:
    struct Fetches;

    // A layer that goes off its map, or onto another, drops the fetches it has not begun.
    void mapChanged() override;

    explicit GMTileProvider(std::shared_ptr<hv::HVTileProvider> tileProvider);

    const std::shared_ptr<hv::HVTileProvider> tileProvider_;
    // Outlives the layer while fetches are in flight: they answer through it.
    const std::shared_ptr<Fetches> fetches_;
};

}  // namespace hvgm
