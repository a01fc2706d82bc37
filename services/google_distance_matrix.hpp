#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/hv_distance_matrix.hpp"
#include "services/google_json.hpp"

namespace hvgm {

// The distance-matrix web service's reply, as values. Every field is optional: absent when its
// key is missing or null; a present key with a value of the wrong JSON type fails the decode.
// Decode with fromJson<T>; unknown keys are ignored.

/// A measured quantity: metres for a distance, seconds for a duration.
struct GoogleMatrixDistance {
    std::optional<std::string> text;
    std::optional<double> value;
    friend bool operator==(const GoogleMatrixDistance&, const GoogleMatrixDistance&) = default;
};

/// One origin-destination pair.
struct GoogleMatrixElement {
    std::optional<GoogleMatrixDistance> distance;
    std::optional<GoogleMatrixDistance> duration;
    std::optional<std::string> status;
    friend bool operator==(const GoogleMatrixElement&, const GoogleMatrixElement&) = default;
};

/// One origin: one element per destination.
struct GoogleMatrixRow {
    std::optional<std::vector<GoogleMatrixElement>> elements;
    friend bool operator==(const GoogleMatrixRow&, const GoogleMatrixRow&) = default;
};

/// The whole reply: one row per origin.
struct GoogleDistanceMatrix {
    // The service's limits per request, which bound its replies too: at most 25 rows (and
    // origin addresses), 25 elements a row (and destination addresses) and 100 elements in all.
    // A reply beyond them fails to decode at the list that passes them.
    static constexpr int maxOrigins = 25;
    static constexpr int maxDestinations = 25;
    static constexpr int maxTotalElements = 100;

    std::optional<std::vector<std::string>> destinationAddresses;
    std::optional<std::vector<std::string>> originAddresses;
    std::optional<std::vector<GoogleMatrixRow>> rows;
    std::optional<std::string> status;
    std::optional<std::string> errorMessage;

    /// The core's matrix. A reply without rows gives an empty result (no addresses, no
    /// status); otherwise rows and elements keep the reply's order, and every element gets a
    /// distance and a duration (value 0 and no text where the reply has none). Throws only
    /// platform::CancellationError, when `stop` is requested (checked before each row).
    hv::HVDistanceMatrixResult asDistanceMatrixResult(std::stop_token stop = {}) const;

    friend bool operator==(const GoogleDistanceMatrix&, const GoogleDistanceMatrix&) = default;
};

template <>
GoogleMatrixDistance fromJson<GoogleMatrixDistance>(std::string_view json);
template <>
GoogleMatrixElement fromJson<GoogleMatrixElement>(std::string_view json);
template <>
GoogleMatrixRow fromJson<GoogleMatrixRow>(std::string_view json);
template <>
GoogleDistanceMatrix fromJson<GoogleDistanceMatrix>(std::string_view json);

}  // namespace hvgm
