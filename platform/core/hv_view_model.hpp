#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/core/hv_point.hpp"
#include "platform/graphics/image.hpp"

namespace hv {

/// Keys of a view-model feature's properties.
enum class HVModelPropertyKey {
    markerLabel,
    markerLabelInfoWindow,
    labelSize,
    labelFont,
    labelColor,
    labelOpacity,
    labelHaloWidth,
    labelHaloColor,
    labelHaloBlur,
    labelMaxWidth,
    labelAnchor,
    markerIconPlacement,
    markerGeometryArea,
    clickable,
    isCollidable,
    polygonArea,
    polygonFillcolorAlpha,
    polygonStrokeColorAlpha,
    polygonStrokeWidth,
    floorPlanStrokeColorAlpha,
    floorPlanStrokeWidth,
    floorPlanFillColorAlpha,
    model2DWidth,
    model2DHeight,
    model2dBearing,
};

/// The key's name as the core SDK spells it ("markerLabel"); none for an unknown name.
std::string_view name(HVModelPropertyKey key);
std::optional<HVModelPropertyKey> propertyKeyNamed(std::string_view name);

/// A property value of a type the typed reads do not take (a list, an object, ...).
struct HVOtherValue {
    std::string description;
    friend bool operator==(const HVOtherValue&, const HVOtherValue&) = default;
};

/// A property value. The alternatives keep the stored type exactly, so that a read as double
/// never yields an integer and a read as signed integer never yields an unsigned one.
using HVPropertyValue = std::variant<std::string, bool, std::int64_t, std::uint64_t, double, HVOtherValue>;

enum class GeoJsonGeometryType { Point, LineString, Polygon, MultiPoint, MultiLineString, MultiPolygon };

/// One polygon of a multi-polygon: its rings, outer first.
struct HVPolygonGeometry {
    std::vector<std::vector<HVPoint>> coordinates;
};

/// A geometry's coordinates: nothing, a point, rings of points, or polygon geometries.
using HVGeometryCoordinates =
    std::variant<std::monostate, HVPoint, std::vector<std::vector<HVPoint>>, std::vector<HVPolygonGeometry>>;

struct HVViewModelFeatureGeometry {
    GeoJsonGeometryType type = GeoJsonGeometryType::Point;
    HVGeometryCoordinates coordinates;
};

/// A feature of a view model: typed properties and a geometry. The reads yield a value only
/// when the key is present and the value has exactly the asked type.
struct HVViewModelFeature {
    std::unordered_map<HVModelPropertyKey, HVPropertyValue> properties;
    HVViewModelFeatureGeometry geometry;

    bool has(HVModelPropertyKey key) const { return properties.contains(key); }

    template <class T>
    std::optional<T> read(HVModelPropertyKey key) const {
        const auto it = properties.find(key);
        if (it == properties.end()) return std::nullopt;
        if (const T* value = std::get_if<T>(&it->second)) return *value;
        return std::nullopt;
    }
    std::optional<std::string> text(HVModelPropertyKey key) const { return read<std::string>(key); }
    std::optional<bool> boolean(HVModelPropertyKey key) const { return read<bool>(key); }
    std::optional<std::int64_t> integer(HVModelPropertyKey key) const { return read<std::int64_t>(key); }
    std::optional<std::uint64_t> unsignedInteger(HVModelPropertyKey key) const { return read<std::uint64_t>(key); }
    std::optional<double> real(HVModelPropertyKey key) const { return read<double>(key); }
};

/// Keys of a view model's data entries.
enum class HVModelData { icon, model2D };

/// A model-data entry: none, an image, or something else (text, say), which counts as no image.
using HVModelDataValue = std::variant<std::monostate, platform::ImagePtr, std::string>;

/// The core SDK's view model: what is to be drawn for one location. Immutable once pushed; it
/// is shared between threads as `std::shared_ptr<const HVViewModel>`.
struct HVViewModel {
    std::string id;
    std::optional<HVViewModelFeature> marker;
    std::optional<HVViewModelFeature> polygon;
    std::optional<HVViewModelFeature> floorPlanExtrusion;
    std::optional<HVViewModelFeature> model2D;
    std::unordered_map<HVModelData, HVModelDataValue> data;
    bool showInfoWindow = false;

    /// The data entry `key` when it holds an image.
    platform::ImagePtr image(HVModelData key) const {
        const auto* entry = imageEntry(key);
        return entry ? *entry : nullptr;
    }

    /// The same image, without taking a reference to it: for readers that only look, since
    /// models often share one icon and every reference taken is a write to its shared count.
    const platform::Image* imageAddress(HVModelData key) const {
        const auto* entry = imageEntry(key);
        return entry ? entry->get() : nullptr;
    }

  private:
    const platform::ImagePtr* imageEntry(HVModelData key) const {
        const auto it = data.find(key);
        return it == data.end() ? nullptr : std::get_if<platform::ImagePtr>(&it->second);
    }
};

using HVViewModelPtr = std::shared_ptr<const HVViewModel>;

}  // namespace hv
