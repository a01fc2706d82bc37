/*
 * Tests the distance matrix service end to end: decoding Google's JSON replies into
 * GoogleDistanceMatrix and converting them to the core's HVDistanceMatrixResult, cutting origin
 * and destination lists to the service limits, and the query client against a LoopbackServer on
 * 127.0.0.1. Reply tests read recorded replies through readTestData. Client tests give each
 * GMDistanceMatrixService the server's URL and HTTP client, then read back the request target the
 * server recorded. Pruning cases place points on straight lines, so a point's distance to a centre
 * follows the index k that placed it. The last tests check that a stop token ends a query in the
 * transport, in decoding and in conversion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <numeric>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/net/http_client.hpp"
#include "platform/net/transport_error.hpp"
#include "services/gm_distance_matrix_service.hpp"
#include "services/gm_request_error.hpp"
#include "services/gm_service_error.hpp"
#include "services/google_decoding_error.hpp"
#include "services/google_distance_matrix.hpp"
#include "tests/services/decoding_expectations.hpp"
#include "tests/services/loopback_server.hpp"

namespace hvgm {
namespace {

using services_test::LoopbackServer;
using services_test::readTestData;
using Items = std::vector<std::pair<std::string, std::string>>;

// The key every client here is built with; the failure test also has the server echo it in an
// error message, to check that no error text carries it.
constexpr const char* kKey = "matrix-key";
// Path the loopback URLs are built on; the walking test checks that each request target starts
// with it followed by "?".
const std::string kPath = "/maps/api/distancematrix/json";

// A clock that always returns the given instant, so the departure_time a query derives from "now"
// is known in advance: the walking test expects 1700000000.6 to be sent as 1700000011 and
// 1700000000.4 as 1700000010, ten seconds later and rounded to the nearest second.
GMDistanceMatrixService::Clock fixedClock(double seconds) {
    return [seconds] { return hv::dateFromSecondsSince1970(seconds); };
}

// ---- Reply decoding and conversion ----

struct MatrixFixture {
    // Recorded reply, read from webservices/distancematrix/ in the test data.
    std::string file;
    // Top-level status the converted result must carry.
    std::string status;
    // Element count expected in each row; its size is the row count, so the empty list for the
    // error reply means rows present but empty.
    std::vector<std::size_t> elementsPerRow;
};

// Catches real replies that fail to decode, or whose rows and elements lose their order or
// their values on the way into the core's model.
TEST(DistanceMatrixRealReply, DecodesAndConvertsEveryReply) {
    const std::vector<MatrixFixture> cases = {
        {"gdocs-1x1-washington-newyork.json", "OK", {1}},
        {"gdocs-1x4-latlng.json", "OK", {4}},
        {"gdocs-2x2-bicycling-french.json", "OK", {2, 2}},
        {"gdocs-2x2-boston-traffic.json", "OK", {2, 2}},
        {"gdocs-element-zero-results.json", "OK", {1}},
        {"gdocs-invalid-request-error-message.json", "INVALID_REQUEST", {}},
        {"go-client-1x1-mexico-traffic.json", "OK", {1}},
        {"go-client-1x1-singapore-traffic.json", "OK", {1}},
        {"go-client-2x1-sydney-pyrmont-parramatta.json", "OK", {1, 1}},
        {"java-client-8x5-australia.json", "OK", {5, 5, 5, 5, 5, 5, 5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto reply = fromJson<GoogleDistanceMatrix>(readTestData("webservices/distancematrix/" + c.file));
        const auto result = reply.asDistanceMatrixResult();
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.origin_addresses, reply.originAddresses);
        EXPECT_EQ(result.destination_addresses, reply.destinationAddresses);
        // Rows must be present even for the error reply, since every row below is read through
        // them.
        ASSERT_TRUE(result.rows);
        ASSERT_EQ(result.rows->size(), c.elementsPerRow.size());
        for (std::size_t r = 0; r < c.elementsPerRow.size(); ++r) {
            // value() fails the test if a converted row lacks its element list.
            const auto& elements = result.rows->at(r).elements.value();
            ASSERT_EQ(elements.size(), c.elementsPerRow[r]);
            for (std::size_t e = 0; e < elements.size(); ++e) {
                // The same element as decoded, before conversion, serves as the expectation.
                const auto& source = reply.rows->at(r).elements->at(e);
                // The converted distance is read without a check, so conversion must fill it in: a
                // missing distance or value becomes 0, matching the fallback on the right.
                EXPECT_EQ(elements[e].distance->value, source.distance ? source.distance->value.value_or(0) : 0.0);
                // Duration text has no fallback: an absent duration or text stays absent after
                // conversion.
                EXPECT_EQ(elements[e].duration->text, source.duration ? source.duration->text : std::nullopt);
                EXPECT_EQ(elements[e].status, source.status);
            }
        }
    }
}

// Catches the published values misread: the first Washington element, the French text with its
// narrow no-break space, and an element with only a status.
TEST(DistanceMatrixRealReply, KeepsValuesTextsAndStatusOnlyElements) {
    const auto washington =
        fromJson<GoogleDistanceMatrix>(readTestData("webservices/distancematrix/gdocs-1x1-washington-newyork.json"))
            .asDistanceMatrixResult();
    const auto& element = washington.rows->at(0).elements->at(0);
    // HVRoutePropertyInternal pairs the numeric value as given (367654 for "228 mi") with its
    // optional text.
    EXPECT_EQ(element.distance, hv::HVRoutePropertyInternal(367654, "228 mi"));
    EXPECT_EQ(element.duration, hv::HVRoutePropertyInternal(14078, "3 hours 55 mins"));

    const auto french =
        fromJson<GoogleDistanceMatrix>(readTestData("webservices/distancematrix/gdocs-2x2-bicycling-french.json"))
            .asDistanceMatrixResult();
    EXPECT_EQ(french.rows->at(0).elements->at(0).distance->text, "1\u202f712 km");

    const auto zero =
        fromJson<GoogleDistanceMatrix>(readTestData("webservices/distancematrix/gdocs-element-zero-results.json"))
            .asDistanceMatrixResult();
    const auto& only = zero.rows->at(0).elements->at(0);
    // An element with only a status still gets a distance and a duration, each 0 with no text.
    EXPECT_EQ(only.distance, hv::HVRoutePropertyInternal(0, std::nullopt));
    EXPECT_EQ(only.duration, hv::HVRoutePropertyInternal(0, std::nullopt));
    EXPECT_EQ(only.status, "ZERO_RESULTS");
}

// Catches addresses or status copied from a reply without rows, and rows without elements
// dropped instead of kept empty.
TEST(DistanceMatrixConversion, FollowsTheRowsOfTheReply) {
    // A reply without rows converts to an empty result: its status and origin addresses are
    // dropped, not copied.
    EXPECT_EQ(fromJson<GoogleDistanceMatrix>(R"({"status": "OK", "origin_addresses": ["a"]})").asDistanceMatrixResult(),
              hv::HVDistanceMatrixResult{});

    // An empty rows array is kept as an empty list, while fields absent from the JSON stay absent.
    const auto emptyRows = fromJson<GoogleDistanceMatrix>(R"({"rows": []})").asDistanceMatrixResult();
    EXPECT_EQ(emptyRows.rows, std::vector<hv::HVDistanceMatrixRows>{});
    EXPECT_EQ(emptyRows.status, std::nullopt);
    EXPECT_EQ(emptyRows.origin_addresses, std::nullopt);

    // Three rows: full and partial elements, a row with no elements key, and elements missing
    // values or texts; unknown keys such as "extra" and "unknown" must not break decoding.
    const auto result = fromJson<GoogleDistanceMatrix>(R"({
        "rows": [{"elements": [{"distance": {"value": 1234, "text": "1.2 km"}, "duration": {"value": 300}},
                               {"distance": {"value": 12.5}, "status": "OK", "extra": [1]},
                               {}]},
                 {},
                 {"elements": [{"duration": {"text": "no value"}}, {}, {}]}],
        "status": "OK", "unknown": {"x": null}})")
                            .asDistanceMatrixResult();
    ASSERT_EQ(result.rows->size(), 3u);
    const auto& first = *result.rows->at(0).elements;
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].distance, hv::HVRoutePropertyInternal(1234, "1.2 km"));
    // A duration with a value but no text keeps the value and leaves the text empty.
    EXPECT_EQ(first[0].duration, hv::HVRoutePropertyInternal(300, std::nullopt));
    // A fractional value, 12.5, is kept as it is, not rounded.
    EXPECT_EQ(first[1].distance, hv::HVRoutePropertyInternal(12.5, std::nullopt));
    EXPECT_EQ(first[1].status, "OK");
    // The empty element {} converts to 0 with no text.
    EXPECT_EQ(first[2].distance, hv::HVRoutePropertyInternal(0, std::nullopt));
    // The row written as {} keeps its place as a row with an empty element list, so later rows
    // keep their indices.
    EXPECT_EQ(result.rows->at(1).elements, std::vector<hv::HVDistanceMatrixElements>{});
    // A text without a value gets value 0 and keeps the text.
    EXPECT_EQ(result.rows->at(2).elements->at(0).duration, hv::HVRoutePropertyInternal(0, "no value"));
    EXPECT_EQ(result.rows->at(2).elements->size(), 3u);
}

struct MatrixFailureCase {
    // Input text to decode.
    std::string json;
    // Failure kind the decoder must report.
    GoogleDecodingError::Kind kind;
    // Where the failure lies, written from the root $ with .name for keys and [i] for array
    // indices.
    std::string path;
};

// Catches values of the wrong JSON type accepted, or failures without their place.
TEST(DistanceMatrixDecoding, FailsOnValuesOfTheWrongType) {
    // Bad roots fail at $ itself; the deeper cases check that the path names the exact key and
    // index, and that a null inside a string array counts as valueNotFound rather than
    // typeMismatch.
    const std::vector<MatrixFailureCase> cases = {
        {"[]", GoogleDecodingError::Kind::typeMismatch, "$"},
        {"not json", GoogleDecodingError::Kind::dataCorrupted, "$"},
        {R"({"rows": {}})", GoogleDecodingError::Kind::typeMismatch, "$.rows"},
        {R"({"status": 1})", GoogleDecodingError::Kind::typeMismatch, "$.status"},
        {R"({"origin_addresses": ["a", null]})", GoogleDecodingError::Kind::valueNotFound, "$.origin_addresses[1]"},
        {R"({"rows": [{"elements": [{}, {"status": 2}]}]})", GoogleDecodingError::Kind::typeMismatch,
         "$.rows[0].elements[1].status"},
        {R"({"rows": [{"elements": [{"distance": {"value": "1"}}]}]})", GoogleDecodingError::Kind::typeMismatch,
         "$.rows[0].elements[0].distance.value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Checks that c.json fails to decode with this kind at this path.
        services_test::expectDecodingFailure<GoogleDistanceMatrix>(c.json, c.kind, c.path);
    }
}

// ---- Pruning ----

std::vector<hv::HVPoint> pointsAt(double lat0, double lng0, double dLat, double dLng, const std::vector<int>& ks) {
    std::vector<hv::HVPoint> points;
    for (const int k : ks) points.emplace_back(lat0 + k * dLat, lng0 + k * dLng);
    return points;
}

std::vector<int> range(int from, int to) {  // from..to inclusive
    // Sized to - from + 1, so range(1, 10) holds the ten values 1 to 10.
    std::vector<int> ks(to - from + 1);
    std::iota(ks.begin(), ks.end(), from);
    return ks;
}

// 1..n in a fixed scrambled order (n must not be a multiple of 7).
std::vector<int> scrambled(int n) {
    std::vector<int> ks;
    // i·7 mod n meets every residue once when 7 and n share no factor, which gives a permutation:
    // scrambled(10) is 1, 8, 5, 2, 9, 6, 3, 10, 7, 4.
    for (int i = 0; i < n; ++i) ks.push_back(i * 7 % n + 1);
    return ks;
}

std::vector<hv::HVPoint> firstOf(const std::vector<hv::HVPoint>& points, std::size_t count) {
    // count must not exceed points.size(); the input order is kept.
    return {points.begin(), points.begin() + static_cast<std::ptrdiff_t>(count)};
}

// Concatenates the lists in argument order through a fold over the comma operator.
template <class... Lists>
std::vector<hv::HVPoint> joined(const Lists&... lists) {
    std::vector<hv::HVPoint> out;
    (out.insert(out.end(), lists.begin(), lists.end()), ...);
    return out;
}

// Input lists and the lists pruning must return, compared element by element and in order.
struct PruneCase {
    std::string name;
    std::vector<hv::HVPoint> origins;
    std::vector<hv::HVPoint> destinations;
    std::vector<hv::HVPoint> expectedOrigins;
    std::vector<hv::HVPoint> expectedDestinations;
};

// Read together, the cases expect this: a side of more than 25 points is cut to the 25 nearest the
// centre of the other side's input points, nearest first and earlier first on a tie; a side with
// nothing to rank against keeps its first 25; then, while the product is 100 or more, the last
// point is dropped, destinations first and alternating, so 10x10 becomes 10x9 while 9x11 (99)
// stays.
std::vector<PruneCase> pruneCases() {
    // 25 points on a diagonal in scrambled order; with 25 per side nothing is ranked, so the
    // expected lists are the input's first 10 and 9, not the nearest ones.
    const auto grid25 = pointsAt(1, 1, 0.01, 0.02, scrambled(25));
    const auto grid10 = pointsAt(2, 2, 0.01, 0.0, range(1, 10));
    const auto grid11 = pointsAt(3, 3, 0.0, 0.01, range(1, 11));
    const auto three = std::vector<hv::HVPoint>{{0, 0.1}, {0, -0.1}, {0, 0}};  // centre (0, 0)
    // Near (0, 0), farther for a larger k.
    const auto near = [](const std::vector<int>& ks) { return pointsAt(0, 0, 0.01, 0, ks); };
    // Five far origins pull the centre of the input origins east to longitude 8.33; cut to the
    // 25 near ones, the centre would sit at longitude 0 and rank the western points first.
    const auto far = std::vector<hv::HVPoint>(5, hv::HVPoint(0, 50));
    const auto nearOrigins = pointsAt(0, 0, 0.001, 0, range(1, 25));
    // The destinations' centre sits at longitude 4 (west averages -1.07, east 9.07), so the near
    // origins rank ahead of the five at longitude 50, while from longitude 8.33 all 13 east
    // destinations rank ahead of every western one.
    const auto west = pointsAt(0, -1, 0, -0.01, range(1, 13));
    const auto east = pointsAt(0, 9, 0, 0.01, range(1, 13));
    // tieA and tieB both lie 0.5 from the centre (0, 0) of three, farther than any near point (at
    // most 0.24), so they tie for 25th place.
    const hv::HVPoint tieA(0.5, 0);
    const hv::HVPoint tieB(-0.5, 0);
    // Scrambled, so keeping the first 25 differs from keeping the 25 with the lowest k.
    const auto many = pointsAt(5, 5, 0.1, 0.1, scrambled(30));
    return {
        {"25x25 alternates down to 10x9", grid25, grid25, firstOf(grid25, 10), firstOf(grid25, 9)},
        {"10x10 drops one destination", grid10, grid10, grid10, firstOf(grid10, 9)},
        {"9x11 is below the limit", firstOf(grid10, 9), grid11, firstOf(grid10, 9), grid11},
        {"30x3 keeps the 25 origins nearest the destinations", near(scrambled(30)), three, near(range(1, 25)), three},
        {"1x200 keeps the 25 destinations nearest the origin",
         {hv::HVPoint(10, 10)},
         pointsAt(10, 10, 0, 0.001, scrambled(200)),
         {hv::HVPoint(10, 10)},
         pointsAt(10, 10, 0, 0.001, range(1, 25))},
        {"30x40 ranks both, then alternates", near(scrambled(30)), pointsAt(0, 0, 0, 0.01, scrambled(40)),
         near(range(1, 10)), pointsAt(0, 0, 0, 0.01, range(1, 9))},
        {"the centre of the input origins ranks the destinations", joined(far, nearOrigins), joined(west, east),
         firstOf(nearOrigins, 10), firstOf(east, 9)},
        {"empty origins keep the first 25 destinations", {}, many, {}, firstOf(many, 25)},
        {"empty destinations keep the first 25 origins", many, {}, firstOf(many, 25), {}},
        {"both empty", {}, {}, {}, {}},
        {"a tie at the cut keeps the earlier point", joined(std::vector{tieA}, near(scrambled(24)), std::vector{tieB}),
         three, joined(near(range(1, 24)), std::vector{tieA}), three},
    };
}

// Catches another ranking centre, an unstable sort, the wrong side shortened first, a limit
// off by one, or a crash on an empty side.
TEST(DistanceMatrixPruning, CutsBothListsToTheServiceLimits) {
    // Pruning needs no server, so the service is built from the key alone.
    GMDistanceMatrixService service(kKey);
    for (const auto& c : pruneCases()) {
        SCOPED_TRACE(c.name);
        const auto [origins, destinations] = service.pruneDistanceMatrixDimensions(c.origins, c.destinations);
        EXPECT_EQ(origins, c.expectedOrigins);
        EXPECT_EQ(destinations, c.expectedDestinations);
    }
}

// ---- The client ----

// Catches items out of order or with other texts, "|" not sent as %7C, the caller's
// configuration read, or "now" rounded the wrong way.
TEST(DistanceMatrixClient, SendsItsOwnWalkingConfiguration) {
    LoopbackServer server;
    server.reply(200, R"({"rows": [], "status": "OK"})");
    // Every field here differs from what must be sent: the query ignores the caller's mode,
    // arrival, avoided tolls and language, and sends walking, English and metric instead.
    hv::HVDirectionsConfig callers;
    callers.travelMode = hv::HVTravelMode::transit;
    callers.arrival = hv::dateFromSecondsSince1970(1800000000);
    callers.avoidTypes = std::vector<hv::HVHighway>{{"tolls"}};
    callers.language = "da";
    // Two origins so the %7C separator shows; 55.0 must keep its decimal.
    const std::vector<platform::Coordinate> origins = {{55.0, 12.0}, {55.1, 12.1}};
    // A tiny latitude checks the number format: 0.00001 is expected as 1e-05.
    const std::vector<platform::Coordinate> destinations = {{0.00001, -1.5}};
    for (const auto& [now, sent] :
         std::vector<std::pair<double, std::string>>{{1700000000.6, "1700000011"}, {1700000000.4, "1700000010"}}) {
        SCOPED_TRACE(sent);
        // A new client on each pass, each with its own fixed clock.
        GMDistanceMatrixService client(kKey, server.url(kPath), server.client(), fixedClock(now));
        const auto result = client.query(origins, destinations, callers);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->rows, std::vector<hv::HVDistanceMatrixRows>{});
        // Compared as an ordered list, so the item order is checked too; values are compared while
        // still percent-encoded.
        EXPECT_EQ(server.lastQueryItems(), (Items{{"origins", "55.0,12.0%7C55.1,12.1"},
                                                  {"destinations", "1e-05,-1.5"},
                                                  {"language", "en"},
                                                  {"units", "metric"},
                                                  {"departure_time", sent},
                                                  {"mode", "walking"},
                                                  {"traffic_model", "best_guess"},
                                                  {"transit_routing_preference", "less_walking"},
                                                  {"key", kKey}}));
        // rfind at position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(server.seen().back().target.rfind(kPath + "?", 0), 0u);
    }
}

// Catches lists cut or checked against the limits by the query itself: the service is the one
// to refuse them.
TEST(DistanceMatrixClient, SendsLongListsUnchanged) {
    LoopbackServer server;
    // The service's own refusal of the 900 elements must reach the caller as a GMServiceError.
    server.reply(200, R"({"status": "MAX_ELEMENTS_EXCEEDED"})");
    GMDistanceMatrixService client(kKey, server.url(kPath), server.client());
    std::vector<platform::Coordinate> points;
    for (int i = 0; i < 30; ++i) points.push_back({1.0 + i, 2.0});
    EXPECT_THROW(client.query(points, points, {}), GMServiceError);
    const auto items = server.lastQueryItems();
    // Items 0 and 1 are origins and destinations; the coordinates contain no '%', so 29 separators
    // show that all 30 points were sent.
    for (const int index : {0, 1}) {
        const auto& value = items.at(index).second;
        EXPECT_EQ(std::count(value.begin(), value.end(), '%'), 29) << value;
    }
}

// Catches a request without origins or destinations being sent at all.
TEST(DistanceMatrixClient, RejectsAnEmptySideBeforeSending) {
    LoopbackServer server;
    GMDistanceMatrixService client(kKey, server.url(kPath), server.client());
    const std::vector<platform::Coordinate> one = {{1, 2}};
    EXPECT_THROW(client.query({}, one, {}), GMRequestError);
    EXPECT_THROW(client.query(one, {}, {}), GMRequestError);
    // Nothing reached the server: both calls failed before sending.
    EXPECT_TRUE(server.seen().empty());
}

// Catches decoding errors without the reply's status, or the key leaking through any failure.
TEST(DistanceMatrixClient, ReportsFailuresWithoutTheKey) {
    const std::vector<platform::Coordinate> one = {{1, 2}};
    LoopbackServer server;
    // The echoed key checks redaction, and rows of 5 makes decoding fail after the status is
    // known, so the error must carry both.
    server.reply(200, R"({"status": "REQUEST_DENIED", "error_message": "key matrix-key is invalid", "rows": 5})");
    GMDistanceMatrixService client(kKey, server.url(kPath), server.client());
    try {
        client.query(one, one, {});
        FAIL() << "no error";
    } catch (const GoogleDecodingError& error) {
        const std::string message = error.what();
        EXPECT_EQ(error.path(), "$.rows");
        // The message must name the reply, its status and HTTP code, and show the key only as
        // REDACTED.
        for (const char* text : {"distance matrix reply", "REQUEST_DENIED", "HTTP status 200", "key REDACTED"}) {
            EXPECT_NE(message.find(text), std::string::npos) << message;
        }
        EXPECT_EQ(message.find(kKey), std::string::npos) << message;
    }

    // deadPort gives a loopback port nothing listens on, so the query fails in the transport; this
    // client uses its default HTTP client, not the server's.
    GMDistanceMatrixService unreachable(kKey, "http://127.0.0.1:" + std::to_string(services_test::deadPort()) + kPath);
    try {
        unreachable.query(one, one, {});
        FAIL() << "no error";
    } catch (const platform::TransportError& error) {
        EXPECT_EQ(std::string(error.what()).find(kKey), std::string::npos) << error.what();
    }
}

// Catches a matrix query that ignores its caller's cancellation.
TEST(DistanceMatrixClient, IsCancelledWithItsCaller) {
    LoopbackServer server;
    // Holds the request open until released, so the query is still waiting in the transport when
    // the stop arrives.
    server.setHandler([&server](const httplib::Request&, httplib::Response& response) {
        server.holdUntilReleased();
        response.set_content("{}", "application/json");
    });
    GMDistanceMatrixService client(kKey, server.url(kPath), server.client());
    const std::vector<platform::Coordinate> one = {{1, 2}};
    std::stop_source stop;
    // The query runs on another thread with the stop source's token; the references it captures
    // stay valid because result is waited on below.
    auto result = std::async(std::launch::async, [&] { return client.query(one, one, {}, stop.get_token()); });
    // Stopping only once the server has the request checks cancellation during the transfer, not
    // before sending.
    ASSERT_TRUE(server.waitForRequest());
    stop.request_stop();
    // A bounded wait, so a query that ignored the stop fails the test instead of hanging it.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_THROW(result.get(), platform::CancellationError);
    // Lets the held handler return so the server thread is free.
    server.release();
}

// Catches a stop that is only looked at by the transport: a large reply then goes on being
// decoded and converted for seconds and ends with a normal result.
TEST(DistanceMatrixReply, StopsWhileDecodingAndConverting) {
    std::string json = R"({"destination_addresses": [], "origin_addresses": [], "status": "OK", "rows": [)";
    // Three rows of one status-only element each, joined with commas after the first.
    for (int row = 0; row < 3; ++row) json += std::string(row ? "," : "") + R"({"elements": [{"status": "OK"}]})";
    json += "]}";
    std::stop_source stopped;
    // The stop is requested before any decoding starts, so the first check decoding makes must
    // throw.
    stopped.request_stop();
    {
        // While the scope lives, decoding watches this token.
        const json::StopScope scope(stopped.get_token());
        EXPECT_THROW(fromJson<GoogleDistanceMatrix>(json), platform::CancellationError);
    }
    const auto reply = fromJson<GoogleDistanceMatrix>(json);  // the scope has ended
    // Conversion takes its token as an argument, apart from the decoding scope.
    EXPECT_THROW(reply.asDistanceMatrixResult(stopped.get_token()), platform::CancellationError);
    // A fresh source's token is never stopped, so all 3 rows convert.
    EXPECT_EQ(reply.asDistanceMatrixResult(std::stop_source().get_token()).rows->size(), 3u);
}

}  // namespace
}  // namespace hvgm
