#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <unordered_set>

#include "route/animatable_value.hpp"

namespace {

using hvgm::AnimatableValueType;
using hvgm::ValueAnimatable;

// Catches conversions that lose or invent precision: an int64 must round to the nearest double,
// a float must widen exactly, and a start list of mixed numbers must accept every listed type.
TEST(AnimatableValueType, ConvertsEachNumberTypeAsItsDoubleWould) {
    const std::int64_t big = (std::int64_t{1} << 53) + 1;  // no double holds it
    EXPECT_EQ(AnimatableValueType(big).toAnimatable().value, 9007199254740992.0);
    EXPECT_EQ(ValueAnimatable(big).value, 9007199254740992.0);
    EXPECT_EQ(AnimatableValueType(0.1f).toAnimatable().value, static_cast<double>(0.1f));
    EXPECT_NE(AnimatableValueType(0.1f).toAnimatable().value, 0.1);
    EXPECT_EQ(AnimatableValueType(0.1).toAnimatable().value, 0.1);
    const std::vector<AnimatableValueType> mixed{1, std::int64_t{-2}, 2.5f, 3.25};
    EXPECT_EQ(mixed[0].toAnimatable(), ValueAnimatable(1.0));
    EXPECT_EQ(mixed[1].toAnimatable(), ValueAnimatable(-2.0));
    EXPECT_EQ(mixed[2].toAnimatable(), ValueAnimatable(2.5));
    EXPECT_EQ(mixed[3].toAnimatable(), ValueAnimatable(3.25));
}

// Catches a truncation that rounds (or floors) and a conversion that is undefined out of range.
TEST(ValueAnimatable, ReadsBackAsEachNumberType) {
    EXPECT_EQ(ValueAnimatable(2.9).i(), 2);
    EXPECT_EQ(ValueAnimatable(-2.9).i(), -2);
    EXPECT_EQ(ValueAnimatable(std::nan("")).i(), 0);
    EXPECT_EQ(ValueAnimatable(1e300).i(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(ValueAnimatable(-std::numeric_limits<double>::infinity()).i(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(ValueAnimatable(-9223372036854775808.0).i(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(ValueAnimatable(0.1).f(), 0.1f);
    EXPECT_EQ(ValueAnimatable(1.0 + 1e-12).f(), 1.0f);
    EXPECT_EQ(ValueAnimatable(1.5).d(), 1.5);
    EXPECT_EQ(ValueAnimatable(1.5).cg(), 1.5);
    EXPECT_EQ(ValueAnimatable(1.5).timeInterval(), 1.5);
}

// Catches operators that mix up their operands or change the wrong side in place.
TEST(ValueAnimatable, ArithmeticIsThatOfTheDoubles) {
    const ValueAnimatable a(0.1), b(0.2);
    EXPECT_EQ((a + b).value, 0.1 + 0.2);
    EXPECT_EQ((a - b).value, 0.1 - 0.2);
    EXPECT_EQ((-a).value, -0.1);
    EXPECT_EQ((a * 3.0).value, 0.1 * 3.0);
    EXPECT_EQ((a / 3.0).value, 0.1 / 3.0);
    ValueAnimatable c = a;
    c += b;
    EXPECT_EQ(c.value, 0.1 + 0.2);
    c -= b;
    EXPECT_EQ(c.value, (0.1 + 0.2) - 0.2);
    c *= 4.0;
    EXPECT_EQ(c.value, ((0.1 + 0.2) - 0.2) * 4.0);
    EXPECT_EQ(b.value, 0.2);
}

struct CompareCase {
    const char* name;
    double lhs, rhs;
    bool eq, lt, le, gt, ge;
};
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name << " (" << c.lhs << " vs " << c.rhs << ")"; }

class ValueAnimatableCompare : public ::testing::TestWithParam<CompareCase> {};

// Catches comparisons derived from one another (a > b as !(a <= b) is true for NaN) and a
// strict/non-strict mix-up on equal values.
TEST_P(ValueAnimatableCompare, ComparesAsDoubles) {
    const auto& c = GetParam();
    const ValueAnimatable l(c.lhs), r(c.rhs);
    EXPECT_EQ(l == r, c.eq);
    EXPECT_EQ(l < r, c.lt);
    EXPECT_EQ(l <= r, c.le);
    EXPECT_EQ(l > r, c.gt);
    EXPECT_EQ(l >= r, c.ge);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
INSTANTIATE_TEST_SUITE_P(Cases, ValueAnimatableCompare,
                         ::testing::Values(CompareCase{"equal", 1, 1, true, false, true, false, true},
                                           CompareCase{"greater", 2, 1, false, false, false, true, true},
                                           CompareCase{"less", 1, 2, false, true, true, false, false},
                                           CompareCase{"signed_zeros", -0.0, 0.0, true, false, true, false, true},
                                           CompareCase{"nan_left", kNaN, 1, false, false, false, false, false},
                                           CompareCase{"nan_both", kNaN, kNaN, false, false, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Catches hashing the raw bits, which would put -0 and +0 (equal values) in different buckets.
TEST(ValueAnimatable, EqualValuesHashAlike) {
    std::hash<ValueAnimatable> hash;
    EXPECT_EQ(hash(ValueAnimatable(-0.0)), hash(ValueAnimatable(0.0)));
    std::unordered_set<ValueAnimatable> set{ValueAnimatable(0.0)};
    EXPECT_TRUE(set.count(ValueAnimatable(-0.0)));
    EXPECT_EQ(hash(ValueAnimatable(2.5)), hash(ValueAnimatable(2.5)));
}

}  // namespace
