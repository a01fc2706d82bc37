#include "route/route_progress.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/hv_geometry_utils.hpp"

namespace {

using hvgm::RouteProgress;
using platform::Coordinate;

double eastDegrees(double metres) { return metres / 6371009.0 * 180.0 / M_PI; }
double metres(Coordinate a, Coordinate b) {
    return hv::HVGeometryUtils::distance(hv::HVGeoPoint(a), hv::HVGeoPoint(b));
}

const Coordinate kA{0, 0};
const Coordinate kB{0, eastDegrees(100)};
// Legs of 60 m and 40 m along the equator.
const std::vector<Coordinate> kTwoLegs{{0, 0}, {0, eastDegrees(60)}, {0, eastDegrees(100)}};
// Two legs of exactly the same length, so that half the total lands on the middle vertex.
const std::vector<Coordinate> kEvenLegs{{0, -eastDegrees(50)}, {0, 0}, {0, eastDegrees(50)}};

struct PathCase {
    std::string name;
    std::vector<Coordinate> route;
    double value;
    std::size_t count;      // points in the path
    std::size_t vertices;   // leading points that are route vertices
    double lastFromVertex;  // metres from the last vertex kept to the path's end
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class ProgressPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ProgressPath, KeepsThePassedVerticesAndEndsOnTheLegBeingWalked) {
    const auto& c = GetParam();
    const RouteProgress progress(c.route);
    const auto path = progress.pathAt(c.value);
    ASSERT_EQ(path.count(), c.count);
    for (std::size_t i = 0; i < c.vertices; ++i) EXPECT_EQ(path.coordinate(i), c.route[i]) << i;
    if (c.count > c.vertices) {
        // The rounding of two spheres (6371009 m for distances, 6378137 m for the walk) stays
        // well under a decimetre here.
        EXPECT_NEAR(metres(c.route[c.vertices - 1], path.coordinate(c.count - 1)), c.lastFromVertex, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fractions, ProgressPath,
    ::testing::Values(PathCase{"zero", {kA, kB}, 0.0, 2, 1, 0.0}, PathCase{"half", {kA, kB}, 0.5, 2, 1, 50.0},
                      PathCase{"halfOfUnevenLegs", kTwoLegs, 0.5, 2, 1, 50.0},
                      PathCase{"onAnInnerVertex", kEvenLegs, 0.5, 3, 2, 0.0},
                      PathCase{"whole", kTwoLegs, 1.0, 3, 3, 0.0}, PathCase{"empty", {}, 0.5, 0, 0, 0.0},
                      PathCase{"onePoint", {kA}, 0.5, 1, 1, 0.0}, PathCase{"allEqual", {kA, kA, kA}, 0.5, 3, 3, 0.0}),
    [](const auto& info) { return info.param.name; });

TEST(RouteProgressTest, MeasuresTheRouteWithTheCoreDistance) {
    EXPECT_NEAR(RouteProgress(kTwoLegs).total(), 100.0, 1e-6);
    EXPECT_EQ(RouteProgress({kA}).total(), 0.0);
}

TEST(RouteProgressTest, HalfWayLiesOnTheBearingTowardsTheNextVertex) {
    const Coordinate north{0.001, 0.001};
    const auto path = RouteProgress({kA, north}).pathAt(0.5);
    ASSERT_EQ(path.count(), 2u);
    EXPECT_NEAR(hv::HVGeometryUtils::bearingBetweenPoints(kA, path.coordinate(1)),
                hv::HVGeometryUtils::bearingBetweenPoints(kA, north), 1e-6);
}

TEST(RouteProgressTest, DestinationPointWalksTheLargerSphere) {
    // A quarter of the way round a sphere of 6378137 m, due east from the equator.
    const auto p = RouteProgress::destinationPoint({0, 10}, M_PI / 2 * 6378137.0, 90);
    EXPECT_NEAR(p.latitude, 0.0, 1e-9);
    EXPECT_NEAR(p.longitude, 100.0, 1e-9);
    // Past the antimeridian the longitude is not brought back into range.
    EXPECT_GT(RouteProgress::destinationPoint({0, 179}, 300000, 90).longitude, 180.0);
    const auto pole = RouteProgress::destinationPoint({90, 0}, 1000, 180);
    EXPECT_TRUE(std::isfinite(pole.latitude) && std::isfinite(pole.longitude));
}

}  // namespace
