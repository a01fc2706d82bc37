#include "render/label_image.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <utf8proc.h>

#include "platform/core/hv_color.hpp"
#include "render/alpha_plane.hpp"
#include "render/glyph_coverage.hpp"
#include "render/text_handles.hpp"

namespace hvgm {
namespace {

using hv::HVModelPropertyKey;
using platform::Color;

// What a text without a font of its own is drawn in.
constexpr const char* kDefaultFamily = "Sans";
constexpr double kDefaultFontSize = 12.0;
// The largest bitmap side Cairo can allocate.
constexpr int kMaxPixelSide = 32767;

// A label is drawn anew on every update, one after another with the rest of a render pass, so
// what one label may cost is bounded: a hostile or broken model must not stall all drawing.
// Laying out text costs more than linearly in its length for a word without spaces, so the
// text is cut (at a grapheme cluster, with an ellipsis) after this many clusters...
constexpr std::size_t kMaxLabelClusters = 200;
// ... or where its bytes would pass this, whichever comes first (a cluster may carry any
// number of combining marks).
constexpr std::size_t kMaxLabelBytes = 1024;
// Sizes above this are drawn at this size: no marker label needs more, and the passes over the
// pixels grow with its square.
constexpr double kMaxFontSize = 72.0;
// A label whose image would have more pixels than this is not drawn: at screen scale 2 that is
// 131072 square points (say 720 x 180), far more than a marker label covers, and the passes
// over the pixels grow with it.
constexpr double kMaxLabelPixels = 512.0 * 1024.0;
// The outline's width and the shadow's blur radius, in points, are held at these: the halo
// passes cost in proportion to them for every pixel, and wider ones only smear the label.
constexpr double kMaxOutlinePoints = 10.0;
constexpr double kMaxBlurPoints = 10.0;
constexpr std::string_view kEllipsis = "\u2026";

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

// `text` as valid UTF-8, cut after whole grapheme clusters to the bounds above, with an
// ellipsis when anything was cut. Only a prefix is ever looked at, so that the cost does not
// grow with the length of the text.
std::string boundedText(std::string_view text) {
    // Enough bytes for the bounds plus the next cluster's start, which tells whether it is cut.
    const std::size_t window = std::min(text.size(), kMaxLabelBytes + 8);
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(window));
    const std::string head(valid);
    g_free(valid);

    std::size_t kept = 0;  // the end of the last whole cluster kept
    std::size_t clusters = 0;
    std::size_t pos = 0;
    utf8proc_int32_t state = 0;
    utf8proc_int32_t previous = -1;
    while (pos < head.size()) {
        utf8proc_int32_t codepoint = 0;
        const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(head.data() + pos),
                                             static_cast<utf8proc_ssize_t>(head.size() - pos), &codepoint);
        if (length <= 0) break;  // cannot happen after g_utf8_make_valid; stop rather than loop
        if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, codepoint, &state)) {
            // The cluster before `pos` is whole.
            if (pos > kMaxLabelBytes) break;
            kept = pos;
            if (++clusters == kMaxLabelClusters) break;
        }
        previous = codepoint;
        pos += static_cast<std::size_t>(length);
    }
    if (pos >= head.size() && head.size() <= kMaxLabelBytes && window == text.size()) return head;
    return head.substr(0, kept) + std::string(kEllipsis);
}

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
    style.text = boundedText(*text);
    // A size Pango cannot hold (in 1/PANGO_SCALE units of an int) is no font size at all.
    const bool usableSize = *size > 0 && *size <= std::numeric_limits<int>::max() / PANGO_SCALE;
    if (usableSize && TextSystem::forThisThread().hasFamily(*font)) {
        style.family = *font;
        style.fontSize = std::min(static_cast<double>(*size), kMaxFontSize);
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
    style.blurPoints = std::clamp(static_cast<double>(*haloBlur), 0.0, kMaxBlurPoints);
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
    // The text is valid UTF-8 and short (boundedText).
    pango_layout_set_text(layout.get(), style.text.data(), static_cast<int>(style.text.size()));
    return layout;
}

// x / 255, rounded, for x up to 255 × 255, within 16 bits so that the loop vectorises.
inline std::uint16_t div255(std::uint16_t x) {
    const auto t = static_cast<std::uint16_t>(x + 128);
    const auto u = static_cast<std::uint16_t>(t + (t >> 8));
    return static_cast<std::uint16_t>(u >> 8);
}

// The label's planes live in buffers of each thread's own, kept from one label to the next: a
// label is drawn anew on every update, and allocating and clearing its planes every time costs
// about as much as some of the passes over them. Each thread has its own, so labels drawn at
// the same time on several threads share nothing.
class Planes {
  public:
    enum Kind { kGlyphs, kGrown, kHalo, kShadow, kKinds };

    static Planes& forThisThread() {
        thread_local Planes planes;
        return planes;
    }

    Planes(const Planes&) = delete;
    Planes& operator=(const Planes&) = delete;

    // A plane of the given pixel size with rows as Cairo lays out an A8 surface; what it holds
    // is left from an earlier label.
    AlphaPlane get(Kind kind, int width, int height) {
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
        std::vector<std::uint8_t>& buffer = buffers_[kind];
        const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
        if (buffer.size() < bytes) buffer.resize(bytes);
        return {buffer.data(), width, height, stride};
    }

    // A plane that is transparent everywhere, for a layer that is not drawn: one row, repeated.
    AlphaPlane none(int width, int height) {
        if (zeros_.size() < static_cast<std::size_t>(width)) zeros_.resize(static_cast<std::size_t>(width));
        return {zeros_.data(), width, height, 0};
    }

    // An unusually large label does not keep its memory for the rest of the thread's life.
    void trim() {
        constexpr std::size_t kKeptBytes = std::size_t{1} << 20;
        for (std::vector<std::uint8_t>& buffer : buffers_) {
            if (buffer.capacity() > kKeptBytes) std::vector<std::uint8_t>().swap(buffer);
        }
        if (zeros_.capacity() > kKeptBytes) std::vector<std::uint8_t>().swap(zeros_);
    }

  private:
    Planes() = default;

    std::array<std::vector<std::uint8_t>, kKinds> buffers_;
    std::vector<std::uint8_t> zeros_;
};

// The halo: the grown glyphs with the glyphs taken out, so that a translucent fill over it
// shows the background rather than the halo, as over a stroke's inner half.
HVGM_PIXEL_PASS void cutOut(const AlphaPlane& grown, const AlphaPlane& glyphs, const AlphaPlane& halo) {
    for (int y = 0; y < halo.height; ++y) {
        const std::uint8_t* __restrict in = grown.row(y);
        const std::uint8_t* __restrict g = glyphs.row(y);
        std::uint8_t* __restrict out = halo.row(y);
        forEachSpan<32>(halo.width, [&](int x0, auto count) {
            for (int i = 0; i < count; ++i) {
                const int x = x0 + i;
                out[x] = static_cast<std::uint8_t>(div255(static_cast<std::uint16_t>(in[x] * (255 - g[x]))));
            }
        });
    }
}

// Hollow glyphs: only the band along the outline, which is also within reach of the uncovered
// area.
HVGM_PIXEL_PASS void keepBand(const AlphaPlane& halo, const AlphaPlane& outside) {
    for (int y = 0; y < halo.height; ++y) {
        std::uint8_t* __restrict ring = halo.row(y);
        const std::uint8_t* __restrict away = outside.row(y);
        forEachSpan<32>(halo.width, [&](int x0, auto count) {
            for (int i = 0; i < count; ++i) ring[x0 + i] = std::min(ring[x0 + i], away[x0 + i]);
        });
    }
}

// The label's alpha without its shadow: the halo (glyphs cut out) and, unless hollow, the fill.
HVGM_PIXEL_PASS void labelAlpha(const AlphaPlane& glyphs, const AlphaPlane& halo, const LabelStyle& style,
                                const AlphaPlane& target) {
    const auto fillAlpha = static_cast<std::uint16_t>(std::lround(std::clamp(style.fill.alpha, 0.0, 1.0) * 255));
    const auto haloAlpha = static_cast<std::uint16_t>(std::lround(std::clamp(style.halo.alpha, 0.0, 1.0) * 255));
    const std::uint8_t fillMask = style.haloPercent >= 0 ? 0xFF : 0;
    for (int y = 0; y < target.height; ++y) {
        const std::uint8_t* __restrict g = glyphs.row(y);
        const std::uint8_t* __restrict h = halo.row(y);
        std::uint8_t* __restrict out = target.row(y);
        forEachSpan<32>(target.width, [&](int x0, auto count) {
            for (int i = 0; i < count; ++i) {
                const int x = x0 + i;
                const std::uint16_t fill = g[x] & fillMask;
                out[x] =
                    static_cast<std::uint8_t>(div255(static_cast<std::uint16_t>(haloAlpha * h[x] + fillAlpha * fill)));
            }
        });
    }
}

// A solid colour as Cairo hands it to pixman: components clamped to [0, 1], premultiplied,
// rounded to 16 bits and cut to their top 8. Taking the same values keeps the composed label
// the same, bit for bit, as masking with Cairo would make it.
struct Premultiplied {
    std::uint16_t alpha = 0, red = 0, green = 0, blue = 0;
};

Premultiplied premultiplied(const Color& c) {
    // A NaN component reads as 0, where converting it would be undefined.
    const auto unit = [](double v) { return v > 0.0 ? std::min(v, 1.0) : 0.0; };
    const auto top8 = [](double v) {
        return static_cast<std::uint16_t>(static_cast<std::uint16_t>(v * 65535.0 + 0.5) >> 8);
    };
    const double a = unit(c.alpha);
    return {top8(a), top8(unit(c.red) * a), top8(unit(c.green) * a), top8(unit(c.blue) * a)};
}

// The label's three layers, each a colour through a coverage plane, bottom to top. A layer
// that is not drawn has no colour.
struct Layer {
    Premultiplied color;
    AlphaPlane coverage;
};

// x × m / 255 rounded, for 8-bit x and m, as pixman rounds it: (t + t / 256) / 256 with
// t = x × m + 128, which for t below 65536 is t × 257 / 65536, the high half of a 16-bit
// product: one instruction for a whole vector of pixels.
inline std::uint16_t mulDiv255(std::uint16_t x, std::uint16_t m) {
    const auto t = static_cast<std::uint16_t>(x * m + 128);
    return static_cast<std::uint16_t>((static_cast<std::uint32_t>(t) * 257u) >> 16);
}

// Lays the shadow, the halo and the fill one over the other into the ARGB32 pixels in one
// pass: the same pixels as three cairo_mask calls on the transparent image, without three
// passes over the 32-bit pixels and their fetch and store at every step. Each layer is
// Cairo's OVER of a solid source through an 8-bit mask with pixman's rounding, x × m / 255
// rounded and what lies below kept by 255 − the layer's alpha. No sum needs clamping: a
// premultiplied component is at most its alpha a, and what a layer keeps of the one below at
// most 255 − a.
HVGM_PIXEL_PASS void compose(const Layer& shadow, const Layer& halo, const Layer& fill, std::uint8_t* pixels,
                             int stride) {
    const Premultiplied S = shadow.color, H = halo.color, F = fill.color;
    for (int y = 0; y < fill.coverage.height; ++y) {
        const std::uint8_t* __restrict s = shadow.coverage.row(y);
        const std::uint8_t* __restrict h = halo.coverage.row(y);
        const std::uint8_t* __restrict g = fill.coverage.row(y);
        auto* __restrict out = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
        forEachSpan<32>(fill.coverage.width, [&](int x0, auto count) {
            for (int i = 0; i < count; ++i) {
                const int x = x0 + i;
                const std::uint16_t sx = s[x], hx = h[x], gx = g[x];
                const auto underHalo = static_cast<std::uint16_t>(255 - mulDiv255(H.alpha, hx));
                const auto underFill = static_cast<std::uint16_t>(255 - mulDiv255(F.alpha, gx));
                const auto channel = [&](std::uint16_t sc, std::uint16_t hc, std::uint16_t fc) -> std::uint32_t {
                    const auto below =
                        static_cast<std::uint16_t>(mulDiv255(hc, hx) + mulDiv255(mulDiv255(sc, sx), underHalo));
                    return static_cast<std::uint16_t>(mulDiv255(fc, gx) + mulDiv255(below, underFill));
                };
                out[x] = channel(S.alpha, H.alpha, F.alpha) << 24 | channel(S.red, H.red, F.red) << 16 |
                         channel(S.green, H.green, F.green) << 8 | channel(S.blue, H.blue, F.blue);
            }
        });
    }
}

// The label is drawn from three coverages: the glyphs, the halo and the shadow. The outline is
// not stroked: the halo is the glyph coverage grown by half the outline width, which is where
// a stroke centred on the glyph outline reaches, and the fill is laid over it. The shadow, the
// label's own alpha blurred, goes under both. Growing and blurring the alpha costs a few
// passes over the pixels, where stroking the glyph paths costs tens of times the fill; the
// three layers are then composed in one pass.
void drawLabel(cairo_t* cr, PangoLayout* layout, const PangoRectangle& logical, const LabelStyle& style, double scale) {
    cairo_surface_t* surface = cairo_get_target(cr);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    Planes& planes = Planes::forThisThread();
    struct Trim {
        Planes& planes;
        ~Trim() { planes.trim(); }
    } const trim{planes};

    // Glyph coverage. Centred lines of a wrapped layout start right of its left edge, so the
    // layout is moved by its logical origin. Drawn from this thread's own glyph images, and
    // through Cairo only for what those cannot draw as Cairo would: Cairo draws text holding
    // locks that every thread drawing the same font shares, and labels drawn on many threads
    // at once would wait on each other.
    const AlphaPlane glyphs = planes.get(Planes::kGlyphs, w, h);
    const double originX = -static_cast<double>(logical.x) / PANGO_SCALE;
    const double originY = -static_cast<double>(logical.y) / PANGO_SCALE;
    if (!drawGlyphCoverage(layout, originX, originY, scale, glyphs)) {
        // The glyph surface has the label's device scale so that it lies pixel on pixel under
        // the label.
        const SurfacePtr glyphSurface(
            cairo_image_surface_create_for_data(glyphs.data, CAIRO_FORMAT_A8, w, h, glyphs.stride));
        cairo_surface_set_device_scale(glyphSurface.get(), scale, scale);
        cairo_t* glyphCr = cairo_create(glyphSurface.get());
        // Cleared through Cairo rather than by hand: Cairo then knows the surface is clear and
        // lays overlapping glyph edges together as on a fresh surface.
        cairo_set_operator(glyphCr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(glyphCr);
        cairo_set_operator(glyphCr, CAIRO_OPERATOR_OVER);
        cairo_translate(glyphCr, originX, originY);
        pango_cairo_show_layout(glyphCr, layout);
        cairo_destroy(glyphCr);
        cairo_surface_finish(glyphSurface.get());
    }

    const AlphaPlane none = planes.none(w, h);
    AlphaPlane halo = none;
    if (style.haloPercent != 0) {
        // The outline is centred on the glyph edges: half its width lies outside, half inside.
        const double width =
            std::min(std::abs(static_cast<double>(style.haloPercent)) / 100.0 * style.fontSize, kMaxOutlinePoints);
        const double reach = width * scale / 2.0;
        halo = planes.get(Planes::kHalo, w, h);
        const AlphaPlane grown = planes.get(Planes::kGrown, w, h);
        if (style.haloPercent > 0) {
            dilate(glyphs, grown, reach);
            cutOut(grown, glyphs, halo);
        } else {
            dilate(glyphs, halo, reach);
            dilate(glyphs, grown, reach, true);
            keepBand(halo, grown);
        }
    }

    AlphaPlane shadow = none;
    if (style.shadow) {
        shadow = planes.get(Planes::kShadow, w, h);
        labelAlpha(glyphs, halo, style, shadow);
        // A shadow's blur radius is twice the deviation of its Gaussian.
        gaussianBlur(shadow, style.blurPoints * scale / 2.0);
    }

    cairo_surface_flush(surface);
    compose(
        {style.shadow ? premultiplied(*style.shadow) : Premultiplied{}, shadow},
        {style.haloPercent != 0 ? premultiplied(style.halo) : Premultiplied{}, halo},
        {style.haloPercent >= 0 ? premultiplied(style.fill) : Premultiplied{}, style.haloPercent >= 0 ? glyphs : none},
        cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface));
    cairo_surface_mark_dirty(surface);
}

}  // namespace

platform::ImagePtr labelImage(const hv::HVViewModel& model, double scale) {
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

    const double pixelWidth = std::ceil(size.width * scale);
    const double pixelHeight = std::ceil(size.height * scale);
    if (pixelWidth > kMaxPixelSide || pixelHeight > kMaxPixelSide || pixelWidth * pixelHeight > kMaxLabelPixels) {
        return nullptr;
    }
    return platform::Image::render(size, scale,
                                   [&](cairo_t* cr) { drawLabel(cr, layout.get(), logical, *style, scale); });
}

}  // namespace hvgm
