#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/coordinate.hpp"

namespace gms {

/// The Encoded Polyline Algorithm Format: coordinates scaled by 10^precision and rounded half
/// away from zero, delta-encoded, in printable ASCII 63..126. The map SDK uses precision 5.
/// Returns none when a coordinate is not finite, or when a scaled coordinate or the step from
/// the one before does not fit the format's signed 32-bit values (at precision 5, beyond about
/// ±21474 degrees): such a path has no text, and two of them must not share one.
std::optional<std::string> encodePolyline(std::span<const platform::Coordinate> coordinates, int precision = 5);

/// Decodes an encoded polyline. Returns none when the text is not one: a character outside
/// 63..126, a value cut off in the middle, a latitude without its longitude, or a value too
/// long for 32 bits. The empty text is the empty polyline.
std::optional<std::vector<platform::Coordinate>> decodePolyline(std::string_view text, int precision = 5);

}  // namespace gms
