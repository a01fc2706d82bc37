// Any text as a hexadecimal colour: none, or a colour whose components are all in [0, 1].

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/core/hv_color.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto color = hv::colorFromHex(text);
    if (!color) return 0;
    for (const double component : {color->red, color->green, color->blue, color->alpha}) {
        if (!(component >= 0.0 && component <= 1.0)) std::abort();
    }
    return 0;
}
