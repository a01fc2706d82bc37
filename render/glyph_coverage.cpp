#include "render/glyph_coverage.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include "render/text_handles.hpp"

namespace hvgm {
namespace {

// Beyond this size in pixels Cairo fills glyph outlines rather than drawing glyph images (it
// switches above 10240); a label's font is far below either.
constexpr double kMaxGlyphScale = 4096.0;
// A glyph whose ink is wider or taller than this, or this far from its origin, is not drawn
// here: no label glyph comes near it.
constexpr int kMaxGlyphPixels = 4096;
// What each kept glyph costs besides its pixels (map node and bookkeeping), and what a kept
// font holds alive (Pango's font with its shaping and Cairo's scaled font), roughly.
constexpr std::size_t kGlyphOverhead = 96;
constexpr std::size_t kFontOverhead = 16 * 1024;

// A glyph's coverage as Cairo draws it, cut to its inked pixels. Cairo places a glyph image at
// the pixel its origin rounds to, whatever the fraction, so one image serves every position;
// (left, top) is the image's first pixel from that one.
struct GlyphImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width × height, rows packed
};

// The glyph images of one font at the cache's scale. The font is held so that its address
// keys no other font while the entry lives.
struct FontGlyphs {
    GObjectPtr<PangoFont> font;
    // The font's own; null when its glyphs are not drawn here.
    cairo_scaled_font_t* scaledFont = nullptr;
    // None: the glyph is not drawn here.
    std::unordered_map<PangoGlyph, std::optional<GlyphImage>> glyphs;
};

// Whether Cairo draws `font`'s glyphs as plain 8-bit coverage images that this file lays out
// the way Cairo does, and with which scaled font.
cairo_scaled_font_t* drawableScaledFont(PangoFont* font, double scale) {
    if (!PANGO_IS_CAIRO_FONT(font) || !PANGO_IS_FC_FONT(font)) return nullptr;
    cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
    if (!scaled || cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) return nullptr;
    // Colour glyphs are composed in colour, and subpixel glyphs per channel.
    if (FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(font))) {
        FcBool color = FcFalse;
        if (FcPatternGetBool(pattern, FC_COLOR, 0, &color) == FcResultMatch && color) return nullptr;
        int rgba = FC_RGBA_UNKNOWN;
        if (FcPatternGetInteger(pattern, FC_RGBA, 0, &rgba) == FcResultMatch && rgba != FC_RGBA_UNKNOWN &&
            rgba != FC_RGBA_NONE) {
            return nullptr;
        }
    }
    cairo_matrix_t m;
    cairo_scaled_font_get_scale_matrix(scaled, &m);
    const double largest = std::max(std::abs(m.xx) + std::abs(m.xy), std::abs(m.yx) + std::abs(m.yy)) * scale;
    return largest <= kMaxGlyphScale ? scaled : nullptr;
}

ContextPtr glyphContext(cairo_surface_t* surface, cairo_scaled_font_t* font, double scale) {
    cairo_surface_set_device_scale(surface, scale, scale);
    ContextPtr cr(cairo_create(surface));
    cairo_set_scaled_font(cr.get(), font);
    return cr;
}

// Draws one glyph through Cairo, as the text would draw it, with its origin on a whole pixel
// of a surface with room around its ink, and keeps the inked pixels. Cairo reports a glyph's
// ink from its outline, which the image may pass by a pixel's rounding: if ink touches the
// surface's edge the room is grown and the glyph drawn again.
std::optional<GlyphImage> drawGlyph(cairo_scaled_font_t* font, PangoGlyph glyph, double scale) {
    cairo_text_extents_t extents{};
    {
        const SurfacePtr probe(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
        const ContextPtr cr = glyphContext(probe.get(), font, scale);
        const cairo_glyph_t g{glyph, 0.0, 0.0};
        cairo_glyph_extents(cr.get(), &g, 1, &extents);
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    }
    const double inkLeft = std::floor(extents.x_bearing * scale);
    const double inkTop = std::floor(extents.y_bearing * scale);
    const double inkWidth = std::ceil((extents.x_bearing + extents.width) * scale) - inkLeft;
    const double inkHeight = std::ceil((extents.y_bearing + extents.height) * scale) - inkTop;
    if (!std::isfinite(inkLeft) || !std::isfinite(inkTop) || !(inkWidth >= 0 && inkWidth <= kMaxGlyphPixels) ||
        !(inkHeight >= 0 && inkHeight <= kMaxGlyphPixels) || std::abs(inkLeft) > kMaxGlyphPixels ||
        std::abs(inkTop) > kMaxGlyphPixels) {
        return std::nullopt;
    }
    for (int margin = 4; margin <= 64; margin *= 4) {
        const int width = static_cast<int>(inkWidth) + 2 * margin;
        const int height = static_cast<int>(inkHeight) + 2 * margin;
        const int originX = margin - static_cast<int>(inkLeft);
        const int originY = margin - static_cast<int>(inkTop);
        const SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
        {
            const ContextPtr cr = glyphContext(surface.get(), font, scale);
            const cairo_glyph_t g{glyph, originX / scale, originY / scale};
            cairo_show_glyphs(cr.get(), &g, 1);
            if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
        }
        cairo_surface_flush(surface.get());
        const std::uint8_t* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        if (!data) return std::nullopt;
        int minX = width, minY = height, maxX = -1, maxY = -1;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                if (!row[x]) continue;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = y;
            }
        }
        GlyphImage image;
        if (maxX < 0) return image;  // no ink, as for a space
        if (minX == 0 || minY == 0 || maxX == width - 1 || maxY == height - 1) continue;
        image.left = minX - originX;
        image.top = minY - originY;
        image.width = maxX - minX + 1;
        image.height = maxY - minY + 1;
        image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
        for (int y = 0; y < image.height; ++y) {
            std::memcpy(image.pixels.data() + static_cast<std::ptrdiff_t>(y) * image.width,
                        data + static_cast<std::ptrdiff_t>(minY + y) * stride + minX,
                        static_cast<std::size_t>(image.width));
        }
        return image;
    }
    return std::nullopt;
}

// A glyph where Pango's Cairo renderer hands it to Cairo, in points before the translation.
struct PlacedGlyph {
    PangoGlyph glyph;
    double x;
    double y;
};

// The glyphs of one call Pango makes to draw a run, which Cairo lays out in one operation.
struct Run {
    PangoFont* font;
    std::size_t begin;
    std::size_t end;
};

// What a layout asks to draw, collected before anything is drawn so that a layout that cannot
// be drawn here is found before the plane is touched.
struct Recording {
    std::vector<PlacedGlyph> glyphs;
    std::vector<Run> runs;
    bool unsupported = false;

    void clear() {
        glyphs.clear();
        runs.clear();
        unsupported = false;
    }
};

// A Pango renderer that records glyph runs at the positions Pango's Cairo renderer computes,
// with the same arithmetic, so that the glyphs land on the same pixels. Anything else a layout
// may draw (boxes for missing glyphs, decorations, shapes) marks the recording unsupported.
struct Recorder {
    PangoRenderer parent;
    Recording* recording;
};
struct RecorderClass {
    PangoRendererClass parent;
};

Recording& recordingOf(PangoRenderer* renderer) { return *reinterpret_cast<Recorder*>(renderer)->recording; }

void recordGlyphs(PangoRenderer* renderer, PangoFont* font, PangoGlyphString* glyphs, int x, int y) {
    Recording& recording = recordingOf(renderer);
    // The renderer draws from the current point, which the plane's context does not have.
    const double baseX = 0.0 + static_cast<double>(x) / PANGO_SCALE;
    const double baseY = 0.0 + static_cast<double>(y) / PANGO_SCALE;
    const std::size_t begin = recording.glyphs.size();
    bool drawsAnything = false;
    int position = 0;
    for (int i = 0; i < glyphs->num_glyphs; ++i) {
        const PangoGlyphInfo& info = glyphs->glyphs[i];
        if (info.glyph != PANGO_GLYPH_EMPTY) {
            drawsAnything = true;
            const double cx = baseX + static_cast<double>(position + info.geometry.x_offset) / PANGO_SCALE;
            const double cy =
                info.geometry.y_offset == 0 ? baseY : baseY + static_cast<double>(info.geometry.y_offset) / PANGO_SCALE;
            if (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) {
                // Pango draws a box with the character's code, except for a space.
                if (info.glyph != (0x20 | PANGO_GLYPH_UNKNOWN_FLAG)) recording.unsupported = true;
            } else {
                recording.glyphs.push_back({info.glyph, cx, cy});
            }
        }
        position += info.geometry.width;
    }
    // A font Cairo cannot draw makes Pango draw boxes even for spaces: the run is kept so that
    // its font is checked.
    if (drawsAnything) recording.runs.push_back({font, begin, recording.glyphs.size()});
}

void recorderClassInit(gpointer klass, gpointer) {
    auto* renderer = PANGO_RENDERER_CLASS(klass);
    renderer->draw_glyphs = recordGlyphs;
    renderer->draw_rectangle = [](PangoRenderer* r, PangoRenderPart, int, int, int, int) {
        recordingOf(r).unsupported = true;
    };
    renderer->draw_error_underline = [](PangoRenderer* r, int, int, int, int) { recordingOf(r).unsupported = true; };
    renderer->draw_trapezoid = [](PangoRenderer* r, PangoRenderPart, double, double, double, double, double, double) {
        recordingOf(r).unsupported = true;
    };
    renderer->draw_shape = [](PangoRenderer* r, PangoAttrShape*, int, int) { recordingOf(r).unsupported = true; };
}

GType recorderType() {
    static const GType type =
        g_type_register_static_simple(PANGO_TYPE_RENDERER, "HvgmGlyphRunRecorder", sizeof(RecorderClass),
                                      recorderClassInit, sizeof(Recorder), nullptr, static_cast<GTypeFlags>(0));
    return type;
}

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) × [y0, y1)

    bool empty() const { return x0 >= x1 || y0 >= y1; }
    bool intersects(const Box& o) const {
        return !empty() && !o.empty() && x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
    }
    void add(const Box& o) {
        if (o.empty()) return;
        if (empty()) {
            *this = o;
            return;
        }
        x0 = std::min(x0, o.x0);
        y0 = std::min(y0, o.y0);
        x1 = std::max(x1, o.x1);
        y1 = std::max(y1, o.y1);
    }
};

// A glyph image at its pixel in the plane.
struct Placed {
    const GlyphImage* image;
    int x;  // the image's first pixel
    int y;
};

// Adds `image` at (x, y) into `plane`, clipped, with saturation: pixman's ADD of 8-bit
// coverage, as Cairo lays the glyphs of one operation together.
HVGM_PIXEL_PASS void addGlyph(const AlphaPlane& plane, const GlyphImage& image, int x, int y) {
    const int fromX = std::max(0, -x), toX = std::min(image.width, plane.width - x);
    const int fromY = std::max(0, -y), toY = std::min(image.height, plane.height - y);
    if (fromX >= toX) return;
    for (int gy = fromY; gy < toY; ++gy) {
        const std::uint8_t* __restrict in = image.pixels.data() + static_cast<std::ptrdiff_t>(gy) * image.width + fromX;
        std::uint8_t* __restrict out = plane.row(y + gy) + (x + fromX);
        for (int i = 0; i < toX - fromX; ++i) out[i] = static_cast<std::uint8_t>(std::min(255, out[i] + in[i]));
    }
}

// `mask` laid OVER `plane` within `box` in opaque black: m + d × (255 − m) / 255 with pixman's
// rounding.
HVGM_PIXEL_PASS void overPlane(const AlphaPlane& plane, const AlphaPlane& mask, const Box& box) {
    for (int y = box.y0; y < box.y1; ++y) {
        const std::uint8_t* __restrict m = mask.row(y - box.y0);
        std::uint8_t* __restrict d = plane.row(y) + box.x0;
        for (int x = 0; x < box.x1 - box.x0; ++x) {
            const auto t = static_cast<std::uint16_t>(d[x] * (255 - m[x]) + 128);
            d[x] = static_cast<std::uint8_t>(m[x] + ((t + (t >> 8)) >> 8));
        }
    }
}

// Each thread's glyph images and the memory a layout needs, kept between layouts.
class ThreadGlyphs {
  public:
    static ThreadGlyphs& forThisThread() {
        thread_local ThreadGlyphs glyphs;
        return glyphs;
    }

    ThreadGlyphs(const ThreadGlyphs&) = delete;
    ThreadGlyphs& operator=(const ThreadGlyphs&) = delete;

    bool draw(PangoLayout* layout, double originX, double originY, double scale, const AlphaPlane& target);

    std::size_t bytes() const { return bytes_; }

  private:
    ThreadGlyphs() : renderer_(static_cast<PangoRenderer*>(g_object_new(recorderType(), nullptr))) {
        reinterpret_cast<Recorder*>(renderer_.get())->recording = &recording_;
    }

    FontGlyphs& font(PangoFont* font);
    const GlyphImage* glyph(FontGlyphs& font, PangoGlyph glyph);
    bool place(const Run& run, double originX, double originY);

    void forget() {
        fonts_.clear();
        bytes_ = 0;
    }

    GObjectPtr<PangoRenderer> renderer_;
    Recording recording_;
    std::vector<Placed> placed_;
    std::vector<std::uint8_t> mask_;
    std::unordered_map<PangoFont*, FontGlyphs> fonts_;
    double scale_ = 0.0;
    std::size_t bytes_ = 0;
};

FontGlyphs& ThreadGlyphs::font(PangoFont* font) {
    const auto [it, added] = fonts_.try_emplace(font);
    if (added) {
        it->second.font.reset(PANGO_FONT(g_object_ref(font)));
        it->second.scaledFont = drawableScaledFont(font, scale_);
        bytes_ += kFontOverhead;
    }
    return it->second;
}

const GlyphImage* ThreadGlyphs::glyph(FontGlyphs& font, PangoGlyph glyph) {
    auto it = font.glyphs.find(glyph);
    if (it == font.glyphs.end()) {
        it = font.glyphs.emplace(glyph, drawGlyph(font.scaledFont, glyph, scale_)).first;
        bytes_ += kGlyphOverhead + (it->second ? it->second->pixels.size() : 0);
    }
    return it->second ? &*it->second : nullptr;
}

// The run's glyph images at their pixels: Cairo's device position of each glyph (the
// translation and the device scale applied as Cairo composes them), rounded half up.
bool ThreadGlyphs::place(const Run& run, double originX, double originY) {
    placed_.clear();
    FontGlyphs& entry = font(run.font);
    if (!entry.scaledFont) return false;
    const double dx = originX * scale_ + originY * 0.0 + 0.0;
    const double dy = originX * 0.0 + originY * scale_ + 0.0;
    for (std::size_t i = run.begin; i < run.end; ++i) {
        const PlacedGlyph& g = recording_.glyphs[i];
        const GlyphImage* image = glyph(entry, g.glyph);
        if (!image) return false;
        if (image->pixels.empty()) continue;
        const double x = std::floor((scale_ * g.x + 0.0 * g.y) + dx + 0.5);
        const double y = std::floor((0.0 * g.x + scale_ * g.y) + dy + 0.5);
        // Far outside any plane: nothing of it shows.
        if (!(std::abs(x) < 1e6 && std::abs(y) < 1e6)) continue;
        placed_.push_back({image, static_cast<int>(x) + image->left, static_cast<int>(y) + image->top});
    }
    return true;
}

bool ThreadGlyphs::draw(PangoLayout* layout, double originX, double originY, double scale, const AlphaPlane& target) {
    if (scale != scale_) {
        forget();
        scale_ = scale;
    }
    struct Trim {
        ThreadGlyphs& glyphs;
        ~Trim() {
            if (glyphs.bytes_ > kMaxGlyphCacheBytes) glyphs.forget();
            glyphs.recording_.clear();
        }
    } const trim{*this};

    recording_.clear();
    pango_renderer_draw_layout(renderer_.get(), layout, 0, 0);
    if (recording_.unsupported) return false;

    for (int y = 0; y < target.height; ++y) std::memset(target.row(y), 0, static_cast<std::size_t>(target.width));
    const Box plane{0, 0, target.width, target.height};
    Box drawn;  // where earlier runs may have left coverage
    for (const Run& run : recording_.runs) {
        if (!place(run, originX, originY)) return false;
        Box box;
        for (const Placed& p : placed_) box.add({p.x, p.y, p.x + p.image->width, p.y + p.image->height});
        box = {std::max(box.x0, plane.x0), std::max(box.y0, plane.y0), std::min(box.x1, plane.x1),
               std::min(box.y1, plane.y1)};
        if (box.empty()) continue;
        if (!box.intersects(drawn)) {
            // Over clear pixels, laying the mask over them is adding the glyphs to them.
            for (const Placed& p : placed_) addGlyph(target, *p.image, p.x, p.y);
        } else {
            // Cairo adds the run's glyphs together into a mask and lays it over what is there.
            const int width = box.x1 - box.x0;
            const int height = box.y1 - box.y0;
            mask_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
            const AlphaPlane mask{mask_.data(), width, height, width};
            for (const Placed& p : placed_) addGlyph(mask, *p.image, p.x - box.x0, p.y - box.y0);
            overPlane(target, mask, box);
        }
        drawn.add(box);
    }
    if (mask_.capacity() > kMaxGlyphCacheBytes) std::vector<std::uint8_t>().swap(mask_);
    return true;
}

}  // namespace

bool drawGlyphCoverage(PangoLayout* layout, double originX, double originY, double scale, const AlphaPlane& target) {
    if (!(scale > 0.0) || !std::isfinite(scale)) return false;
    return ThreadGlyphs::forThisThread().draw(layout, originX, originY, scale, target);
}

std::size_t glyphCacheBytesOnThisThread() { return ThreadGlyphs::forThisThread().bytes(); }

}  // namespace hvgm
