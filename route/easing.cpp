#include "route/easing.hpp"

#include <cmath>

namespace hvgm {
namespace {

// The doubles nearest to π/2 and π.
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;

// Each factory hands out the same plain function, so a curve never allocates or captures.
double linear(double t, double b, double c, double d) { return ((t * c) / d) + b; }
double sineIn(double t, double b, double c, double d) { return (c - (std::cos((t / d) * kHalfPi) * c)) + b; }
double sineOut(double t, double b, double c, double d) { return (std::sin((t / d) * kHalfPi) * c) + b; }
double sineInOut(double t, double b, double c, double d) { return b + ((c * -0.5) * (std::cos((t * kPi) / d) + (-1))); }

}  // namespace

EasingCurve EaseLinear::easeNone() { return linear; }
EasingCurve EaseLinear::easeIn() { return linear; }
EasingCurve EaseLinear::easeOut() { return linear; }
EasingCurve EaseLinear::easeInOut() { return linear; }

EasingCurve EaseSine::easeIn() { return sineIn; }
EasingCurve EaseSine::easeOut() { return sineOut; }
EasingCurve EaseSine::easeInOut() { return sineInOut; }

}  // namespace hvgm
