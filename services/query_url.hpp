#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/base/coordinate.hpp"

namespace hvgm {

/// One item of a URL query, as plain (not yet encoded) text.
struct QueryItem {
    std::string name;
    std::string value;

    friend bool operator==(const QueryItem&, const QueryItem&) = default;
};

/// `text` as URL query text: every byte outside RFC 3986's unreserved set (letters, digits,
/// "-", ".", "_", "~") and "," becomes "%XX" (upper-case hex), so "|" is "%7C", "&" "%26" and
/// "=" "%3D". No value can thus change the shape of the query.
std::string percentEncodeQuery(std::string_view text);

/// `baseUrl` with its query (and fragment) replaced by `items`, in order.
std::string formUrl(std::string_view baseUrl, std::span<const QueryItem> items);

/// The shortest decimal text that reads back as `value`: whole numbers keep one fractional
/// zero ("12.0", "-0.0"); magnitudes of at least 0.0001 are plain decimals ("0.0001");
/// smaller ones use an exponent of at least two digits ("1e-05", "-2.5e-05").
std::string numberText(double value);

/// "<latitude>,<longitude>" with numberText for each.
std::string coordinateText(platform::Coordinate coordinate);

}  // namespace hvgm
