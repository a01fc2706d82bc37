#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/image.hpp"
#include "platform/mapsdk/overlay.hpp"

namespace gms {

/// Takes the tiles a tile layer answers with. Main thread.
class TileReceiver {
  public:
    virtual ~TileReceiver() = default;
    /// The tile at (x, y, zoom); none when the layer has no image for it.
    virtual void receiveTile(std::uint32_t x, std::uint32_t y, std::uint32_t zoom, platform::ImagePtr image) = 0;
};

/// A layer of map tiles. Subclasses answer tile requests, now or later, through the receiver.
class TileLayer : public Overlay {
  public:
    /// Tile size in points (256 by default).
    std::int64_t tileSize() const { return tileSize_; }
    void setTileSize(std::int64_t size);

    /// Asks for the tile at (x, y, zoom); the map view calls it on the main thread. The base
    /// answers nothing.
    virtual void requestTile(std::uint32_t x, std::uint32_t y, std::uint32_t zoom,
                             std::shared_ptr<TileReceiver> receiver);

    /// Forgets the tiles received so far, so that they are asked for again. Counted.
    void clearTileCache();
    std::uint64_t cacheClears() const { return cacheClears_; }

    const char* kind() const override { return "tileLayer"; }

  protected:
    TileLayer() : Overlay(false) {}

  private:
    std::int64_t tileSize_ = 256;
    std::uint64_t cacheClears_ = 0;
};

}  // namespace gms
