#include "route/animatable_value.hpp"

#include <cmath>
#include <limits>

namespace hvgm {

std::int64_t ValueAnimatable::i() const {
    using Limits = std::numeric_limits<std::int64_t>;
    if (std::isnan(value)) return 0;
    // 2^63 is exact as a double; every double below it and at or above -2^63 truncates into range.
    constexpr double kTwo63 = 9223372036854775808.0;
    if (value >= kTwo63) return Limits::max();
    if (value < -kTwo63) return Limits::min();
    return static_cast<std::int64_t>(value);
}

}  // namespace hvgm

std::size_t std::hash<hvgm::ValueAnimatable>::operator()(hvgm::ValueAnimatable v) const noexcept {
    // -0 == +0, so both must hash as +0.
    return std::hash<double>{}(v.value == 0.0 ? 0.0 : v.value);
}
