#pragma once

#include <span>
#include <string>

namespace platform {

/// `text` with every occurrence of each non-empty secret replaced by "REDACTED". Used on every
/// message that may carry a request's URL or a server's words, so that an API key never ends up
/// in an exception text or a log line.
std::string redactSecrets(std::string text, std::span<const std::string> secrets);

}  // namespace platform
