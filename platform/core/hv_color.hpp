#pragma once

#include <optional>
#include <string_view>

#include "platform/base/color.hpp"

namespace hv {

/// The facade's colour from a hexadecimal text. Accepted, with or without a leading '#' and
/// with digits in either case: "RGB", "RGBA", "RRGGBB" and "RRGGBBAA"; the alpha, when there,
/// comes last (so "#FF000080" is half-transparent red). Anything else (other lengths, other
/// characters, surrounding spaces) gives none.
std::optional<platform::Color> colorFromHex(std::string_view text);

}  // namespace hv
