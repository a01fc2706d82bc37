#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "services/google_decoding_error.hpp"
#include "services/google_json.hpp"

namespace services_test {

/// Expects decoding `json` as T to fail with `kind` at `path`, the message naming the path and
/// every text of `mentions`.
template <class T>
void expectDecodingFailure(std::string_view json, hvgm::GoogleDecodingError::Kind kind, const std::string& path,
                           const std::vector<std::string>& mentions = {}) {
    try {
        hvgm::fromJson<T>(json);
        ADD_FAILURE() << "decoded";
    } catch (const hvgm::GoogleDecodingError& error) {
        const std::string message = error.what();
        EXPECT_EQ(error.kind(), kind) << message;
        EXPECT_EQ(error.path(), path) << message;
        EXPECT_NE(message.find(path), std::string::npos) << message;
        for (const auto& text : mentions) EXPECT_NE(message.find(text), std::string::npos) << message;
    }
}

/// `text` as a test's name: each character but a letter or a digit becomes '_'.
inline std::string testName(std::string text) {
    for (char& c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return text;
}

/// The name of a parameterised case with a `name` member, for INSTANTIATE_TEST_SUITE_P.
template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& info) {
    return testName(info.param.name);
}

}  // namespace services_test
