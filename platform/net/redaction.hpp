#pragma once

#include <span>
#include <string>

namespace platform {

/// `text` with every occurrence of each non-empty secret replaced by "REDACTED". Used on every
/// message that may carry a request's URL or a server's words, so that an API key never ends up
/// in an exception text or a log line.
///
/// A server may echo a key in another form than it was sent, so the match ignores ASCII case
/// and lets each character of the secret stand as itself or as a percent-escape of itself
/// (either hex case, "+" for a space): the raw key, its percent-encoded form, a lower- or
/// upper-cased copy of either, and any mix of them are all masked. Masking more than the exact
/// key (a text that differs from it only in case) is the price of never showing it.
std::string redactSecrets(std::string text, std::span<const std::string> secrets);

}  // namespace platform
