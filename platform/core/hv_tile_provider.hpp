#pragma once

#include <cstdint>

#include "platform/graphics/image.hpp"

namespace hv {

/// The core SDK's source of map tiles. Both members must accept calls from several threads at
/// once.
class HVTileProvider {
  public:
    virtual ~HVTileProvider() = default;

    /// The tile size in points.
    virtual double tileSize() const = 0;
    /// The image of the tile at (x, y, zoom); none when there is no tile there. May be slow.
    virtual platform::ImagePtr getTile(std::uint32_t x, std::uint32_t y, std::uint32_t zoom) = 0;
};

}  // namespace hv
