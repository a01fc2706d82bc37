#include <gtest/gtest.h>

#include <future>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/http_client.hpp"
#include "platform/net/redirect_policy.hpp"
#include "tests/services/loopback_server.hpp"

namespace platform {
namespace {

using services_test::LoopbackServer;

constexpr auto kBound = std::chrono::seconds(10);

// Runs `get` on another thread so that a test can wait for it with a bound.
std::future<HttpResponse> getAsync(HttpClient& client, HttpRequest request, std::stop_token stop = {}) {
    return std::async(std::launch::async,
                      [&client, request = std::move(request), stop] { return client.get(request, stop); });
}

TransportError transportErrorOf(std::future<HttpResponse>& reply) {
    EXPECT_EQ(reply.wait_for(kBound), std::future_status::ready) << "the request did not end";
    try {
        reply.get();
    } catch (const TransportError& error) {
        return error;
    }
    ADD_FAILURE() << "no TransportError";
    return TransportError(TransportError::Kind::other, "");
}

// Catches a transport that drops the body or the status, or fails on an error status.
TEST(HttpClient, ReturnsStatusAndBodyOfAnyReply) {
    LoopbackServer server;
    for (const int status : {200, 404, 500}) {
        SCOPED_TRACE(status);
        server.reply(status, "body " + std::to_string(status), "text/plain");
        const auto response = server.client().get({server.url("/x"), {}});
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body, "body " + std::to_string(status));
    }
}

// Catches a client that opens a new connection for every request instead of keeping one.
TEST(HttpClient, ReusesTheConnectionAcrossRequests) {
    LoopbackServer server;
    server.client().get({server.url("/a"), {}});
    server.client().get({server.url("/b"), {}});
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].remotePort, seen[1].remotePort);
}

// Catches redirects not followed.
TEST(HttpClient, FollowsRedirects) {
    LoopbackServer server;
    server.setHandler([](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/moved") {
            response.set_redirect("/final?x=1");
        } else {
            response.set_content("final " + request.path, "text/plain");
        }
    });
    const auto response = server.client().get({server.url("/moved"), {}});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "final /final");
}

// Catches a refused connection reported only as curl's "Couldn't connect", or with the query
// (where keys travel) or a secret in the message.
TEST(HttpClient, SaysConnectionRefusedWithoutTheQueryOrSecrets) {
    const int port = services_test::deadPort();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/p/SECRET?key=SECRET&x=1";
    try {
        HttpClient::shared().get({url, {"SECRET"}});
        FAIL() << "no error";
    } catch (const TransportError& error) {
        const std::string message = error.what();
        EXPECT_EQ(error.kind(), TransportError::Kind::cannotConnect);
        EXPECT_NE(message.find("Connection refused"), std::string::npos) << message;
        EXPECT_NE(message.find("127.0.0.1:" + std::to_string(port) + "/p/REDACTED"), std::string::npos) << message;
        EXPECT_EQ(message.find("SECRET"), std::string::npos) << message;
        EXPECT_EQ(message.find("key="), std::string::npos) << message;
    }
}

// Catches a body cut off mid-transfer being returned as if complete.
TEST(HttpClient, ReportsAConnectionResetInTheMiddleOfTheBody) {
    LoopbackServer server;
    server.setHandler([](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(1000, "application/json", [](std::size_t, std::size_t, httplib::DataSink& sink) {
            sink.write("{\"routes\": [", 12);
            return false;  // the server gives up: the connection closes 988 bytes short
        });
    });
    auto reply = getAsync(server.client(), {server.url("/cut"), {}});
    const auto error = transportErrorOf(reply);
    EXPECT_EQ(error.kind(), TransportError::Kind::connectionLost) << error.what();
}

// Catches cancellation that waits for the server (or for a once-a-second progress check)
// instead of aborting the transfer at once.
TEST(HttpClient, CancelsAStalledRequestAtOnce) {
    LoopbackServer server;
    server.setHandler([&server](const httplib::Request&, httplib::Response& response) {
        server.holdUntilReleased();
        response.set_content("{}", "application/json");
    });
    std::stop_source stop;
    auto reply = getAsync(HttpClient::shared(), {server.url("/stall"), {}}, stop.get_token());
    ASSERT_TRUE(server.waitForRequest());
    stop.request_stop();
    // The shared client here: the aborted connection is closed, so the server stops at once.
    // Far below the server's 20 s hold: only a real abort ends the request in time.
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_THROW(reply.get(), CancellationError);
    server.release();
}

// Catches a request sent although its caller had already cancelled.
TEST(HttpClient, SendsNothingWhenAlreadyCancelled) {
    LoopbackServer server;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(server.client().get({server.url("/x"), {}}, stop.get_token()), CancellationError);
    EXPECT_TRUE(server.seen().empty());
}

// Catches a missing idle timeout: a server that never answers would hang the caller forever.
TEST(HttpClient, TimesOutWhenNothingArrivesForTheIdleTimeout) {
    LoopbackServer server;
    server.setHandler([&server](const httplib::Request&, httplib::Response&) { server.holdUntilReleased(); });
    HttpClient client(HttpClient::Options{.idleTimeout = std::chrono::milliseconds(300)});
    auto reply = getAsync(client, {server.url("/silent"), {}});
    const auto error = transportErrorOf(reply);
    EXPECT_EQ(error.kind(), TransportError::Kind::timedOut) << error.what();
    server.release();
}

// Catches an unbounded body: a server could exhaust the memory of the process. The smaller of
// the client's and the request's caps holds.
TEST(HttpClient, RefusesABodyLargerThanTheLimit) {
    LoopbackServer server;
    server.reply(200, std::string(5000, 'x'), "text/plain");
    const struct {
        std::size_t client;
        std::optional<std::size_t> request;
        bool refused;
    } cases[] = {{1000, std::nullopt, true}, {10000, 1000, true}, {1000, 10000, true}, {10000, 5000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "client " << c.client << ", request " << c.request.value_or(0));
        HttpClient client(HttpClient::Options{.maxBodyBytes = c.client});
        auto reply = getAsync(client, {server.url("/big"), {}, c.request});
        if (c.refused) {
            EXPECT_EQ(transportErrorOf(reply).kind(), TransportError::Kind::responseTooLarge);
        } else {
            EXPECT_EQ(reply.get().body.size(), 5000u);
        }
    }
}

struct BadUrlCase {
    std::string url;
    TransportError::Kind kind;
};

// Catches schemes other than http and https being fetched, and https that is not TLS.
TEST(HttpClient, RefusesOtherSchemesAndSpeaksTlsForHttps) {
    LoopbackServer server;
    const std::vector<BadUrlCase> cases = {
        {"ftp://127.0.0.1:" + std::to_string(server.port()) + "/x", TransportError::Kind::badUrl},
        {"file:///etc/hostname", TransportError::Kind::badUrl},
        {"https://127.0.0.1:" + std::to_string(server.port()) + "/x", TransportError::Kind::secureConnectionFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto reply = getAsync(server.client(), {c.url, {}});
        EXPECT_EQ(transportErrorOf(reply).kind(), c.kind);
    }
}

// Catches data races and lost wake-ups when several threads share the client.
TEST(HttpClient, ServesConcurrentRequestsFromManyThreads) {
    LoopbackServer server;
    server.setHandler([](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.path, "text/plain");
    });
    std::vector<std::future<HttpResponse>> replies;
    for (int i = 0; i < 8; ++i)
        replies.push_back(getAsync(server.client(), {server.url("/n" + std::to_string(i)), {}}));
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(replies[i].wait_for(kBound), std::future_status::ready);
        EXPECT_EQ(replies[i].get().body, "/n" + std::to_string(i));
    }
}

struct RedirectCase {
    std::string url;
    std::string allowed;
};

// Catches a scheme compared by its spelling: "HTTPS://" is https to libcurl, and a redirect
// from it to plain http would carry the key in the clear.
TEST(HttpClient, AllowsRedirectsToPlainHttpOnlyFromPlainHttp) {
    const std::vector<RedirectCase> cases = {
        {"https://maps.example/api?key=k", "https"},
        {"HTTPS://maps.example/api?key=k", "https"},
        {"hTtPs://maps.example/api", "https"},
        {"http://maps.example/api", "http,https"},
        {"HTTP://maps.example/api", "http,https"},
        {"maps.example/api", "https"},
        {"", "https"},
        {"ftp://maps.example/x", "https"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(allowedRedirectProtocols(c.url), c.allowed);
    }
}

// Catches a client that frees what its waiting callers still touch: destruction must end every
// call in get() with a shutdown error first.
TEST(HttpClient, DestructionEndsEveryWaitingCallWithAShutdownError) {
    LoopbackServer server;
    server.setHandler([&server](const httplib::Request&, httplib::Response& response) {
        server.holdUntilReleased();
        response.set_content("{}", "application/json");
    });
    auto client = std::make_unique<HttpClient>();
    std::vector<std::future<HttpResponse>> replies;
    for (int i = 0; i < 3; ++i) replies.push_back(getAsync(*client, {server.url("/held"), {}}));
    // Every caller must be inside get() (its request at the server) before the client goes.
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (server.seen().size() < replies.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(server.seen().size(), replies.size());
    client.reset();
    for (auto& reply : replies) {
        const auto error = transportErrorOf(reply);
        EXPECT_EQ(error.kind(), TransportError::Kind::shutDown) << error.what();
    }
    server.release();
}

}  // namespace
}  // namespace platform
