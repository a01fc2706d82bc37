#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace hvgm {

/// A number being animated, as the value animator hands it to its callbacks: one double with
/// the arithmetic and comparisons of doubles (a comparison with a NaN is false). Equal values
/// hash alike, +0 and -0 included. A plain value, usable on any thread.
struct ValueAnimatable {
    double value = 0.0;

    constexpr ValueAnimatable() = default;
    constexpr explicit ValueAnimatable(double v) : value(v) {}
    /// Widened exactly.
    constexpr explicit ValueAnimatable(float v) : value(static_cast<double>(v)) {}
    /// The nearest double: integers above 2^53 do not all survive.
    template <std::signed_integral I>
    constexpr explicit ValueAnimatable(I v) : value(static_cast<double>(static_cast<std::int64_t>(v))) {}

    /// Seconds.
    constexpr double timeInterval() const { return value; }
    /// The platform's graphics float, a double here.
    constexpr double cg() const { return value; }
    /// Truncated toward zero. Not a number gives 0; values beyond the integer range (infinities
    /// included) give the nearest end of the range, where a plain conversion would be undefined.
    std::int64_t i() const;
    /// Rounded to the nearest float; beyond the float range this is an infinity.
    constexpr float f() const { return static_cast<float>(value); }
    constexpr double d() const { return value; }

    friend constexpr ValueAnimatable operator+(ValueAnimatable l, ValueAnimatable r) {
        return ValueAnimatable(l.value + r.value);
    }
    friend constexpr ValueAnimatable operator-(ValueAnimatable l, ValueAnimatable r) {
        return ValueAnimatable(l.value - r.value);
    }
    friend constexpr ValueAnimatable operator-(ValueAnimatable v) { return ValueAnimatable(-v.value); }
    friend constexpr ValueAnimatable& operator+=(ValueAnimatable& l, ValueAnimatable r) {
        l.value = l.value + r.value;
        return l;
    }
    friend constexpr ValueAnimatable& operator-=(ValueAnimatable& l, ValueAnimatable r) {
        l.value = l.value - r.value;
        return l;
    }
    friend constexpr ValueAnimatable operator*(ValueAnimatable v, double factor) {
        return ValueAnimatable(v.value * factor);
    }
    friend constexpr ValueAnimatable operator/(ValueAnimatable v, double divisor) {
        return ValueAnimatable(v.value / divisor);
    }
    friend constexpr ValueAnimatable& operator*=(ValueAnimatable& v, double factor) {
        v.value = v.value * factor;
        return v;
    }
    // Spelled out rather than defaulted: a defaulted <=> would make every comparison go through
    // a partial ordering, and these must be exactly the double's operators.
    friend constexpr bool operator==(ValueAnimatable l, ValueAnimatable r) { return l.value == r.value; }
    friend constexpr bool operator<(ValueAnimatable l, ValueAnimatable r) { return l.value < r.value; }
    friend constexpr bool operator<=(ValueAnimatable l, ValueAnimatable r) { return l.value <= r.value; }
    friend constexpr bool operator>(ValueAnimatable l, ValueAnimatable r) { return l.value > r.value; }
    friend constexpr bool operator>=(ValueAnimatable l, ValueAnimatable r) { return l.value >= r.value; }
};

/// A start or end value handed to the value animator: a signed 64-bit integer (or any smaller
/// signed integer), a 32-bit float or a double, each converted as `ValueAnimatable` converts
/// it. Implicit, so that lists of mixed numbers read naturally: `{0, 1.5f, 2.0}`.
class AnimatableValueType {
  public:
    template <std::signed_integral I>
    constexpr AnimatableValueType(I v) : value_(v) {}
    constexpr AnimatableValueType(float v) : value_(v) {}
    constexpr AnimatableValueType(double v) : value_(v) {}

    constexpr ValueAnimatable toAnimatable() const { return value_; }

  private:
    ValueAnimatable value_;
};

}  // namespace hvgm

template <>
struct std::hash<hvgm::ValueAnimatable> {
    std::size_t operator()(hvgm::ValueAnimatable v) const noexcept;
};
