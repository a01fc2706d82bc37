#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/net/http_client.hpp"

namespace services_test {

/// What the server saw of one request.
struct SeenRequest {
    std::string target;  ///< path and query, exactly as sent (still percent-encoded)
    int remotePort = 0;  ///< the client's port: the same port means the same connection
};

/// An HTTP server on 127.0.0.1 inside the test process. By default it answers every GET with
/// the canned reply; a test may install its own handler. Handlers run on the server's threads.
/// It comes with an HTTP client of its own, closed before the server stops, so that the server
/// does not wait out the keep-alive of connections that a client still holds.
class LoopbackServer {
  public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackServer();
    ~LoopbackServer();

    int port() const { return port_; }
    platform::HttpClient& client() { return *client_; }
    /// "http://127.0.0.1:<port><path>?"
    std::string url(std::string_view path) const;

    void reply(int status, std::string body, std::string contentType = "application/json");
    void setHandler(Handler handler);

    std::vector<SeenRequest> seen() const;
    /// The query items of the last request, in order, still percent-encoded.
    std::vector<std::pair<std::string, std::string>> lastQueryItems() const;

    /// Blocks a handler until release() or the destructor, at most `limit`.
    void holdUntilReleased(std::chrono::milliseconds limit = std::chrono::seconds(20));
    void release();
    /// Blocks the test until a request has arrived, at most `limit`; false on a timeout.
    bool waitForRequest(std::chrono::milliseconds limit = std::chrono::seconds(10));

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SeenRequest> seen_;
    Handler handler_;
    int status_ = 200;
    std::string body_ = "{}";
    std::string contentType_ = "application/json";
    bool released_ = false;

    std::unique_ptr<platform::HttpClient> client_ = std::make_unique<platform::HttpClient>();
};

/// A loopback port with nothing listening on it: connections to it are refused.
int deadPort();

/// The text of a file under the shared test data.
std::string readTestData(std::string_view relativePath);

}  // namespace services_test
