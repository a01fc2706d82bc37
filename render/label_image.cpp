#include "render/label_image.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include "platform/core/hv_color.hpp"
#include "render/alpha_plane.hpp"

namespace hvgm {
namespace {

using hv::HVModelPropertyKey;
using platform::Color;

// What a text without a font of its own is drawn in.
constexpr const char* kDefaultFamily = "Sans";
constexpr double kDefaultFontSize = 12.0;
// The largest bitmap side Cairo can allocate.
constexpr int kMaxPixelSide = 32767;

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct FontDescriptionFree {
    void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return g_ascii_tolower(x) == g_ascii_tolower(y); });
}

// Pango's font maps and contexts must not be shared between threads, and labels are drawn by
// the child tasks of a render pass at the same time, so every thread lays text out with a font
// map of its own, made on its first label and released when the thread ends.
class TextSystem {
  public:
    static TextSystem& forThisThread() {
        thread_local TextSystem system;
        return system;
    }

    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

    PangoContext* context() const { return context_.get(); }

    // Whether `family` names a font the system has. Fontconfig never fails a match: it
    // substitutes its default for an unknown family, so the family is looked up on its own
    // (case-insensitively, as fontconfig compares families). The generic families are aliases
    // that fontconfig's configuration points at an installed face chosen for that role, so a
    // caller asking for "Serif" gets a serif face: they count as present.
    bool hasFamily(const std::string& family) {
        if (const auto it = families_.find(family); it != families_.end()) return it->second;
        const bool present = isGenericFamily(family) || fontconfigLists(family);
        families_.emplace(family, present);
        return present;
    }

  private:
    TextSystem() : fontMap_(pango_cairo_font_map_new()) {
        // One unit is one point; the device scale is applied when drawing.
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap_.get()), 72.0);
        context_.reset(pango_font_map_create_context(fontMap_.get()));
        // Unhinted metrics and unrounded glyph positions make the measured size the same at every
        // screen scale and keep its fractions.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context_.get(), options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context_.get(), FALSE);
    }

    static bool isGenericFamily(std::string_view family) {
        constexpr std::array<std::string_view, 4> generic{"Sans", "Sans-Serif", "Serif", "Monospace"};
        return std::any_of(generic.begin(), generic.end(), [&](auto g) { return equalIgnoringCase(g, family); });
    }

    static bool fontconfigLists(const std::string& family) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
        const bool listed = fonts && fonts->nfont > 0;
        if (fonts) FcFontSetDestroy(fonts);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        return listed;
    }

    GObjectPtr<PangoFontMap> fontMap_;
    GObjectPtr<PangoContext> context_;
    std::unordered_map<std::string, bool> families_;
};

// The label's appearance, resolved from the marker's properties.
struct LabelStyle {
    std::string text;
    std::string family;
    double fontSize = kDefaultFontSize;
    Color fill;                    // straight alpha
    Color halo;                    // the outline's colour, straight alpha
    std::optional<Color> shadow;   // none: no shadow is cast
    std::int64_t haloPercent = 0;  // > 0 outline and fill, 0 fill only, < 0 outline only
    double blurPoints = 0.0;
    std::optional<double> maxWidth;  // points; none: no wrapping
};

std::optional<LabelStyle> readStyle(const hv::HVViewModel& model) {
    if (!model.marker) return std::nullopt;
    const hv::HVViewModelFeature& marker = *model.marker;
    const auto text = marker.text(HVModelPropertyKey::markerLabel);
    const auto size = marker.integer(HVModelPropertyKey::labelSize);
    const auto font = marker.text(HVModelPropertyKey::labelFont);
    const auto color = marker.text(HVModelPropertyKey::labelColor);
    const auto opacity = marker.real(HVModelPropertyKey::labelOpacity);
    const auto haloWidth = marker.integer(HVModelPropertyKey::labelHaloWidth);
    const auto haloColor = marker.text(HVModelPropertyKey::labelHaloColor);
    const auto haloBlur = marker.integer(HVModelPropertyKey::labelHaloBlur);
    if (!text || !size || !font || !color || !opacity || !haloWidth || !haloColor || !haloBlur) return std::nullopt;
    // The outline width is the negated percentage; the most negative integer has no negation.
    if (*haloWidth == std::numeric_limits<std::int64_t>::min()) return std::nullopt;

    LabelStyle style;
    style.text = *text;
    // A size Pango cannot hold (in 1/PANGO_SCALE units of an int) is no font size at all.
    const bool usableSize = *size > 0 && *size <= std::numeric_limits<int>::max() / PANGO_SCALE;
    if (usableSize && TextSystem::forThisThread().hasFamily(*font)) {
        style.family = *font;
        style.fontSize = static_cast<double>(*size);
    } else {
        style.family = kDefaultFamily;
    }
    const auto textColor = hv::colorFromHex(*color);
    style.fill = textColor ? textColor->withAlpha(*opacity) : Color{0, 0, 0, 1};
    const auto halo = hv::colorFromHex(*haloColor);
    // Without a halo colour of its own the outline takes the text's colour.
    style.halo = halo ? halo->withAlpha(1.0) : style.fill;
    if (halo) style.shadow = halo->withAlpha(1.0);
    style.haloPercent = *haloWidth;
    style.blurPoints = std::max<double>(0.0, static_cast<double>(*haloBlur));
    if (const auto maxWidth = marker.unsignedInteger(HVModelPropertyKey::labelMaxWidth)) {
        style.maxWidth = static_cast<double>(*maxWidth);
    }
    return style;
}

GObjectPtr<PangoLayout> makeLayout(const LabelStyle& style) {
    GObjectPtr<PangoLayout> layout(pango_layout_new(TextSystem::forThisThread().context()));
    FontDescriptionPtr font(pango_font_description_new());
    pango_font_description_set_family(font.get(), style.family.c_str());
    pango_font_description_set_absolute_size(font.get(), style.fontSize * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
    // Wrap between words, and inside a word only when the word alone is wider than a line.
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    // A limit wider than Pango can express cannot bind either.
    if (style.maxWidth && *style.maxWidth * PANGO_SCALE < static_cast<double>(std::numeric_limits<int>::max())) {
        pango_layout_set_width(layout.get(), static_cast<int>(*style.maxWidth * PANGO_SCALE));
    }
    if (g_utf8_validate(style.text.data(), static_cast<gssize>(style.text.size()), nullptr)) {
        pango_layout_set_text(layout.get(), style.text.data(), static_cast<int>(style.text.size()));
    } else {
        gchar* valid = g_utf8_make_valid(style.text.data(), static_cast<gssize>(style.text.size()));
        pango_layout_set_text(layout.get(), valid, -1);
        g_free(valid);
    }
    return layout;
}

// x / 255, rounded, for x up to 255 × 255, within 16 bits so that the loop vectorises.
inline std::uint16_t div255(std::uint16_t x) {
    const auto t = static_cast<std::uint16_t>(x + 128);
    const auto u = static_cast<std::uint16_t>(t + (t >> 8));
    return static_cast<std::uint16_t>(u >> 8);
}

// An 8-bit alpha surface of the label's pixel size, with the label's device scale so that it
// lies pixel on pixel under the label when used as a mask; all transparent at first.
class AlphaSurface {
  public:
    AlphaSurface(int width, int height, double scale)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height)) {
        cairo_surface_set_device_scale(surface_.get(), scale, scale);
    }

    cairo_surface_t* get() const { return surface_.get(); }
    AlphaPlane plane() const {
        return {cairo_image_surface_get_data(surface_.get()), cairo_image_surface_get_width(surface_.get()),
                cairo_image_surface_get_height(surface_.get()), cairo_image_surface_get_stride(surface_.get())};
    }

  private:
    SurfacePtr surface_;
};

void setSource(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

// Takes the glyphs out of the halo, so that a translucent fill over it shows the background
// rather than the halo, as over a stroke's inner half.
void cutOut(const AlphaPlane& halo, const AlphaPlane& glyphs) {
    const int width = halo.width;
    for (int y = 0; y < halo.height; ++y) {
        std::uint8_t* __restrict h = halo.row(y);
        const std::uint8_t* __restrict g = glyphs.row(y);
        for (int x = 0; x < width; ++x) {
            h[x] = static_cast<std::uint8_t>(div255(static_cast<std::uint16_t>(h[x] * (255 - g[x]))));
        }
    }
}

// The label's alpha without its shadow: the halo (glyphs cut out) and, unless hollow, the fill.
void labelAlpha(const AlphaPlane& glyphs, const AlphaPlane& halo, const LabelStyle& style, const AlphaPlane& target) {
    const auto fillAlpha = static_cast<std::uint16_t>(std::lround(std::clamp(style.fill.alpha, 0.0, 1.0) * 255));
    const auto haloAlpha = static_cast<std::uint16_t>(std::lround(std::clamp(style.halo.alpha, 0.0, 1.0) * 255));
    const std::uint8_t fillMask = style.haloPercent >= 0 ? 0xFF : 0;
    const int width = target.width;
    for (int y = 0; y < target.height; ++y) {
        const std::uint8_t* __restrict g = glyphs.row(y);
        const std::uint8_t* __restrict h = halo.row(y);
        std::uint8_t* __restrict out = target.row(y);
        for (int x = 0; x < width; ++x) {
            const std::uint16_t fill = g[x] & fillMask;
            out[x] = static_cast<std::uint8_t>(div255(static_cast<std::uint16_t>(haloAlpha * h[x] + fillAlpha * fill)));
        }
    }
}

// The label is drawn from three coverages: the glyphs, the halo and the shadow. The outline is
// not stroked: the halo is the glyph coverage grown by half the outline width, which is where
// a stroke centred on the glyph outline reaches, and the fill is laid over it. The shadow, the
// label's own alpha blurred, goes under both. Growing and blurring the alpha costs a few
// passes over the pixels, where stroking the glyph paths costs tens of times the fill; the
// three masks are then laid on one over the other, the operation pixman does fastest.
void drawLabel(cairo_t* cr, PangoLayout* layout, const PangoRectangle& logical, const LabelStyle& style, double scale) {
    cairo_surface_t* surface = cairo_get_target(cr);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);

    // Glyph coverage. Centred lines of a wrapped layout start right of its left edge, so the
    // layout is moved by its logical origin.
    const AlphaSurface glyphs(w, h, scale);
    cairo_t* glyphCr = cairo_create(glyphs.get());
    cairo_translate(glyphCr, -static_cast<double>(logical.x) / PANGO_SCALE,
                    -static_cast<double>(logical.y) / PANGO_SCALE);
    pango_cairo_show_layout(glyphCr, layout);
    cairo_destroy(glyphCr);
    cairo_surface_flush(glyphs.get());

    std::optional<AlphaSurface> halo;
    if (style.haloPercent != 0) {
        // The outline is centred on the glyph edges: half its width lies outside, half inside.
        const double reach = std::abs(static_cast<double>(style.haloPercent)) / 100.0 * style.fontSize * scale / 2.0;
        halo.emplace(w, h, scale);
        dilate(glyphs.plane(), halo->plane(), reach);
        if (style.haloPercent < 0) {
            // Hollow glyphs: only the band along the outline, which is also within reach of the
            // uncovered area.
            const AlphaSurface background(w, h, scale);
            dilate(glyphs.plane(), background.plane(), reach, true);
            const AlphaPlane ring = halo->plane();
            const AlphaPlane outside = background.plane();
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) ring.row(y)[x] = std::min(ring.row(y)[x], outside.row(y)[x]);
            }
        }
    }

    // One transparent row stands for a plane that is not drawn.
    const std::vector<std::uint8_t> clear(static_cast<std::size_t>(w));
    const AlphaPlane none{const_cast<std::uint8_t*>(clear.data()), w, h, 0};
    if (halo && style.haloPercent > 0) cutOut(halo->plane(), glyphs.plane());

    if (style.shadow) {
        const AlphaSurface shadow(w, h, scale);
        labelAlpha(glyphs.plane(), halo ? halo->plane() : none, style, shadow.plane());
        // A shadow's blur radius is twice the deviation of its Gaussian.
        gaussianBlur(shadow.plane(), style.blurPoints * scale / 2.0);
        cairo_surface_mark_dirty(shadow.get());
        setSource(cr, *style.shadow);
        cairo_mask_surface(cr, shadow.get(), 0, 0);
    }
    if (halo) {
        cairo_surface_mark_dirty(halo->get());
        setSource(cr, style.halo);
        cairo_mask_surface(cr, halo->get(), 0, 0);
    }
    if (style.haloPercent >= 0) {
        setSource(cr, style.fill);
        cairo_mask_surface(cr, glyphs.get(), 0, 0);
    }
}

}  // namespace

platform::ImagePtr labelImage(const hv::HVViewModel& model) {
    const std::optional<LabelStyle> style = readStyle(model);
    if (!style) return nullptr;
    // No line is laid out for an empty text, so it measures zero.
    if (style->text.empty()) return nullptr;

    const GObjectPtr<PangoLayout> layout = makeLayout(*style);
    PangoRectangle logical{};
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    const platform::Size size{static_cast<double>(logical.width) / PANGO_SCALE,
                              static_cast<double>(logical.height) / PANGO_SCALE};
    if (size.width == 0 && size.height == 0) return nullptr;

    const double scale = platform::mainScreenScale();
    if (std::ceil(size.width * scale) > kMaxPixelSide || std::ceil(size.height * scale) > kMaxPixelSide) {
        return nullptr;
    }
    return platform::Image::render(size, scale,
                                   [&](cairo_t* cr) { drawLabel(cr, layout.get(), logical, *style, scale); });
}

}  // namespace hvgm
