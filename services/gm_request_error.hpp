#pragma once

#include <stdexcept>

namespace hvgm {

/// A query that has no request the web service would understand (no origins, a date outside
/// the range of seconds since 1970 that a request can carry); thrown before anything is sent.
class GMRequestError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

}  // namespace hvgm
