/*
 * Bitmaps backed by a Cairo ARGB32 surface, each with a size in points and a scale in pixels per
 * point, plus a process-wide main screen scale held in an atomic. render draws into a new surface
 * sized by pixels() and hands it to adopt, which flushes it and clears its device scale. draw then
 * applies the scale itself, clipped to the point size. An image without a surface (empty, or a
 * render that rounds to no pixels) has zero pixel size, reads 0 at every pixel, draws nothing and
 * fails writePng.
 */
#include "platform/graphics/image.hpp"

#include <atomic>
#include <cmath>

#include <cairo.h>

namespace platform {
namespace {

// Relaxed ordering: readers need the value only, with no ordering against other memory.
std::atomic<double> gScreenScale{2.0};

// This rounds up, with 1e-9 of slack so that floating error just above a whole number adds no
// pixel: 10.5 points at scale 2 give 21 pixels, and a product of 100.0000000001 gives 100, not
// 101.
int pixels(double points, double scale) { return static_cast<int>(std::ceil(points * scale - 1e-9)); }

}  // namespace

double mainScreenScale() { return gScreenScale.load(std::memory_order_relaxed); }
void setMainScreenScale(double scale) { gScreenScale.store(scale, std::memory_order_relaxed); }

Image::Image(cairo_surface_t* surface, Size size, double scale)
    : surface_(surface),
      size_(size),
      scale_(scale),
      pixelWidth_(surface ? cairo_image_surface_get_width(surface) : 0),
      pixelHeight_(surface ? cairo_image_surface_get_height(surface) : 0) {}

Image::~Image() {
    // The image owns the surface's reference; copying is deleted, so that reference is released
    // once.
    if (surface_) cairo_surface_destroy(surface_);
}

ImagePtr Image::empty() { return ImagePtr(new Image(nullptr, {0, 0}, mainScreenScale())); }

ImagePtr Image::render(Size size, double scale, const std::function<void(cairo_t*)>& draw) {
    const int w = pixels(size.width, scale);
    const int h = pixels(size.height, scale);
    // When the size rounds to zero pixels, the image has no surface but keeps the requested size
    // and scale.
    if (w <= 0 || h <= 0) return ImagePtr(new Image(nullptr, size, scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // The device scale makes the callback's unit one point; adopt resets it to 1 afterwards.
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);
    return adopt(surface, size, scale);
}

ImagePtr Image::adopt(cairo_surface_t* surface, Size size, double scale) {
    // Flushing completes pending drawing, so the data that pixel and writePng read is current.
    cairo_surface_flush(surface);
    // The image keeps its scale itself; a device scale left on the surface would apply twice
    // when the image is drawn.
    cairo_surface_set_device_scale(surface, 1.0, 1.0);
    return ImagePtr(new Image(surface, size, scale));
}

std::uint32_t Image::pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= pixelWidth_ || y >= pixelHeight_) return 0;
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    // The row offset is computed in ptrdiff_t so that y times stride cannot overflow int. Each
    // pixel is 4 bytes holding a native-endian uint32 with alpha in the top byte; for example x 3,
    // y 2 and stride 40 give offset 92.
    return *reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride + x * 4);
}

void Image::draw(cairo_t* cr, Point origin) const {
    if (!surface_ || pixelWidth_ == 0 || pixelHeight_ == 0) return;
    cairo_save(cr);
    cairo_translate(cr, origin.x, origin.y);
    // One pixel of the image is 1/scale points; the last pixel row and column may reach past
    // the size in points, which is what the image covers.
    cairo_rectangle(cr, 0, 0, size_.width, size_.height);
    cairo_clip(cr);
    // Scaling by 1/scale maps pixels to points: at scale 2, 21 pixels cover 10.5 points.
    cairo_scale(cr, 1.0 / scale_, 1.0 / scale_);
    cairo_set_source_surface(cr, surface_, 0, 0);
    // The GOOD filter resamples smoothly when the target is not pixel-aligned.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

bool Image::writePng(const std::filesystem::path& file) const {
    if (!surface_) return false;
    return cairo_surface_write_to_png(surface_, file.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace platform
