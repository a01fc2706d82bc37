/*
 * Checks each easing curve in two ways, each curve built fresh from a factory pointer and called
 * as curve(t, b, c, d): time, start value, change, duration. The shape test evaluates every curve
 * at its start, at its end and at five inner times, for a change of +10 and of −10. The pinned
 * test compares one evaluation per curve with an exact expected double.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "route/easing.hpp"

namespace {

using hvgm::EaseLinear;
using hvgm::EaseSine;
using hvgm::EasingCurve;

// Says on which side of the straight line from b to b + change a curve must lie between its ends.
enum class Shape { linear, sineIn, sineOut, sineInOut };

struct CurveCase {
    const char* name;
    EasingCurve (*make)();
    Shape shape;
    // When false, the value at t = d may differ from b + change by up to 1e-12 instead of matching
    // exactly; the linear and sine_in cases use this.
    bool exactAtEnd;
};
void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.name; }

class EasingCurves : public ::testing::TestWithParam<CurveCase> {};

// Catches a curve that misses its start or end value, runs the wrong way for a negative
// change, or bends the wrong way (sine-in must lag the straight line, sine-out lead it).
TEST_P(EasingCurves, RunFromStartToEndWithTheirShape) {
    const auto& c = GetParam();
    const EasingCurve curve = c.make();
    for (const double change : {10.0, -10.0}) {
        SCOPED_TRACE(change);
        const double b = 3.0, d = 2.0;
        EXPECT_EQ(curve(0.0, b, change, d), b);
        if (c.exactAtEnd) {
            EXPECT_EQ(curve(d, b, change, d), b + change);
        } else {
            EXPECT_NEAR(curve(d, b, change, d), b + change, 1e-12);
        }
        for (const double t : {0.2, 0.5, 1.0, 1.5, 1.9}) {
            const double linear = b + change * t / d;
            const double v = curve(t, b, change, d);
            // Multiplying by the sign of the change makes "ahead" mean nearer the end value in
            // either direction. With b 3, change −10 and t 0.5, linear is 3 − 10·0.5/2 = 0.5, and
            // a v of 0.0 gives (0 − 0.5)·(−1) = 0.5, which is ahead.
            const double ahead = (v - linear) * (change > 0 ? 1 : -1);  // > 0: ahead of the straight line
            switch (c.shape) {
                case Shape::linear:
                    EXPECT_NEAR(v, linear, 1e-12) << t;
                    break;
                case Shape::sineIn:
                    EXPECT_LT(ahead, 0) << t;
                    break;
                case Shape::sineOut:
                    EXPECT_GT(ahead, 0) << t;
                    break;
                case Shape::sineInOut:
                    // t = 1.0 is half of d = 2, so the curve must lag before it, lead after it and
                    // pass b + change/2 at it.
                    if (t < 1.0) {
                        EXPECT_LT(ahead, 0) << t;
                    } else if (t > 1.0) {
                        EXPECT_GT(ahead, 0) << t;
                    } else {
                        EXPECT_NEAR(v, b + change / 2, 1e-12);
                    }
                    break;
            }
        }
    }
}

// All four linear factories are held to the same straight line.
INSTANTIATE_TEST_SUITE_P(Curves, EasingCurves,
                         ::testing::Values(CurveCase{"linear_none", &EaseLinear::easeNone, Shape::linear, false},
                                           CurveCase{"linear_in", &EaseLinear::easeIn, Shape::linear, false},
                                           CurveCase{"linear_out", &EaseLinear::easeOut, Shape::linear, false},
                                           CurveCase{"linear_in_out", &EaseLinear::easeInOut, Shape::linear, false},
                                           CurveCase{"sine_in", &EaseSine::easeIn, Shape::sineIn, false},
                                           CurveCase{"sine_out", &EaseSine::easeOut, Shape::sineOut, true},
                                           CurveCase{"sine_in_out", &EaseSine::easeInOut, Shape::sineInOut, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PinnedCase {
    const char* name;
    EasingCurve (*make)();
    double t, b, c, d;
    double expected;
};
void PrintTo(const PinnedCase& c, std::ostream* os) {
    *os << c.name << " (t " << c.t << ", b " << c.b << ", c " << c.c << ", d " << c.d << ")";
}

class EasingPinnedBits : public ::testing::TestWithParam<PinnedCase> {};

// Each input was picked so that an algebraically equal rearrangement of the formula (t/d before
// × c, c·(1 − cos) instead of c − cos·c, and the like) gives a different last bit.
TEST_P(EasingPinnedBits, EvaluatesInItsOwnOrder) {
    const auto& c = GetParam();
    // Compared exactly, with no tolerance, so a difference in the last bit fails the case.
    EXPECT_EQ(c.make()(c.t, c.b, c.c, c.d), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Curves, EasingPinnedBits,
    ::testing::Values(PinnedCase{"linear", &EaseLinear::easeInOut, 0.7, 0.1, 0.7, 0.9, 0x1.49f49f49f49f4p-1},
                      PinnedCase{"sine_in", &EaseSine::easeIn, 0.3, 0.7, 1.9, 1.1, 0x1.be4f5bd3b790cp-1},
                      PinnedCase{"sine_out", &EaseSine::easeOut, 0.37, 0.1, 0.2, 0.7, 0x1.fb222fc46c4ffp-3},
                      PinnedCase{"sine_in_out", &EaseSine::easeInOut, 0.013, 0.5, 0.3, 0.02, 0x1.6faa9dcd85d73p-1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
