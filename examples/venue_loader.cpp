/*
 * Loads a venue from a JSON file into a Venue: solution modules, camera target and zoom, collision
 * handling, and view models. loadVenue parses the whole file with simdjson and walks its DOM. It
 * passes a JSON path such as "$.viewModels[2].marker" down through the helpers, and each helper
 * extends that path, so any failure reaches fail with the exact place named. Features become typed
 * properties plus GeoJSON-style geometry. Icon entries are drawn with cairo at load time.
 */
#include "examples/venue_loader.hpp"

#include <cmath>
#include <fstream>
#include <sstream>

#include <cairo.h>
#include <simdjson.h>

#include "platform/core/hv_color.hpp"
#include "platform/graphics/image.hpp"

namespace demo {
namespace {

using simdjson::dom::element;

// Messages read like "venue file: $.camera.zoom: expected a number".
[[noreturn]] void fail(const std::string& path, const std::string& what) {
    throw std::runtime_error("venue file: " + path + ": " + what);
}

// Integers of either sign are widened to double, so integers above 2^53 lose precision. Any other
// JSON type throws.
double number(element e, const std::string& path) {
    if (e.is_double()) return double(e);
    if (e.is_int64()) return static_cast<double>(int64_t(e));
    if (e.is_uint64()) return static_cast<double>(uint64_t(e));
    fail(path, "expected a number");
}

std::string text(element e, const std::string& path) {
    std::string_view value;
    if (e.get_string().get(value)) fail(path, "expected a text");
    return std::string(value);
}

// Exactly two entries are required. GeoJSON puts longitude first, so index 1 (the latitude) is
// passed first: [-0.1276, 51.5072] gives HVPoint(51.5072, -0.1276).
hv::HVPoint point(element e, const std::string& path) {
    simdjson::dom::array a;
    if (e.get_array().get(a) || a.size() != 2) fail(path, "expected [longitude, latitude]");
    return hv::HVPoint(number(a.at(1), path + "[1]"), number(a.at(0), path + "[0]"));
}

// Each inner array is one ring, kept in file order. Points get paths such as
// "...coordinates[0][3]" for the fourth point of the first ring. Empty arrays give empty lists
// without complaint.
std::vector<std::vector<hv::HVPoint>> rings(element e, const std::string& path) {
    std::vector<std::vector<hv::HVPoint>> out;
    std::size_t i = 0;
    for (element ring : e.get_array()) {
        std::vector<hv::HVPoint> points;
        std::size_t j = 0;
        for (element p : ring.get_array())
            points.push_back(point(p, path + "[" + std::to_string(i) + "][" + std::to_string(j++) + "]"));
        out.push_back(std::move(points));
        ++i;
    }
    return out;
}

hv::HVPropertyValue property(element e, const std::string& path) {
    switch (e.type()) {
        case simdjson::dom::element_type::STRING:
            return std::string(std::string_view(e));
        case simdjson::dom::element_type::BOOL:
            return bool(e);
        case simdjson::dom::element_type::INT64:
            return int64_t(e);
        case simdjson::dom::element_type::UINT64:
            return uint64_t(e);
        case simdjson::dom::element_type::DOUBLE:
            return double(e);
        case simdjson::dom::element_type::OBJECT: {
            element u;
            // simdjson stores a non-negative integer that fits int64 as INT64 and only larger ones
            // as UINT64. So {"unsigned": 5} is taken by the second test, and values above the
            // int64 range by the first. A negative or fractional value, or no "unsigned" key,
            // yields the "object" placeholder.
            if (!e["unsigned"].get(u) && u.is_uint64()) return uint64_t(u);
            if (!e["unsigned"].get(u) && u.is_int64() && int64_t(u) >= 0) return static_cast<uint64_t>(int64_t(u));
            return hv::HVOtherValue{"object"};
        }
        default:
            (void)path;
            // Arrays and null end up here, and path plays no part in any case.
            return hv::HVOtherValue{"other"};
    }
}

hv::HVViewModelFeature feature(element e, const std::string& path) {
    hv::HVViewModelFeature out;
    simdjson::dom::object properties;
    // Properties are optional, but every key must be known to propertyKeyNamed or loading stops. A
    // key given twice keeps its last value.
    if (!e["properties"].get(properties)) {
        for (auto [key, value] : properties) {
            const auto k = hv::propertyKeyNamed(key);
            if (!k) fail(path + ".properties." + std::string(key), "unknown property");
            out.properties[*k] = property(value, path + ".properties." + std::string(key));
        }
    }
    element geometry;
    // Geometry is optional. When present, its type must be one of the three below, and any other
    // type throws with the type named.
    if (!e["geometry"].get(geometry)) {
        const std::string gpath = path + ".geometry";
        const std::string type = text(geometry["type"], gpath + ".type");
        if (type == "Point") {
            out.geometry = {hv::GeoJsonGeometryType::Point, point(geometry["coordinates"], gpath + ".coordinates")};
        } else if (type == "Polygon") {
            out.geometry = {hv::GeoJsonGeometryType::Polygon, rings(geometry["coordinates"], gpath + ".coordinates")};
        } else if (type == "MultiPolygon") {
            std::vector<hv::HVPolygonGeometry> polygons;
            std::size_t i = 0;
            // Each MultiPolygon member is a whole ring list, and its path is numbered by position.
            for (element p : geometry["coordinates"].get_array())
                polygons.push_back({rings(p, gpath + ".coordinates[" + std::to_string(i++) + "]")});
            out.geometry = {hv::GeoJsonGeometryType::MultiPolygon, std::move(polygons)};
        } else {
            fail(gpath + ".type", "unknown geometry type " + type);
        }
    }
    return out;
}

// A round icon in a colour, with an optional letter: enough for a person to tell kinds apart.
platform::ImagePtr drawnIcon(element e, const std::string& path) {
    // The colour is required and must parse as hex. The size defaults to 24 points, and the letter
    // defaults to none.
    const std::string colourText = text(e["circle"], path + ".circle");
    const auto colour = hv::colorFromHex(colourText);
    if (!colour) fail(path + ".circle", "not a colour: " + colourText);
    double size = 24;
    element s;
    if (!e["size"].get(s)) size = number(s, path + ".size");
    std::string letter;
    element l;
    if (!e["letter"].get(l)) letter = text(l, path + ".letter");
    return platform::Image::render({size, size}, platform::mainScreenScale(), [&](cairo_t* cr) {
        const double r = size / 2;
        // Radius r - 1 keeps the 1.5-wide outline, which reaches 0.75 past the path, inside the
        // image. At size 24 the circle is centred at (12, 12) with radius 11, and its outline
        // reaches 11.75.
        cairo_arc(cr, r, r, r - 1, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, colour->red, colour->green, colour->blue, colour->alpha);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        if (!letter.empty()) {
            cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
            cairo_set_font_size(cr, size * 0.55);
            cairo_text_extents_t ext;
            cairo_text_extents(cr, letter.c_str(), &ext);
            // Subtracting the bearings centres the letter's ink box, not its baseline, on the
            // circle. The font is 0.55 of the size, so 13.2 at size 24.
            cairo_move_to(cr, r - ext.width / 2 - ext.x_bearing, r - ext.height / 2 - ext.y_bearing);
            cairo_show_text(cr, letter.c_str());
        }
    });
}

}  // namespace

Venue loadVenue(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("venue file: cannot open " + file.string());
    std::stringstream contents;
    contents << in.rdbuf();
    simdjson::dom::parser parser;
    element root;
    // A parse error is reported at the root path "$" with simdjson's own message.
    if (const auto error = parser.parse(contents.str()).get(root)) fail("$", simdjson::error_message(error));

    Venue venue;
    venue.solution = std::make_shared<hv::HVSolution>();
    simdjson::dom::array modules;
    // When the key exists, the module list is created even for an empty array, so an empty array
    // is not the same as a missing key.
    if (!root["modules"].get(modules)) {
        venue.solution->modules.emplace();
        for (element m : modules) venue.solution->modules->push_back(text(m, "$.modules[]"));
    }
    const hv::HVPoint target = point(root["camera"]["target"], "$.camera.target");
    venue.cameraTarget = target.coordinate;
    venue.cameraZoom = static_cast<float>(number(root["camera"]["zoom"], "$.camera.zoom"));
    // When collisionHandling is an integer, it is cast to the enum; otherwise the Venue default
    // stays.
    int64_t handling = 0;
    if (!root["collisionHandling"].get(handling))
        venue.collisionHandling = static_cast<hv::HVCollisionHandling>(handling);

    std::size_t index = 0;
    for (element m : root["viewModels"].get_array()) {
        const std::string path = "$.viewModels[" + std::to_string(index++) + "]";
        auto model = std::make_shared<hv::HVViewModel>();
        std::string_view id;
        // An id that is absent or is not a text both report "missing".
        if (m["id"].get(id)) fail(path + ".id", "missing");
        model->id = std::string(id);
        bool show = false;
        // The flag is set only when it is a Boolean; otherwise the model's default stays.
        if (!m["showInfoWindow"].get(show)) model->showInfoWindow = show;
        element f;
        // Each of the four features is optional, and any one that is present must parse fully or
        // loading stops.
        if (!m["marker"].get(f)) model->marker = feature(f, path + ".marker");
        if (!m["polygon"].get(f)) model->polygon = feature(f, path + ".polygon");
        if (!m["floorPlanExtrusion"].get(f)) model->floorPlanExtrusion = feature(f, path + ".floorPlanExtrusion");
        if (!m["model2D"].get(f)) model->model2D = feature(f, path + ".model2D");
        element data;
        if (!m["data"].get(data)) {
            element icon;
            // Both data entries are drawn the same way, into images keyed by HVModelData.
            if (!data["icon"].get(icon)) model->data[hv::HVModelData::icon] = drawnIcon(icon, path + ".data.icon");
            element model2D;
            if (!data["model2D"].get(model2D))
                model->data[hv::HVModelData::model2D] = drawnIcon(model2D, path + ".data.model2D");
        }
        venue.viewModels.push_back(std::move(model));
    }
    return venue;
}

}  // namespace demo
