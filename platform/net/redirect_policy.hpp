#pragma once

#include <string>

namespace platform {

/// The protocols a redirect of a request for `url` may go to, as libcurl's
/// CURLOPT_REDIR_PROTOCOLS_STR list: "http,https" for a plain-http request and "https" for
/// anything else. The scheme is read the way libcurl reads it (without regard to case, so
/// "HTTPS://" is https); a URL whose scheme cannot be read gets the strict list, so that a
/// request that may carry a key over TLS is never redirected to plain http.
std::string allowedRedirectProtocols(const std::string& url);

}  // namespace platform
