#pragma once

namespace hv {

/// How markers that overlap on screen are resolved, read by raw value: 0 is off; 1 demotes a
/// marker's label first, 2 its icon first, 3 hides it. Other raw values may be stored.
enum class HVCollisionHandling : int {
    off = 0,
    removeLabelFirst = 1,
    removeIconFirst = 2,
    hide = 3,
};

constexpr int rawValue(HVCollisionHandling handling) { return static_cast<int>(handling); }

}  // namespace hv
