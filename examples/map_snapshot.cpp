/*
 * Renders a headless map view's overlays into one image and saves it as a PNG. writeMapSnapshot
 * copies the overlays and orders them by z-index, reads one projection and viewport size, and
 * paints a flat background. It then hands each overlay to the drawing helper for its concrete
 * type. Each helper maps coordinates to points through that shared projection and clears the cairo
 * path when done, and the helpers that move the origin restore the transform, so no path or
 * transform carries into the next overlay.
 */
#include "examples/map_snapshot.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <cairo.h>

#include "platform/mapsdk/ground_overlay.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "platform/mapsdk/marker.hpp"
#include "platform/mapsdk/shapes.hpp"

namespace demo {
namespace {

// When no colour is given, the current cairo source is left as it is.
void setColour(cairo_t* cr, const std::optional<platform::Color>& c) {
    if (c) cairo_set_source_rgba(cr, c->red, c->green, c->blue, c->alpha);
}

// With no current point, cairo's first line_to acts as a move_to, so the loop both starts and
// extends the outline. A missing or empty path returns before anything is added.
void drawPolygon(cairo_t* cr, const gms::Projection& projection, const gms::Polygon& polygon) {
    if (!polygon.path() || polygon.path()->count() == 0) return;
    for (const auto& c : polygon.path()->coordinates()) {
        const auto p = projection.pointForCoordinate(c);
        cairo_line_to(cr, p.x, p.y);
    }
    cairo_close_path(cr);
    setColour(cr, polygon.fillColor());
    // Preserving the path lets the same outline be stroked after the fill, so the border lies on
    // top of the fill.
    cairo_fill_preserve(cr);
    setColour(cr, polygon.strokeColor());
    // A negative width is clamped to zero, and a zero width skips the stroke; new_path then drops
    // the outline left by the preserving fill.
    cairo_set_line_width(cr, std::max(polygon.strokeWidth(), 0.0));
    if (polygon.strokeWidth() > 0) cairo_stroke(cr);
    cairo_new_path(cr);
}

void drawGroundOverlay(cairo_t* cr, const gms::Projection& projection, const gms::GroundOverlay& overlay) {
    // A width of zero or less would make the horizontal scale below divide by zero.
    if (!overlay.bounds() || !overlay.icon() || overlay.icon()->size().width <= 0) return;
    const auto sw = projection.pointForCoordinate(overlay.bounds()->southWest());
    const auto ne = projection.pointForCoordinate(overlay.bounds()->northEast());
    const auto size = overlay.icon()->size();
    cairo_save(cr);
    // With y growing downwards the north-east corner has the smaller y, so (sw.x, ne.y) is the
    // top-left corner. For example, a 100×50 icon with sw at (10, 200) and ne at (210, 100) is
    // placed at (10, 100) and scaled by 2 both ways.
    cairo_translate(cr, sw.x, ne.y);
    cairo_scale(cr, (ne.x - sw.x) / size.width, (sw.y - ne.y) / size.height);
    overlay.icon()->draw(cr, {0, 0});
    cairo_restore(cr);
}

void drawMarker(cairo_t* cr, const gms::Projection& projection, const gms::Marker& marker) {
    if (!marker.icon()) return;
    const auto p = projection.pointForCoordinate(marker.position());
    const auto size = marker.icon()->size();
    cairo_save(cr);
    cairo_translate(cr, p.x, p.y);
    // Degrees become radians. The origin already sits on the marker's position, so the icon turns
    // about its anchor.
    cairo_rotate(cr, marker.rotation() * std::numbers::pi / 180.0);
    // Painting one group with a single alpha fades the icon as a whole, not each overlapping part
    // separately.
    cairo_push_group(cr);
    // The anchor is a fraction of the icon's size: a 20×30 icon with anchor (0.5, 1) is drawn at
    // (-10, -30), so its bottom centre sits on the position.
    marker.icon()->draw(cr, {-size.width * marker.groundAnchor().x, -size.height * marker.groundAnchor().y});
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, marker.opacity());
    cairo_restore(cr);
}

void drawCircle(cairo_t* cr, const gms::Projection& projection, const gms::Circle& circle) {
    const auto centre = projection.pointForCoordinate(circle.position());
    // Metres become points at the circle's own position. The negated test also returns for a NaN
    // radius.
    const double radius = projection.pointsForMeters(circle.radius(), circle.position());
    if (!(radius > 0)) return;
    cairo_arc(cr, centre.x, centre.y, radius, 0, 2 * std::numbers::pi);
    // Fill and stroke each run only when their colour is set, and the stroke also needs a positive
    // width. Both keep the path, which new_path clears at the end.
    if (circle.fillColor()) {
        setColour(cr, circle.fillColor());
        cairo_fill_preserve(cr);
    }
    if (circle.strokeColor() && circle.strokeWidth() > 0) {
        setColour(cr, circle.strokeColor());
        cairo_set_line_width(cr, circle.strokeWidth());
        cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
}

void drawPolyline(cairo_t* cr, const gms::Projection& projection, const gms::Polyline& polyline) {
    // A polyline with no stroke colour draws nothing, since a line has no fill to show.
    if (!polyline.path() || polyline.path()->count() == 0 || !polyline.strokeColor()) return;
    for (const auto& c : polyline.path()->coordinates()) {
        const auto p = projection.pointForCoordinate(c);
        cairo_line_to(cr, p.x, p.y);
    }
    setColour(cr, polyline.strokeColor());
    cairo_set_line_width(cr, std::max(polyline.strokeWidth(), 0.0));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (polyline.strokeWidth() > 0) cairo_stroke(cr);
    cairo_new_path(cr);
}

}  // namespace

bool writeMapSnapshot(const gms::MapView& mapView, const std::filesystem::path& file) {
    auto overlays = mapView.overlays();
    // Lower z-index comes first, so higher ones paint over it. Overlays with equal z-index keep
    // the order overlays() gave, and only the local copy is reordered.
    std::stable_sort(overlays.begin(), overlays.end(),
                     [](const auto& a, const auto& b) { return a->zIndex() < b->zIndex(); });
    // Both values are read once, so every overlay is placed with the same camera.
    const auto projection = mapView.projection();
    const auto size = mapView.viewportSize();
    const auto image = platform::Image::render(size, platform::mainScreenScale(), [&](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0.93, 0.93, 0.91);
        cairo_paint(cr);
        for (const auto& overlay : overlays) {
            // The casts are tried in this order and the first match picks the helper. An overlay
            // matching none of the five is not drawn.
            if (const auto* polygon = dynamic_cast<const gms::Polygon*>(overlay.get())) {
                drawPolygon(cr, projection, *polygon);
            } else if (const auto* ground = dynamic_cast<const gms::GroundOverlay*>(overlay.get())) {
                drawGroundOverlay(cr, projection, *ground);
            } else if (const auto* marker = dynamic_cast<const gms::Marker*>(overlay.get())) {
                drawMarker(cr, projection, *marker);
            } else if (const auto* circle = dynamic_cast<const gms::Circle*>(overlay.get())) {
                drawCircle(cr, projection, *circle);
            } else if (const auto* polyline = dynamic_cast<const gms::Polyline*>(overlay.get())) {
                drawPolyline(cr, projection, *polyline);
            }
        }
    });
    return image->writePng(file);
}

}  // namespace demo
