#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/net/transport_error.hpp"

namespace platform {

/// One GET request. `secrets` (an API key, say) are masked as "REDACTED" in every error message
/// the request produces, in any spelling (see redactSecrets). `maxBodyBytes` tightens the
/// client's cap on the body for this request (the smaller of the two holds), so that a caller
/// that can take less stops the download as soon as it passes, not after it.
struct HttpRequest {
    std::string url;
    std::vector<std::string> secrets;
    std::optional<std::size_t> maxBodyBytes = std::nullopt;
};

/// What the server answered: the final status code (after redirects) and the body, decoded
/// from any content encoding. A status of 4xx or 5xx is a reply like any other.
struct HttpResponse {
    long status = 0;
    std::string body;
};

/// The platform's URL session over libcurl: HTTPS with the peer's certificate and host name
/// verified against the system's certificate store, redirects followed (at most
/// `maxRedirects`, never from https down to http), only http and https, no retries and no
/// extra headers.
///
/// One worker thread drives every transfer of a client through one libcurl multi handle, so
/// that connections are kept and reused across requests from any thread. `get` may be called
/// from any thread, concurrently; it blocks the calling thread until the reply is in.
class HttpClient {
  public:
    struct Options {
        /// A request fails with TransportError::Kind::timedOut when nothing arrives for this long.
        std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
        long maxRedirects = 16;
        /// A body larger than this fails with TransportError::Kind::responseTooLarge, so that a
        /// misbehaving server cannot exhaust memory.
        std::size_t maxBodyBytes = std::size_t{64} << 20;
    };

    explicit HttpClient(Options options);
    HttpClient();
    /// Fails the requests still in flight with TransportError::Kind::shutDown, joins the worker
    /// and waits until every caller has left get(); only then is anything freed.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// The process-wide client with default options.
    static HttpClient& shared();

    /// Fetches `request.url`. Throws CancellationError as soon as `stop` is requested (also
    /// while the server sends nothing), and TransportError when no reply arrives.
    HttpResponse get(const HttpRequest& request, std::stop_token stop = {});

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
