#pragma once

#include <stdexcept>
#include <string>

namespace platform {

/// A request that did not bring back a reply: the connection, TLS, the transfer or the URL
/// failed. The message names the request (method, scheme, host, port and path; never the query)
/// and what happened, with the operating system's reason where there is one.
class TransportError : public std::runtime_error {
  public:
    enum class Kind {
        badUrl,                  ///< the URL does not parse, or its scheme is not http or https
        hostNotFound,            ///< name resolution failed
        cannotConnect,           ///< the connection was refused, unreachable, ...
        secureConnectionFailed,  ///< TLS handshake or certificate verification failed
        timedOut,                ///< nothing arrived for the idle timeout
        connectionLost,          ///< the connection broke before the reply was complete
        tooManyRedirects,
        responseTooLarge,  ///< the body passed the client's size limit
        shutDown,          ///< the client was destroyed while the request was in flight
        other,
    };

    TransportError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

/// The caller cancelled the request (its stop token was triggered) before the reply was in.
class CancellationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace platform
