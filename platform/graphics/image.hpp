#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/base/geometry.hpp"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class Image;
/// Images are shared and immutable; two images are equal only when they are the same object.
using ImagePtr = std::shared_ptr<const Image>;

/// The main screen's scale: pixels per point. 2 unless set; images are rendered at it.
double mainScreenScale();
void setMainScreenScale(double scale);

/// An immutable bitmap: a Cairo ARGB32 surface (premultiplied alpha) with a size in points and
/// a scale. Its pixel size is the point size times the scale, rounded up.
class Image {
  public:
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    /// A new image of size zero.
    static ImagePtr empty();

    /// Renders an image of `size` points at `scale` on a fresh transparent canvas: `draw` gets a
    /// Cairo context whose unit is one point, origin at the top-left corner.
    static ImagePtr render(Size size, double scale, const std::function<void(cairo_t*)>& draw);

    /// Takes over a Cairo ARGB32 image surface drawn elsewhere (its device scale is ignored).
    static ImagePtr adopt(cairo_surface_t* surface, Size size, double scale);

    Size size() const { return size_; }
    double scale() const { return scale_; }
    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }

    /// The pixel at (x, y) as premultiplied ARGB; 0 outside the image.
    std::uint32_t pixel(int x, int y) const;
    /// The alpha of the pixel at (x, y), 0 to 255.
    std::uint8_t alpha(int x, int y) const { return static_cast<std::uint8_t>(pixel(x, y) >> 24); }

    /// Draws the image with its top-left corner at `origin`, at its size in points.
    void draw(cairo_t* cr, Point origin) const;

    /// Writes the image as a PNG file; false when it cannot.
    bool writePng(const std::filesystem::path& file) const;

    /// The Cairo surface; null for an image of size zero.
    cairo_surface_t* surface() const { return surface_; }

  private:
    Image(cairo_surface_t* surface, Size size, double scale);

    cairo_surface_t* surface_;
    Size size_;
    double scale_;
    int pixelWidth_;
    int pixelHeight_;
};

}  // namespace platform
