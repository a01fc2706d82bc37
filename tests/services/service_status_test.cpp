#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "services/gm_directions_service.hpp"
#include "services/gm_distance_matrix_service.hpp"
#include "services/gm_service_error.hpp"
#include "services/google_decoding_error.hpp"
#include "tests/services/decoding_expectations.hpp"
#include "tests/services/key_spellings.hpp"
#include "tests/services/loopback_server.hpp"

namespace hvgm {
namespace {

using services_test::LoopbackServer;

constexpr const char* kKey = "test-key";

enum class Client { directions, distanceMatrix };

struct StatusCase {
    std::string name;
    Client client;
    int httpStatus;
    std::string body;
    /// The status a GMServiceError names; none when the query answers.
    std::optional<std::string> failsWith;
    /// Texts the error's message holds; or, when the query answers, nothing.
    std::vector<std::string> mentions;
    /// Routes (none or one) or rows the answer holds.
    std::size_t answers = 0;
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

// How many routes (none or one) or rows a query gives for the server's reply.
std::size_t query(Client client, LoopbackServer& server, const std::string& key = kKey) {
    if (client == Client::directions) {
        GMDirectionsService directions(key, server.url("/maps/api/directions/json"), server.client());
        return directions.query({1, 2}, {3, 4}, {}) ? 1 : 0;
    }
    GMDistanceMatrixService matrix(key, server.url("/maps/api/distancematrix/json"), server.client());
    const std::vector<platform::Coordinate> one = {{1, 2}};
    const auto result = matrix.query(one, one, {});
    return result && result->rows ? result->rows->size() : 0;
}

class ServiceStatus : public testing::TestWithParam<StatusCase> {};

// Catches a reply in which the service says it failed (a wrong key, a spent quota, a request it
// cannot read) handed on as "no route" or an empty matrix, as if nothing had been found; an
// error that does not name the status and the service's message; and the key leaking through
// either. Replies with an answer, and those that found nothing, must still answer.
TEST_P(ServiceStatus, FailsOnlyWhenTheServiceSaysItFailed) {
    const auto& c = GetParam();
    LoopbackServer server;
    server.reply(c.httpStatus, c.body);
    if (!c.failsWith) {
        EXPECT_EQ(query(c.client, server), c.answers);
        return;
    }
    try {
        query(c.client, server);
        ADD_FAILURE() << "no error";
    } catch (const GMServiceError& error) {
        const std::string message = error.what();
        EXPECT_EQ(error.status(), *c.failsWith) << message;
        EXPECT_EQ(error.httpStatus(), c.httpStatus);
        for (const auto& text : c.mentions) EXPECT_NE(message.find(text), std::string::npos) << message;
        std::string folded = message;
        for (char& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(folded.find("test"), std::string::npos) << "a piece of the key shows: " << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Directions, ServiceStatus,
    testing::Values(
        StatusCase{"wrong key",
                   Client::directions,
                   200,
                   R"({"error_message": "The provided API key is invalid.", "routes": [], "status": "REQUEST_DENIED"})",
                   "REQUEST_DENIED",
                   {"directions reply", "\"REQUEST_DENIED\"", "The provided API key is invalid.", "HTTP status 200"}},
        StatusCase{"quota spent, no routes list",
                   Client::directions,
                   200,
                   R"({"error_message": "Please wait.", "status": "OVER_QUERY_LIMIT"})",
                   "OVER_QUERY_LIMIT",
                   {"OVER_QUERY_LIMIT", "Please wait."}},
        StatusCase{"routes null",
                   Client::directions,
                   200,
                   R"({"routes": null, "status": "REQUEST_DENIED"})",
                   "REQUEST_DENIED",
                   {"REQUEST_DENIED"}},
        StatusCase{"invalid request without a message",
                   Client::directions,
                   400,
                   R"({"routes": [], "status": "INVALID_REQUEST"})",
                   "INVALID_REQUEST",
                   {"INVALID_REQUEST", "HTTP status 400"}},
        StatusCase{"server error",
                   Client::directions,
                   500,
                   R"({"routes": [], "status": "UNKNOWN_ERROR"})",
                   "UNKNOWN_ERROR",
                   {"UNKNOWN_ERROR", "HTTP status 500"}},
        StatusCase{"key echoed in upper case",
                   Client::directions,
                   200,
                   R"({"error_message": "bad key TEST-KEY", "routes": [], "status": "REQUEST_DENIED"})",
                   "REQUEST_DENIED",
                   {"bad key REDACTED"}},
        StatusCase{"key echoed percent-escaped in the status",
                   Client::directions,
                   200,
                   R"({"routes": [], "status": "key=test%2dkey"})",
                   "key=REDACTED",
                   {"key=REDACTED"}},
        StatusCase{"nothing found", Client::directions, 200, R"({"routes": [], "status": "ZERO_RESULTS"})", {}, {}, 0},
        StatusCase{"place not found", Client::directions, 200, R"({"routes": [], "status": "NOT_FOUND"})", {}, {}, 0},
        StatusCase{"ok without routes", Client::directions, 200, R"({"routes": [], "status": "OK"})", {}, {}, 0},
        StatusCase{"a route under an error status",
                   Client::directions,
                   200,
                   R"({"routes": [{"summary": "s"}], "status": "UNKNOWN_ERROR"})",
                   {},
                   {},
                   1}),
    services_test::caseName<StatusCase>);

INSTANTIATE_TEST_SUITE_P(
    DistanceMatrix, ServiceStatus,
    testing::Values(
        StatusCase{
            "invalid request",
            Client::distanceMatrix,
            200,
            R"({"destination_addresses": [], "error_message": "Invalid request. Invalid 'destinations' parameter.",
                       "origin_addresses": [], "rows": [], "status": "INVALID_REQUEST"})",
            "INVALID_REQUEST",
            {"distance matrix reply", "INVALID_REQUEST", "Invalid 'destinations' parameter.", "HTTP status 200"}},
        StatusCase{"wrong key, no rows list",
                   Client::distanceMatrix,
                   403,
                   R"({"error_message": "The key test-key is invalid.", "status": "REQUEST_DENIED"})",
                   "REQUEST_DENIED",
                   {"REQUEST_DENIED", "The key REDACTED is invalid.", "HTTP status 403"}},
        StatusCase{"too many elements",
                   Client::distanceMatrix,
                   200,
                   R"({"rows": [], "status": "MAX_ELEMENTS_EXCEEDED"})",
                   "MAX_ELEMENTS_EXCEEDED",
                   {"MAX_ELEMENTS_EXCEEDED"}},
        StatusCase{
            "nothing found", Client::distanceMatrix, 200, R"({"rows": [], "status": "ZERO_RESULTS"})", {}, {}, 0},
        StatusCase{"ok without rows", Client::distanceMatrix, 200, R"({"status": "OK"})", {}, {}, 0},
        StatusCase{"no status", Client::distanceMatrix, 200, R"({"rows": []})", {}, {}, 0},
        StatusCase{"rows under an error status",
                   Client::distanceMatrix,
                   200,
                   R"({"rows": [{"elements": [{"status": "OK"}]}], "status": "UNKNOWN_ERROR"})",
                   {},
                   {},
                   1}),
    services_test::caseName<StatusCase>);

constexpr const char* kPermissionDenied =
    R"({"error": {"code": 403, "message": "API key not valid", "status": "PERMISSION_DENIED"}})";

// Catches an HTTP error answered as "no route" or an empty matrix because its body has neither a
// route, a row nor a top-level status (an "error" object, an empty object, a gateway's HTML
// page), or failed as a decoding error that a caller catching service errors would miss. A body
// that still holds an answer is taken whatever the HTTP status.
INSTANTIATE_TEST_SUITE_P(
    HttpError, ServiceStatus,
    testing::Values(
        StatusCase{"directions, error object",
                   Client::directions,
                   403,
                   kPermissionDenied,
                   "PERMISSION_DENIED",
                   {"directions reply", "\"PERMISSION_DENIED\"", "API key not valid", "HTTP status 403"}},
        StatusCase{"matrix, error object",
                   Client::distanceMatrix,
                   403,
                   kPermissionDenied,
                   "PERMISSION_DENIED",
                   {"distance matrix reply", "\"PERMISSION_DENIED\"", "API key not valid", "HTTP status 403"}},
        StatusCase{"directions, empty object", Client::directions, 500, "{}", "", {"no status", "HTTP status 500"}},
        StatusCase{"matrix, empty object", Client::distanceMatrix, 500, "{}", "", {"no status", "HTTP status 500"}},
        StatusCase{"directions, not JSON",
                   Client::directions,
                   502,
                   "<html><body>Bad gateway for key=test-key</body></html>",
                   "",
                   {"HTTP status 502"}},
        StatusCase{"matrix, not JSON", Client::distanceMatrix, 503, "Service Unavailable", "", {"HTTP status 503"}},
        StatusCase{"matrix, rows of the wrong type",
                   Client::distanceMatrix,
                   403,
                   R"({"error_message": "key test-key is invalid", "rows": 5, "status": "REQUEST_DENIED"})",
                   "REQUEST_DENIED",
                   {"REQUEST_DENIED", "key REDACTED is invalid", "HTTP status 403"}},
        StatusCase{"matrix, empty rows under a status that found nothing",
                   Client::distanceMatrix,
                   404,
                   R"({"rows": [], "status": "NOT_FOUND"})",
                   "NOT_FOUND",
                   {"HTTP status 404"}},
        StatusCase{"directions, top-level status before the error object",
                   Client::directions,
                   400,
                   R"({"error": {"message": "m", "status": "S"}, "routes": [], "status": "INVALID_REQUEST"})",
                   "INVALID_REQUEST",
                   {"INVALID_REQUEST", "HTTP status 400"}},
        StatusCase{"directions, error object echoing the key",
                   Client::directions,
                   403,
                   R"({"error": {"message": "key TEST-KEY refused", "status": "key=test%2Dkey"}})",
                   "key=REDACTED",
                   {"key REDACTED refused"}},
        StatusCase{"directions, a route under an HTTP error",
                   Client::directions,
                   500,
                   R"({"routes": [{"summary": "s"}], "status": "OK"})",
                   {},
                   {},
                   1},
        StatusCase{"matrix, rows under an HTTP error",
                   Client::distanceMatrix,
                   500,
                   R"({"rows": [{"elements": [{"status": "OK"}]}]})",
                   {},
                   {},
                   1},
        StatusCase{"matrix, error object under HTTP 200", Client::distanceMatrix, 200, kPermissionDenied, {}, {}, 0}),
    services_test::caseName<StatusCase>);

// Catches a reply that did not decode being taken for the service's failure: under HTTP 200, a
// "routes" list missing under a status that says nothing failed (or under none), or one of the
// wrong type, is still a broken reply.
TEST(ServiceStatus, LeavesBrokenRepliesToTheDecoder) {
    LoopbackServer server;
    for (const char* body :
         {R"({"status": "ZERO_RESULTS"})", R"({"routes": 3, "status": "REQUEST_DENIED"})", kPermissionDenied}) {
        SCOPED_TRACE(body);
        server.reply(200, body);
        EXPECT_THROW(query(Client::directions, server), GoogleDecodingError);
    }
}

// `text` as a JSON string, control characters escaped.
std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Catches a key that a service error shows, whole or in good part, because the server echoed it
// in a spelling the mask does not know: its status, its message and its text must hold
// "REDACTED" in its place, for a plain reply and for an HTTP error's "error" object alike.
TEST(ServiceStatus, MasksTheKeyInEverySpellingTheServerEchoes) {
    using services_test::kLongKey;
    auto spellings = services_test::spellingsOf(kLongKey);
    for (auto& spelling : services_test::spellingsOf(services_test::characterRun(kLongKey, 0, 16))) {
        spelling.name = "its first sixteen characters, " + spelling.name;
        spellings.push_back(std::move(spelling));
    }
    LoopbackServer server;
    for (const auto& spelling : spellings) {
        const auto status = jsonString("key=" + spelling.text);
        const auto message = jsonString("bad key " + spelling.text + ".");
        const std::pair<Client, int> replies[] = {{Client::directions, 200}, {Client::distanceMatrix, 500}};
        for (const auto& [client, httpStatus] : replies) {
            SCOPED_TRACE(spelling.name + (client == Client::directions ? ", directions" : ", matrix"));
            server.reply(httpStatus,
                         httpStatus == 200
                             ? R"({"routes": [], "status": )" + status + R"(, "error_message": )" + message + "}"
                             : R"({"error": {"status": )" + status + R"(, "message": )" + message + "}}");
            try {
                query(client, server, kLongKey);
                ADD_FAILURE() << "no error";
            } catch (const GMServiceError& error) {
                EXPECT_EQ(error.status(), "key=REDACTED");
                EXPECT_EQ(error.errorMessage(), "bad key REDACTED.");
                const std::string text = error.what();
                EXPECT_NE(text.find("\"key=REDACTED\", message \"bad key REDACTED.\""), std::string::npos) << text;
            }
        }
    }
}

}  // namespace
}  // namespace hvgm
