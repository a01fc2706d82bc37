#pragma once

// View models put together feature by feature, for the tests and the benchmarks alike. Header
// only, so that the benchmarks can use it without the test libraries.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/coordinate.hpp"
#include "platform/core/hv_view_model.hpp"
#include "platform/graphics/image.hpp"

namespace testing_support {

using Properties = std::unordered_map<hv::HVModelPropertyKey, hv::HVPropertyValue>;
using Rings = std::vector<std::vector<hv::HVPoint>>;

/// A blank 16 × 16 point icon, one for the whole process.
inline const platform::ImagePtr& blankIcon() {
    static const auto icon = platform::Image::render({16, 16}, 2.0, [](cairo_t*) {});
    return icon;
}

/// Builds one view model: a marker, an area polygon, a floor-plan extrusion and a 2D model, each
/// only when asked for.
class ViewModelBuilder {
  public:
    explicit ViewModelBuilder(std::string id) { model_.id = std::move(id); }

    /// A marker feature placed on `at`.
    ViewModelBuilder& marker(platform::Coordinate at) {
        featureOf(model_.marker).geometry = {hv::GeoJsonGeometryType::Point, hv::HVPoint(at)};
        return *this;
    }
    /// The marker's properties, replacing those it has (a label, its style...); unplaced, it has no geometry.
    ViewModelBuilder& markerProperties(Properties properties) {
        featureOf(model_.marker).properties = std::move(properties);
        return *this;
    }
    ViewModelBuilder& markerProperty(hv::HVModelPropertyKey key, hv::HVPropertyValue value) {
        featureOf(model_.marker).properties[key] = std::move(value);
        return *this;
    }
    /// The marker without its property `key`, where it has one.
    ViewModelBuilder& withoutMarkerProperty(hv::HVModelPropertyKey key) {
        if (model_.marker) model_.marker->properties.erase(key);
        return *this;
    }
    /// The marker's icon.
    ViewModelBuilder& icon(platform::ImagePtr image = blankIcon()) {
        model_.data[hv::HVModelData::icon] = std::move(image);
        return *this;
    }
    /// The data entry `key` as given: an image, or something that is no image (text, say).
    ViewModelBuilder& data(hv::HVModelData key, hv::HVModelDataValue value) {
        model_.data[key] = std::move(value);
        return *this;
    }
    /// An area polygon with these rings (outer first) and properties (its area, colours...).
    ViewModelBuilder& polygon(Rings rings, Properties properties = {}) {
        setFeature(model_.polygon, {hv::GeoJsonGeometryType::Polygon, std::move(rings)}, std::move(properties));
        return *this;
    }
    /// An area polygon made of several polygons (a MultiPolygon), with these properties.
    ViewModelBuilder& multiPolygon(std::vector<hv::HVPolygonGeometry> polygons, Properties properties = {}) {
        setFeature(model_.polygon, {hv::GeoJsonGeometryType::MultiPolygon, std::move(polygons)}, std::move(properties));
        return *this;
    }
    /// One property of the area polygon, added or replaced after the fact.
    ViewModelBuilder& polygonProperty(hv::HVModelPropertyKey key, hv::HVPropertyValue value) {
        featureOf(model_.polygon).properties[key] = std::move(value);
        return *this;
    }
    /// A floor-plan extrusion with these rings and properties.
    ViewModelBuilder& floorPlan(Rings rings, Properties properties = {}) {
        setFeature(model_.floorPlanExtrusion, {hv::GeoJsonGeometryType::Polygon, std::move(rings)},
                   std::move(properties));
        return *this;
    }
    /// One property of the floor-plan extrusion, added or replaced after the fact.
    ViewModelBuilder& floorPlanProperty(hv::HVModelPropertyKey key, hv::HVPropertyValue value) {
        featureOf(model_.floorPlanExtrusion).properties[key] = std::move(value);
        return *this;
    }
    /// A 2D model of `image` whose south-west corner is `at`.
    ViewModelBuilder& model2D(platform::Coordinate at, platform::ImagePtr image, Properties properties = {}) {
        setFeature(model_.model2D, {hv::GeoJsonGeometryType::Point, hv::HVPoint(at)}, std::move(properties));
        model_.data[hv::HVModelData::model2D] = std::move(image);
        return *this;
    }
    /// One property of the 2D model, added or replaced after the fact (its bearing, say).
    ViewModelBuilder& model2DProperty(hv::HVModelPropertyKey key, hv::HVPropertyValue value) {
        featureOf(model_.model2D).properties[key] = std::move(value);
        return *this;
    }
    ViewModelBuilder& showInfoWindow(bool shown = true) {
        model_.showInfoWindow = shown;
        return *this;
    }

    hv::HVViewModel build() const { return model_; }
    hv::HVViewModelPtr share() const { return std::make_shared<hv::HVViewModel>(model_); }

  private:
    static hv::HVViewModelFeature& featureOf(std::optional<hv::HVViewModelFeature>& feature) {
        if (!feature) feature.emplace();
        return *feature;
    }
    static void setFeature(std::optional<hv::HVViewModelFeature>& feature, hv::HVViewModelFeatureGeometry geometry,
                           Properties properties) {
        auto& f = featureOf(feature);
        f.geometry = std::move(geometry);
        f.properties = std::move(properties);
    }

    hv::HVViewModel model_;
};

/// A marker showing the blank icon on `at`: its view state puts one marker on the map.
inline hv::HVViewModelPtr iconMarkerModel(const std::string& id, platform::Coordinate at) {
    return ViewModelBuilder(id).marker(at).icon().share();
}

}  // namespace testing_support
