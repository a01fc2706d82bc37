#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "platform/mapsdk/geometry_utils.hpp"
#include "route/path_smoother.hpp"

namespace {

using gms::MutablePath;
using hvgm::PathSmoother;
using platform::Coordinate;

// Corners are built by walking from a start point: each leg is a length in metres and a
// heading, so the cases read as the worked examples they are.
struct Leg {
    double meters;
    double heading;
};

std::vector<Coordinate> walk(std::vector<Leg> legs) {
    std::vector<Coordinate> points{{52.52, 13.405}};
    for (const Leg& leg : legs) points.push_back(gms::geometryOffset(points.back(), leg.meters, leg.heading));
    return points;
}

double meters(Coordinate a, Coordinate b) { return gms::geometryDistance(a, b); }

Coordinate bezier(Coordinate p0, Coordinate p1, Coordinate p2, double t) {
    const double u = 1 - t;
    return {u * u * p0.latitude + 2 * u * t * p1.latitude + t * t * p2.latitude,
            u * u * p0.longitude + 2 * u * t * p1.longitude + t * t * p2.longitude};
}

void expectNear(Coordinate actual, Coordinate expected, const char* what) {
    EXPECT_NEAR(actual.latitude, expected.latitude, 1e-12) << what;
    EXPECT_NEAR(actual.longitude, expected.longitude, 1e-12) << what;
}

// Checks one rounded corner in `out` starting at `at`: the fillet's ends lie on the two legs at
// the given distances from the corner, and the three curve points follow in order.
void expectFillet(const std::vector<Coordinate>& out, std::size_t at, Coordinate from, Coordinate corner, Coordinate to,
                  double backMeters, double aheadMeters) {
    const Coordinate a = out.at(at), b = out.at(at + 4);
    EXPECT_NEAR(meters(a, corner), backMeters, 1e-6);
    EXPECT_NEAR(meters(from, a) + meters(a, corner), meters(from, corner), 1e-6) << "a lies on the incoming leg";
    EXPECT_NEAR(meters(corner, b), aheadMeters, 1e-6);
    EXPECT_NEAR(meters(corner, b) + meters(b, to), meters(corner, to), 1e-6) << "b lies on the outgoing leg";
    expectNear(out.at(at + 1), bezier(a, corner, b, 0.25), "t = 0.25");
    expectNear(out.at(at + 2), bezier(a, corner, b, 0.5), "t = 0.5");
    expectNear(out.at(at + 3), bezier(a, corner, b, 0.75), "t = 0.75");
}

// Catches a short path that is touched (or loses its label) and an input changed in place.
TEST(PathSmoother, ReturnsShortPathsAsEqualCopies) {
    const std::vector<Coordinate> points = walk({{10, 0}, {10, 90}});
    for (std::size_t n = 0; n <= 2; ++n) {
        MutablePath path(std::vector<Coordinate>(points.begin(), points.begin() + static_cast<long>(n)));
        path.accessibilityLabel = "route";
        EXPECT_EQ(PathSmoother::smooth(path), path) << n;
    }
    MutablePath corner(points);
    corner.accessibilityLabel = "route";
    const MutablePath before = corner;
    EXPECT_EQ(PathSmoother::smooth(corner).accessibilityLabel, "route");
    EXPECT_EQ(corner, before);
}

struct CornerCase {
    const char* name;
    std::vector<Leg> legs;
    // Per corner: metres back and ahead of the fillet's ends, or a negative value for a corner
    // kept sharp.
    std::vector<std::pair<double, double>> fillets;
};
void PrintTo(const CornerCase& c, std::ostream* os) { *os << c.name << " (" << c.legs.size() << " legs)"; }

class PathSmootherCorners : public ::testing::TestWithParam<CornerCase> {};

// Catches fillet ends at the wrong distance (the 1 m reach, the halfway cap on legs under
// 2 m), a second corner measured from the input vertex instead of the first fillet's end,
// curve points out of order, and the 0.1 m limit applied the wrong way.
TEST_P(PathSmootherCorners, RoundsEachCornerAsItsLegsAllow) {
    const auto& c = GetParam();
    const std::vector<Coordinate> in = walk(c.legs);
    const std::vector<Coordinate> out = PathSmoother::smooth(MutablePath(in)).coordinates();

    std::size_t expectedCount = 2;
    for (const auto& f : c.fillets) expectedCount += f.first < 0 ? 1 : 5;
    ASSERT_EQ(out.size(), expectedCount);
    EXPECT_EQ(out.front(), in.front());
    EXPECT_EQ(out.back(), in.back());

    std::size_t at = 1;
    for (std::size_t k = 0; k < c.fillets.size(); ++k) {
        SCOPED_TRACE("corner " + std::to_string(k + 1));
        const Coordinate corner = in[k + 1];
        if (c.fillets[k].first < 0) {
            EXPECT_EQ(out.at(at), corner);
            at += 1;
        } else {
            expectFillet(out, at, out.at(at - 1), corner, in[k + 2], c.fillets[k].first, c.fillets[k].second);
            at += 5;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, PathSmootherCorners,
    ::testing::Values(
        CornerCase{"legs_of_10m", {{10, 0}, {10, 90}}, {{1, 1}}},
        CornerCase{"legs_of_1_5m_use_the_midpoints", {{1.5, 0}, {1.5, 90}}, {{0.75, 0.75}}},
        CornerCase{"straight_stretch_is_still_rounded", {{10, 45}, {10, 45}}, {{1, 1}}},
        CornerCase{"repeated_point_stays_sharp", {{10, 0}, {0, 0}, {10, 90}}, {{-1, -1}, {-1, -1}}},
        // The second corner's incoming leg runs from the first fillet's end, 1 m past the first
        // corner: 9 m, so its fillet starts 1 m before the corner.
        CornerCase{"second_corner_after_10m_middle_leg", {{10, 0}, {10, 90}, {10, 180}}, {{1, 1}, {1, 1}}},
        // Measured from the first fillet's end the middle leg is 1.5 m, so the second fillet
        // starts halfway, 0.75 m before the corner; from the input vertex it would be 1 m.
        CornerCase{"second_corner_after_2_5m_middle_leg", {{10, 0}, {2.5, 90}, {10, 180}}, {{1, 1}, {0.75, 1}}},
        CornerCase{"leg_just_over_the_limit", {{10, 0}, {0.1001, 90}}, {{1, 0.05005}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Catches a limit applied with the wrong sense or at the wrong place: a leg at the 0.1 m limit
// (as close below it as coordinates get) keeps its corner sharp, whichever side it is on.
TEST(PathSmoother, KeepsACornerWithALegAtTheLimit) {
    const Coordinate start{52.52, 13.405};
    Coordinate end = gms::geometryOffset(start, 0.1, 90);
    while (meters(start, end) > 0.1) end.longitude = std::nextafter(end.longitude, start.longitude);
    ASSERT_GT(meters(start, end), 0.1 - 1e-9);
    const Coordinate far = gms::geometryOffset(end, 10, 0);
    const Coordinate before = gms::geometryOffset(start, 10, 180);

    const std::vector<Coordinate> shortOut{before, start, end};
    EXPECT_EQ(PathSmoother::smooth(MutablePath(shortOut)).coordinates(), shortOut);
    const std::vector<Coordinate> shortIn{start, end, far};
    EXPECT_EQ(PathSmoother::smooth(MutablePath(shortIn)).coordinates(), shortIn);
}

}  // namespace
