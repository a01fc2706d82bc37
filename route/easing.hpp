#pragma once

#include <functional>

namespace hvgm {

/// An easing curve: the value at time `t` of a leg that starts at `b`, changes by `c` and lasts
/// `d` seconds (`t` runs from 0 to `d`). A curve keeps nothing between calls and may be called
/// on any thread. With `d` 0 the result follows floating-point rules (a NaN or an infinity).
using EasingCurve = std::function<double(double t, double b, double c, double d)>;

/// Straight-line easing. All four curves are the same: ((t × c) ÷ d) + b.
struct EaseLinear {
    static EasingCurve easeNone();
    static EasingCurve easeIn();
    static EasingCurve easeOut();
    static EasingCurve easeInOut();
};

/// Quarter- and half-wave sine easing. Each is evaluated in one fixed order, which decides the
/// last bits of the result: easeOut and easeInOut reach exactly b + c at t = d, easeIn only
/// within rounding.
struct EaseSine {
    /// Kept for callers that read it; no curve uses it.
    static constexpr int strength = 1;

    /// (c − (cos((t ÷ d) × π/2) × c)) + b
    static EasingCurve easeIn();
    /// (sin((t ÷ d) × π/2) × c) + b
    static EasingCurve easeOut();
    /// b + ((c × −0.5) × (cos((t × π) ÷ d) + (−1)))
    static EasingCurve easeInOut();
};

}  // namespace hvgm
