/*
 * Decodes distance-matrix replies and converts a decoded reply into the core's matrix. Each
 * describe overload pairs the reply's JSON keys with fields; json::decodeRoot drives them for each
 * fromJson specialisation. The list bounds make a reply beyond the service's limits fail at the
 * list that passes them. asDistanceMatrixResult then copies the addresses and status and rebuilds
 * the rows and elements in reply order.
 */
#include "services/google_distance_matrix.hpp"

#include "platform/net/transport_error.hpp"
#include "services/internal/json_reader.hpp"

namespace hvgm {

namespace {

// Carries both the per-row destination limit and maxTotalElements, the bound on elements across
// the whole reply.
constexpr json::ListBound kElementsOfARow{"elements", "a row", GoogleDistanceMatrix::maxDestinations,
                                          GoogleDistanceMatrix::maxTotalElements};
constexpr json::ListBound kRowsOfAReply{"rows", "a reply", GoogleDistanceMatrix::maxOrigins};
constexpr json::ListBound kOriginAddresses{"origin addresses", "a reply", GoogleDistanceMatrix::maxOrigins};
constexpr json::ListBound kDestinationAddresses{"destination addresses", "a reply",
                                                GoogleDistanceMatrix::maxDestinations};

}  // namespace

template <class V>
void describe(V& v, GoogleMatrixDistance& x) {
    v("text", x.text);
    v("value", x.value);
}

template <class V>
void describe(V& v, GoogleMatrixElement& x) {
    v("distance", x.distance);
    v("duration", x.duration);
    v("status", x.status);
}

template <class V>
void describe(V& v, GoogleMatrixRow& x) {
    v("elements", x.elements, kElementsOfARow);
}

template <class V>
void describe(V& v, GoogleDistanceMatrix& x) {
    v("destination_addresses", x.destinationAddresses, kDestinationAddresses);
    v("origin_addresses", x.originAddresses, kOriginAddresses);
    v("rows", x.rows, kRowsOfAReply);
    v("status", x.status);
    // "status" and "error_message" are decoded as plain texts; judging them is left to the
    // client's fetch.
    v("error_message", x.errorMessage);
}

// clang-format off
template <> GoogleMatrixDistance fromJson<GoogleMatrixDistance>(std::string_view j) { return json::decodeRoot<GoogleMatrixDistance>(j); }
template <> GoogleMatrixElement fromJson<GoogleMatrixElement>(std::string_view j) { return json::decodeRoot<GoogleMatrixElement>(j); }
template <> GoogleMatrixRow fromJson<GoogleMatrixRow>(std::string_view j) { return json::decodeRoot<GoogleMatrixRow>(j); }
template <> GoogleDistanceMatrix fromJson<GoogleDistanceMatrix>(std::string_view j) { return json::decodeRoot<GoogleDistanceMatrix>(j); }
// clang-format on

namespace {

// A missing quantity and a missing value both give 0.0. The text is kept whenever the quantity is
// present, so {"text":"5 km"} without "value" gives (0.0, "5 km").
hv::HVRoutePropertyInternal propertyOf(const std::optional<GoogleMatrixDistance>& quantity) {
    if (!quantity) return hv::HVRoutePropertyInternal(0.0, std::nullopt);
    return hv::HVRoutePropertyInternal(quantity->value.value_or(0.0), quantity->text);
}

}  // namespace

hv::HVDistanceMatrixResult GoogleDistanceMatrix::asDistanceMatrixResult(std::stop_token stop) const {
    hv::HVDistanceMatrixResult result;
    // Without rows, the addresses and status are dropped as well, and the whole result stays
    // empty.
    if (!rows) return result;
    result.origin_addresses = originAddresses;
    result.destination_addresses = destinationAddresses;
    result.status = status;
    // Engaged even for an empty "rows" array, so such a reply gives an empty list rather than an
    // absent one.
    result.rows.emplace();
    result.rows->reserve(rows->size());
    for (const auto& replyRow : *rows) {
        // Checked once per row, not per element; a row holds at most 25 elements.
        if (stop.stop_requested()) throw platform::CancellationError("converting the distance matrix was cancelled");
        hv::HVDistanceMatrixRows row;
        // Engaged even when the reply row has no elements, so every converted row has a list.
        row.elements.emplace();
        if (replyRow.elements) {
            row.elements->reserve(replyRow.elements->size());
            for (const auto& replyElement : *replyRow.elements) {
                hv::HVDistanceMatrixElements element;
                element.duration = propertyOf(replyElement.duration);
                element.distance = propertyOf(replyElement.distance);
                element.status = replyElement.status;
                row.elements->push_back(std::move(element));
            }
        }
        result.rows->push_back(std::move(row));
    }
    return result;
}

}  // namespace hvgm
