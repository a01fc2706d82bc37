#include "provider/hv_layer.hpp"

#include <array>

namespace hvgm {
namespace {

constexpr std::array<std::int64_t, 8> kBandStart{1000000, 1300100, 1200000, 1300000,
                                                 1300010, 1300020, 1202001, 1300510};
constexpr std::array<std::int64_t, 8> kBandEnd{1500000, 1300501, 1202001, 1300011, 1300021, 1300511, 1205001, 1300521};

// The one lookup both public forms go through.
std::optional<IndexRange> extractedFunc(int raw) {
    if (raw < 0 || raw > 7) return std::nullopt;
    const auto i = static_cast<std::size_t>(raw);
    return IndexRange{kBandStart[i], kBandEnd[i] - kBandStart[i]};
}

}  // namespace

std::optional<HVLayer> layerFromRawValue(int raw) {
    if (raw < 0 || raw > 7) return std::nullopt;
    return static_cast<HVLayer>(raw);
}

IndexRange getHalvoraGoogleMapsIndexRange(const gms::MapView&, HVLayer layer) {
    return *extractedFunc(static_cast<int>(layer));
}

std::optional<IndexRange> getHalvoraGoogleMapsIndexRangeFor(const gms::MapView&, int rawLayer) {
    return extractedFunc(rawLayer);
}

}  // namespace hvgm
