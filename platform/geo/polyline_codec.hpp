#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/coordinate.hpp"

namespace platform {

/// The Encoded Polyline Algorithm Format: coordinates scaled by 10^precision and rounded half
/// away from zero, delta-encoded, in printable ASCII 63..126. The map SDK's paths and the core SDK's routes use
/// precision 5. Returns none when a coordinate is not finite, or when a scaled coordinate or the step from the one
/// before does not fit the format's signed 32-bit values (at precision 5, beyond about ±21474 degrees): such a path has
/// no text, and two of them must not share one.
std::optional<std::string> encodePolyline(std::span<const Coordinate> coordinates, int precision = 5);

/// Decodes an encoded polyline. Returns none when the text is not one: a character outside
/// 63..126, a value cut off in the middle, a latitude without its longitude, or a value too
/// long for 32 bits. The empty text is the empty polyline. Linear in the text; allocates the
/// result once, at its exact size.
std::optional<std::vector<Coordinate>> decodePolyline(std::string_view text, int precision = 5);

/// Receives a path as it is decoded, for callers that keep it in a form of their own and so
/// need no vector of coordinates in between. Called on the decoding thread; the points passed
/// to append are valid only during the call.
class PolylineSink {
  public:
    /// Called once, first, with the number of points of the path.
    virtual void reserve(std::size_t points) = 0;
    /// Called with the next points of the path, in order (a few hundred at a time).
    virtual void append(std::span<const Coordinate> points) = 0;

  protected:
    ~PolylineSink() = default;
};

/// Decodes as decodePolyline above, handing the points to `sink`. Returns false when the text is
/// not an encoded polyline. Every fault but one is found before the sink hears anything; a
/// value too long for 32 bits may be found after part of the path was appended, so on false
/// drop what the sink got. Never throws (unless the sink does).
bool decodePolyline(std::string_view text, int precision, PolylineSink& sink);

namespace detail {

/// The decoder's inner loops: the one any processor runs, the one in the 128-bit vectors every
/// x86-64 processor has (elsewhere the first), or the fastest this processor has (chosen once, by
/// what it supports). All give the same result; tests run each.
enum class PolylineDecoding { portable, vectors, fastest };

bool decodePolyline(std::string_view text, int precision, PolylineSink& sink, PolylineDecoding decoding);

}  // namespace detail

}  // namespace platform
