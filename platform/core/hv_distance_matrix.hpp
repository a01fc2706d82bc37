#pragma once

#include <optional>
#include <string>
#include <vector>

namespace hv {

/// A measured quantity of a route: a number (metres or seconds) and the text that shows it.
struct HVRoutePropertyInternal {
    HVRoutePropertyInternal(double value, std::optional<std::string> text) : value(value), text(std::move(text)) {}
    double value = 0.0;
    std::optional<std::string> text;
    friend bool operator==(const HVRoutePropertyInternal&, const HVRoutePropertyInternal&) = default;
};

/// One origin-destination pair of a distance matrix. Made empty and filled member by member.
struct HVDistanceMatrixElements {
    std::optional<HVRoutePropertyInternal> distance;
    std::optional<HVRoutePropertyInternal> duration;
    std::optional<std::string> status;
    friend bool operator==(const HVDistanceMatrixElements&, const HVDistanceMatrixElements&) = default;
};

/// One origin's row: one element per destination, in destination order.
struct HVDistanceMatrixRows {
    std::optional<std::vector<HVDistanceMatrixElements>> elements;
    friend bool operator==(const HVDistanceMatrixRows&, const HVDistanceMatrixRows&) = default;
};

/// The core SDK's distance matrix: one row per origin, in origin order.
struct HVDistanceMatrixResult {
    std::optional<std::vector<std::string>> origin_addresses;
    std::optional<std::vector<std::string>> destination_addresses;
    std::optional<std::string> status;
    std::optional<std::vector<HVDistanceMatrixRows>> rows;
    friend bool operator==(const HVDistanceMatrixResult&, const HVDistanceMatrixResult&) = default;
};

}  // namespace hv
