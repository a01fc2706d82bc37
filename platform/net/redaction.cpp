#include "platform/net/redaction.hpp"

#include <string_view>

namespace platform {

std::string redactSecrets(std::string text, std::span<const std::string> secrets) {
    constexpr std::string_view kMask = "REDACTED";
    for (const auto& secret : secrets) {
        if (secret.empty()) continue;
        for (auto pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos + kMask.size())) {
            text.replace(pos, secret.size(), kMask);
        }
    }
    return text;
}

}  // namespace platform
