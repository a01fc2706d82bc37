/*
 * Drives GMDirectionsService against a loopback HTTP server and checks what crosses the wire and
 * what comes back. The server records each request, so tests can compare the query items in order,
 * the single time item, the percent-encoded key and what carries over between queries. Other tests
 * feed replies or faults back and check the decoding and transport errors, and that no message
 * shows the key. A further test checks that a waiting query stops when its stop token is
 * triggered. Each service is built from the key, the request URL and the server's HTTP client.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <future>
#include <string>
#include <vector>

#include "platform/net/http_client.hpp"
#include "services/gm_directions_service.hpp"
#include "services/gm_request_error.hpp"
#include "services/google_decoding_error.hpp"
#include "tests/services/loopback_server.hpp"

namespace hvgm {
namespace {

using services_test::LoopbackServer;
using Items = std::vector<std::pair<std::string, std::string>>;

// The key sent with each request. Message tests search for it, and for its first four letters in
// any case, to prove it is masked.
constexpr const char* kKey = "test-key";
// A valid reply with no routes: query returns no route without error, which lets tests look only
// at the request.
constexpr const char* kNoRoutes = R"({"routes": [], "status": "ZERO_RESULTS"})";
const std::string kPath = "/maps/api/directions/json";

// Sets the travel mode from its raw number; the expected items show 0 as driving, 1 walking, 2
// bicycling and 4 transit.
hv::HVDirectionsConfig withMode(int raw) {
    hv::HVDirectionsConfig config;
    config.travelMode = static_cast<hv::HVTravelMode>(raw);
    return config;
}

// items holds the expected query items in order and as sent, still percent-encoded.
struct ItemsCase {
    std::string name;
    platform::Coordinate origin;
    hv::HVDirectionsConfig config;
    Items items;
};

// Catches items out of order, missing, extra, or with texts other than the service expects,
// as the server saw them on the wire.
TEST(DirectionsClient, SendsItemsInOrder) {
    hv::HVDirectionsConfig transitAvoiding = withMode(4);
    transitAvoiding.avoidTypes = std::vector<hv::HVHighway>{{"tolls"}, {"highways"}};
    hv::HVDirectionsConfig danish = withMode(0);
    danish.language = "da";
    hv::HVDirectionsConfig emptyLanguage = withMode(2);
    emptyLanguage.language = "";
    // Unset settings give defaults: language en, units metric, departure_time now, traffic_model
    // best_guess and transit_routing_preference less_walking. Only the transit case adds
    // transit_mode bus and avoid, between mode and traffic_model, with the avoid values joined by
    // an encoded bar (%7C). Coordinates print in shortest form with at least one decimal: 0.00001
    // becomes 1e-05, -0.0 keeps its sign, and 55 becomes 55.0. An empty language is still sent,
    // with an empty value.
    const std::vector<ItemsCase> cases = {
        {"walking",
         {55.6761, 12.5683},
         withMode(1),
         {{"origin", "55.6761,12.5683"},
          {"destination", "55.0,12.5"},
          {"language", "en"},
          {"units", "metric"},
          {"departure_time", "now"},
          {"mode", "walking"},
          {"traffic_model", "best_guess"},
          {"transit_routing_preference", "less_walking"},
          {"key", kKey}}},
        {"transit avoiding tolls and highways",
         {55.6761, 12.5683},
         transitAvoiding,
         {{"origin", "55.6761,12.5683"},
          {"destination", "55.0,12.5"},
          {"language", "en"},
          {"units", "metric"},
          {"departure_time", "now"},
          {"mode", "transit"},
          {"transit_mode", "bus"},
          {"avoid", "tolls%7Chighways"},
          {"traffic_model", "best_guess"},
          {"transit_routing_preference", "less_walking"},
          {"key", kKey}}},
        {"danish, tiny latitude",
         {0.00001, -0.0},
         danish,
         {{"origin", "1e-05,-0.0"},
          {"destination", "55.0,12.5"},
          {"language", "da"},
          {"units", "metric"},
          {"departure_time", "now"},
          {"mode", "driving"},
          {"traffic_model", "best_guess"},
          {"transit_routing_preference", "less_walking"},
          {"key", kKey}}},
        {"empty language",
         {1.0, 2.0},
         emptyLanguage,
         {{"origin", "1.0,2.0"},
          {"destination", "55.0,12.5"},
          {"language", ""},
          {"units", "metric"},
          {"departure_time", "now"},
          {"mode", "bicycling"},
          {"traffic_model", "best_guess"},
          {"transit_routing_preference", "less_walking"},
          {"key", kKey}}},
    };
    // One reply serves every case, and each case makes its own client.
    LoopbackServer server;
    server.reply(200, kNoRoutes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GMDirectionsService client(kKey, server.url(kPath), server.client());
        EXPECT_EQ(client.query(c.origin, {55.0, 12.5}, c.config), std::nullopt);
        // The query must follow the path directly after a "?".
        EXPECT_EQ(server.seen().back().target.substr(0, kPath.size() + 1), kPath + "?");
        EXPECT_EQ(server.lastQueryItems(), c.items);
    }
}

// Arrival and departure are in seconds since 1970, with the time item expected at index 4 of the
// query.
struct TimeCase {
    std::optional<double> arrival;
    std::optional<double> departure;
    std::string name;
    std::string value;
};

// Catches the wrong rounding (arrivals truncate, departures round halves away from zero), a
// missing +10, or a departure sent beside an arrival.
TEST(DirectionsClient, SendsOneTimeItemFromArrivalOrDeparture) {
    // Arrivals truncate toward zero and departures round halves away from zero, then 10 is added.
    // So 1700000000.9 arrives as 1700000010 and 1700000000.5 departs as 1700000011. -0.5 gives
    // arrival 0 + 10 = 10 but departure -1 + 10 = 9. When both are set only the arrival is sent;
    // with neither, departure_time is now.
    const std::vector<TimeCase> cases = {
        {1700000000.9, std::nullopt, "arrival_time", "1700000010"},
        {std::nullopt, 1700000000.5, "departure_time", "1700000011"},
        {std::nullopt, 1700000000.4, "departure_time", "1700000010"},
        {-0.5, std::nullopt, "arrival_time", "10"},
        {std::nullopt, -0.5, "departure_time", "9"},
        {-0.5, 1700000000.5, "arrival_time", "10"},
        {std::nullopt, std::nullopt, "departure_time", "now"},
    };
    LoopbackServer server;
    server.reply(200, kNoRoutes);
    GMDirectionsService client(kKey, server.url(kPath), server.client());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.value);
        hv::HVDirectionsConfig config;
        if (c.arrival) config.arrival = hv::dateFromSecondsSince1970(*c.arrival);
        if (c.departure) config.departure = hv::dateFromSecondsSince1970(*c.departure);
        client.query({1, 2}, {3, 4}, config);
        const auto items = server.lastQueryItems();
        // The count stays nine with either time item, so index 4 is always the time slot.
        ASSERT_EQ(items.size(), 9u);
        EXPECT_EQ(items[4], (std::pair<std::string, std::string>{c.name, c.value}));
    }
}

// Catches a date that cannot be sent turning into garbage (or undefined behaviour) on the wire.
TEST(DirectionsClient, RejectsDatesARequestCannotCarryBeforeSending) {
    LoopbackServer server;
    GMDirectionsService client(kKey, server.url(kPath), server.client());
    // Infinity, NaN and ±1e19 cannot be written as whole seconds; ±1e19 lies outside the range of
    // a signed 64-bit count.
    for (const double seconds : {std::numeric_limits<double>::infinity(), std::nan(""), 1e19, -1e19}) {
        SCOPED_TRACE(seconds);
        hv::HVDirectionsConfig config;
        config.departure = hv::dateFromSecondsSince1970(seconds);
        EXPECT_THROW(client.query({1, 2}, {3, 4}, config), GMRequestError);
    }
    // No server reply is set: nothing may reach the server for any of these dates.
    EXPECT_TRUE(server.seen().empty());
}

// Catches one query's avoid list or transit mode leaking into the next query on the client.
TEST(DirectionsClient, CarriesNothingOfOneQueryIntoTheNext) {
    LoopbackServer server;
    server.reply(200, kNoRoutes);
    GMDirectionsService client(kKey, server.url(kPath), server.client());
    // The first query is transit with an avoid list. The second is walking with an avoid value of
    // "unknown", and its request must carry neither item.
    hv::HVDirectionsConfig first = withMode(4);
    first.avoidTypes = std::vector<hv::HVHighway>{{"ferries"}};
    client.query({1, 2}, {3, 4}, first);
    hv::HVDirectionsConfig second = withMode(1);
    second.avoidTypes = std::vector<hv::HVHighway>{{"unknown"}};
    client.query({1, 2}, {3, 4}, second);
    for (const auto& [name, value] : server.lastQueryItems()) {
        EXPECT_NE(name, "avoid");
        EXPECT_NE(name, "transit_mode");
    }
}

// Catches a key with reserved characters that adds items or changes the query's shape.
TEST(DirectionsClient, EncodesAKeyWithReservedCharacters) {
    LoopbackServer server;
    server.reply(200, kNoRoutes);
    // Sent raw, the reserved characters in this key would split it into new items or cut the query
    // at #.
    GMDirectionsService client("a&mode=x#|", server.url(kPath), server.client());
    client.query({1, 2}, {3, 4}, withMode(1));
    const auto items = server.lastQueryItems();
    ASSERT_EQ(items.size(), 9u);
    // Each reserved character is percent-encoded: & as %26, = as %3D, # as %23 and | as %7C. The
    // key therefore stays the ninth and last item.
    EXPECT_EQ(items.back(), (std::pair<std::string, std::string>{"key", "a%26mode%3Dx%23%7C"}));
}

// Catches the first route not being the one converted, and an empty route list that found
// nothing treated as an error.
TEST(DirectionsClient, ReturnsTheFirstRouteOrNone) {
    LoopbackServer server;
    GMDirectionsService client(kKey, server.url(kPath), server.client());
    // There are two routes in the reply; the summary shows which one was converted.
    server.reply(200, R"({"routes": [{"summary": "first"}, {"summary": "second"}], "status": "OK"})");
    const auto route = client.query({1, 2}, {3, 4}, withMode(0));
    ASSERT_TRUE(route);
    EXPECT_EQ(route->summary, "first");

    // The reply is replaced between queries; an empty route list gives no route, not an error.
    server.reply(200, R"({"routes": [], "status": "ZERO_RESULTS"})");
    EXPECT_EQ(client.query({1, 2}, {3, 4}, withMode(0)), std::nullopt);
}

// One reply that must fail to decode: its HTTP status, the body, the expected kind and texts the
// message must contain.
struct ReplyFailureCase {
    std::string name;
    int status;
    std::string body;
    GoogleDecodingError::Kind kind;
    std::vector<std::string> mentions;
};

// Catches failures that do not say what failed and where: the kind, the JSON path, the reply's
// status and error message, the HTTP status; and a key echoed by the server leaking out.
TEST(DirectionsClient, ReportsUndecodableRepliesClearly) {
    // The messages must carry the reply subject, the kind in words, the JSON path and the reply's
    // status and error_message, plus the HTTP status when the text is not JSON. The key is masked
    // as REDACTED even in upper case, or with - written as the lower-case escape %2d. In the last
    // case the bad value is 58 x's plus the 8-character key, 66 characters in all. Masking first
    // and then cutting at 64 gives 58 x's, REDACT and an ellipsis; cutting first would leave part
    // of the key unmasked.
    const std::vector<ReplyFailureCase> cases = {
        {"routes of the wrong type",
         200,
         R"({"error_message": "Please wait.", "routes": {}, "status": "OVER_QUERY_LIMIT"})",
         GoogleDecodingError::Kind::typeMismatch,
         {"directions reply", "type mismatch", "$.routes", "OVER_QUERY_LIMIT", "Please wait."}},
        {"not JSON",
         200,
         "<html><body>Internal error for key=" + std::string(kKey) + "</body></html>",
         GoogleDecodingError::Kind::dataCorrupted,
         {"corrupted data", "not valid JSON", "HTTP status 200"}},
        {"no status", 200, R"({"routes": []})", GoogleDecodingError::Kind::keyNotFound, {"$.status"}},
        {"key echoed",
         200,
         R"({"routes": 0, "status": "REQUEST_DENIED", "error_message": "bad key test-key"})",
         GoogleDecodingError::Kind::typeMismatch,
         {"REQUEST_DENIED", "bad key REDACTED"}},
        {"key echoed in upper case",
         200,
         R"({"routes": 0, "status": "REQUEST_DENIED", "error_message": "bad key TEST-KEY"})",
         GoogleDecodingError::Kind::typeMismatch,
         {"bad key REDACTED"}},
        {"key echoed with a lower-case percent-escape",
         200,
         R"({"routes": 0, "status": "REQUEST_DENIED", "error_message": "key=test%2dkey"})",
         GoogleDecodingError::Kind::typeMismatch,
         {"key=REDACTED"}},
        // The excerpt of a bad value is cut after 64 characters: a key straddling the cut must
        // be masked whole before the cut, not half-shown after it.
        {"key cut by the excerpt of a bad value",
         200,
         R"({"routes": [{"legs": [{"steps": [{"travel_mode": ")" + std::string(58, 'x') + kKey +
             R"("}]}]}], "status": "OK"})",
         GoogleDecodingError::Kind::dataCorrupted,
         {"travel_mode", std::string(58, 'x') + "REDACT..."}},
    };
    LoopbackServer server;
    GMDirectionsService client(kKey, server.url(kPath), server.client());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply(c.status, c.body);
        try {
            client.query({1, 2}, {3, 4}, withMode(0));
            ADD_FAILURE() << "no error";
        } catch (const GoogleDecodingError& error) {
            const std::string message = error.what();
            EXPECT_EQ(error.kind(), c.kind) << message;
            for (const auto& text : c.mentions) EXPECT_NE(message.find(text), std::string::npos) << message;
            // Lower-casing first lets the search for the key's first four letters catch them in
            // any case.
            std::string folded = message;
            for (char& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_EQ(folded.find("test"), std::string::npos) << "a piece of the key shows: " << message;
        }
    }
}

// A fault the transport must report: a server handler to install, the expected kind and a text the
// message must contain.
struct TransportFaultCase {
    std::string name;
    LoopbackServer::Handler handler;  // none: nothing listens on the port
    platform::TransportError::Kind kind;
    std::string says;
};

// Catches a transport fault that is not reported as what it is, or whose message carries the
// key (the request URL holds it in its query).
TEST(DirectionsClient, ReportsTransportFaultsWithoutTheKey) {
    // The reset case writes 12 bytes of an unfinished body and then returns false from the content
    // provider, which aborts the response. The redirect points to an ftp URL, and the last reply
    // is one byte past kMaxReplyBytes.
    const std::vector<TransportFaultCase> cases = {
        {"connection refused", nullptr, platform::TransportError::Kind::cannotConnect, "Connection refused"},
        {"reset in the middle of the body",
         [](const httplib::Request&, httplib::Response& response) {
             response.set_content_provider(500, "application/json",
                                           [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                               sink.write("{\"routes\": [", 12);
                                               return false;
                                           });
         },
         platform::TransportError::Kind::connectionLost, "connection lost"},
        {"redirect to another scheme",
         [](const httplib::Request& request, httplib::Response& response) {
             response.set_redirect("ftp://127.0.0.1/" + request.target);
         },
         platform::TransportError::Kind::badUrl, "bad URL"},
        // Under the transport's cap, but decoding it could take gigabytes.
        {"reply past what a client decodes",
         [](const httplib::Request&, httplib::Response& response) {
             response.set_content(std::string(GMWebServiceClient::kMaxReplyBytes + 1, ' '), "application/json");
         },
         platform::TransportError::Kind::responseTooLarge, "reply too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server for each case, so each handler is installed on its own.
        LoopbackServer server;
        server.setHandler(c.handler);
        // With no handler, the case uses a port nothing listens on, so the connection is refused.
        const int port = c.handler ? server.port() : services_test::deadPort();
        // The URL is built by hand so it can point at the dead port; it ends in "?" so the query
        // items follow it.
        GMDirectionsService client(kKey, "http://127.0.0.1:" + std::to_string(port) + kPath + "?", server.client());
        try {
            client.query({1, 2}, {3, 4}, withMode(0));
            ADD_FAILURE() << "no error";
        } catch (const platform::TransportError& error) {
            const std::string message = error.what();
            EXPECT_EQ(error.kind(), c.kind) << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            // The message names the path but must not carry the query, which holds the key.
            EXPECT_NE(message.find(kPath), std::string::npos) << message;
            EXPECT_EQ(message.find(kKey), std::string::npos) << message;
        }
    }
}

// Catches a directions query that cannot be cancelled while the server says nothing.
TEST(DirectionsClient, IsCancelledWithItsCaller) {
    LoopbackServer server;
    // The handler blocks until released, so the query is cancelled while it is still waiting for a
    // reply.
    server.setHandler([&server](const httplib::Request&, httplib::Response& response) {
        server.holdUntilReleased();
        response.set_content(kNoRoutes, "application/json");
    });
    GMDirectionsService client(kKey, server.url(kPath), server.client());
    std::stop_source stop;
    // The query runs on another thread and is given the stop source's token.
    auto result = std::async(std::launch::async, [&] {
        return client.query({1, 2}, {3, 4}, withMode(0), stop.get_token());
    });
    // Waiting for the request first means the stop hits a query already in flight, not one that
    // has not yet started.
    ASSERT_TRUE(server.waitForRequest());
    stop.request_stop();
    // Five seconds bounds the wait, so a query that ignores the token fails the test instead of
    // hanging.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    try {
        result.get();
        FAIL() << "not cancelled";
    } catch (const platform::CancellationError& error) {
        EXPECT_EQ(std::string(error.what()).find(kKey), std::string::npos) << error.what();
    }
    // Lets the held handler return.
    server.release();
}

}  // namespace
}  // namespace hvgm
