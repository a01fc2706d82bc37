/*
 * Parses the URL with libcurl's URL API and picks the redirect list from its scheme, falling back
 * to https only when the URL or its scheme cannot be read; the deleters hand libcurl's handle and
 * string back to its own free functions.
 */
#include "platform/net/redirect_policy.hpp"

#include <curl/curl.h>

#include <memory>

namespace platform {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// Folds only ASCII A–Z in `text` and needs `lower` already lowercase; both must end together, so
// "https" does not match "http".
bool equalsIgnoringCase(const char* text, const char* lower) {
    for (; *text != '\0' && *lower != '\0'; ++text, ++lower) {
        const char c = (*text >= 'A' && *text <= 'Z') ? static_cast<char>(*text + 32) : *text;
        if (c != *lower) return false;
    }
    return *text == '\0' && *lower == '\0';
}

}  // namespace

std::string allowedRedirectProtocols(const std::string& url) {
    const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return "https";
    char* raw = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &raw, 0) != CURLUE_OK) return "https";
    const std::unique_ptr<char, TextDeleter> scheme(raw);
    return equalsIgnoringCase(scheme.get(), "http") ? "http,https" : "https";
}

}  // namespace platform
