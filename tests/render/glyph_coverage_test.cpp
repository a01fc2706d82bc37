#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "render/glyph_coverage.hpp"

namespace {

// A layout set up as a label's (72 dpi, unhinted unless asked, unrounded positions), and the
// plane it is drawn into: its logical size at the scale, or a cut of it.
struct Case {
    std::string name;
    std::string text;
    std::string font = "DejaVu Sans 14";
    double scale = 2.0;
    int wrapPoints = 0;  // 0: no wrapping
    bool hinted = false;
    // The plane's share of the text's size, and how far the text is moved right and down, in
    // points: a plane smaller than the text, or a moved one, cuts glyphs at its edges.
    double planeShare = 1.0;
    double shiftX = 0.0;
    double shiftY = 0.0;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Layout {
  public:
    explicit Layout(const Case& c) : fontMap_(pango_cairo_font_map_new()) {
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap_), 72.0);
        context_ = pango_font_map_create_context(fontMap_);
        if (!c.hinted) {
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
            pango_cairo_context_set_font_options(context_, options);
            cairo_font_options_destroy(options);
            pango_context_set_round_glyph_positions(context_, FALSE);
        }
        layout_ = pango_layout_new(context_);
        PangoFontDescription* font = pango_font_description_from_string(c.font.c_str());
        pango_layout_set_font_description(layout_, font);
        pango_font_description_free(font);
        pango_layout_set_alignment(layout_, PANGO_ALIGN_CENTER);
        pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
        if (c.wrapPoints > 0) pango_layout_set_width(layout_, c.wrapPoints * PANGO_SCALE);
        pango_layout_set_text(layout_, c.text.data(), static_cast<int>(c.text.size()));
        pango_layout_get_extents(layout_, nullptr, &logical_);
    }
    ~Layout() {
        g_object_unref(layout_);
        g_object_unref(context_);
        g_object_unref(fontMap_);
    }
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    PangoLayout* get() const { return layout_; }
    const PangoRectangle& logical() const { return logical_; }

  private:
    PangoFontMap* fontMap_;
    PangoContext* context_;
    PangoLayout* layout_;
    PangoRectangle logical_{};
};

// An A8 plane laid out as Cairo lays out its surfaces, filled with a value that is not clear.
struct Plane {
    Plane(int w, int h)
        : width(w),
          height(h),
          stride(cairo_format_stride_for_width(CAIRO_FORMAT_A8, w)),
          bytes(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h), 0xA5) {}

    hvgm::AlphaPlane view() { return {bytes.data(), width, height, stride}; }

    int width, height, stride;
    std::vector<std::uint8_t> bytes;
};

// The layout drawn by Cairo, as a label's glyphs were drawn, and by drawGlyphCoverage, into
// planes of the same size.
struct Drawing {
    Plane cairo;
    Plane own;
    bool drawn;
};

Drawing drawBoth(const Case& c, const Layout& layout) {
    const double originX = -layout.logical().x / double(PANGO_SCALE) + c.shiftX;
    const double originY = -layout.logical().y / double(PANGO_SCALE) + c.shiftY;
    const int w = static_cast<int>(std::ceil(layout.logical().width / double(PANGO_SCALE) * c.scale * c.planeShare));
    const int h = static_cast<int>(std::ceil(layout.logical().height / double(PANGO_SCALE) * c.scale * c.planeShare));
    Drawing d{Plane(w, h), Plane(w, h), false};

    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(d.cairo.bytes.data(), CAIRO_FORMAT_A8, w, h, d.cairo.stride);
    cairo_surface_set_device_scale(surface, c.scale, c.scale);
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_translate(cr, originX, originY);
    pango_cairo_show_layout(cr, layout.get());
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);

    d.drawn = hvgm::drawGlyphCoverage(layout.get(), originX, originY, c.scale, d.own.view());
    return d;
}

Drawing drawBoth(const Case& c) { return drawBoth(c, Layout(c)); }

// The number of pixels that differ, and where the first one is.
::testing::AssertionResult samePixels(const Plane& expected, const Plane& actual) {
    int differing = 0;
    std::string first;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const auto at =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(expected.stride) + static_cast<std::size_t>(x);
            if (expected.bytes[at] == actual.bytes[at]) continue;
            if (differing++ == 0) {
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): Cairo " +
                        std::to_string(expected.bytes[at]) + ", drawn " + std::to_string(actual.bytes[at]);
            }
        }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ, first at " << first;
}

int inkedPixels(const Plane& plane) {
    int count = 0;
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) count += plane.bytes[static_cast<std::size_t>(y * plane.stride + x)] != 0;
    }
    return count;
}

class GlyphCoverage : public ::testing::TestWithParam<Case> {};

// What a label shows must not change with how its glyphs are drawn: every byte as Cairo's,
// the first time a thread meets the glyphs and again from its kept images.
TEST_P(GlyphCoverage, IsCairosByteForByte) {
    const Layout layout(GetParam());
    for (const char* pass : {"first", "again"}) {
        SCOPED_TRACE(pass);
        const Drawing d = drawBoth(GetParam(), layout);
        ASSERT_TRUE(d.drawn);
        ASSERT_GT(inkedPixels(d.cairo), 0);
        EXPECT_TRUE(samePixels(d.cairo, d.own));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GlyphCoverage,
    ::testing::Values(
        Case{.name = "plain", .text = "Main Entrance"},
        // Lines after the first are drawn over what the first left; descenders reach into them.
        Case{.name = "wrapped_centred_lines", .text = "Pharmacy and health food, quay gjpqy level", .wrapPoints = 70},
        Case{.name = "line_breaks", .text = "Gate\n\nA12\ngy"},
        // Marks stacked over the second line reach the first line's descenders: a later run
        // is laid over ink already drawn, not added to it.
        Case{.name = "lines_over_each_other",
             .text = "gjpqy gjpqy\nA\u0302\u0303\u0304\u0306\u0307\u0308 W\u0302\u0303\u0304\u0306\u0307"},
        // Glyphs of one run over each other: their coverage adds up.
        Case{.name = "stacked_combining_marks", .text = "e\u0301\u0302\u0303\u0304 a\u0308\u0323\u0330"},
        Case{.name = "kerned_italic", .text = "AVAWAY Tj ff fi", .font = "DejaVu Serif Italic 18"},
        Case{.name = "bold_large", .text = "WAVE", .font = "DejaVu Sans Bold 72"},
        Case{.name = "tiny", .text = "Room 12", .font = "DejaVu Sans 3"},
        Case{.name = "right_to_left", .text = "\u0645\u0631\u062D\u0628\u0627 \u05E9\u05DC\u05D5\u05DD"},
        Case{.name = "mixed_directions", .text = "Gate \u05E9\u05DC\u05D5\u05DD 12 \u0645\u0631\u062D\u0628\u0627"},
        // Characters the monospace face lacks come from another font, in runs of their own.
        Case{.name = "font_fallback_runs",
             .text = "Exit \u0645\u0631\u062D\u0628\u0627 \u2603",
             .font = "DejaVu Sans Mono 16"},
        Case{.name = "scale_1", .text = "Lost property office", .scale = 1.0},
        Case{.name = "scale_1_5", .text = "Lost property office", .scale = 1.5},
        Case{.name = "scale_3", .text = "Lost property office", .scale = 3.0},
        Case{.name = "hinted_metrics", .text = "Customer service desk", .hinted = true},
        Case{.name = "cut_at_the_edges",
             .text = "Escalator to platform 4",
             .planeShare = 0.6,
             .shiftX = -3.3,
             .shiftY = 2.7}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Pango draws a box with the code of a character no font has; that is left to Cairo.
TEST(GlyphCoverageDeclines, ACharacterNoFontHas) {
    const Drawing d = drawBoth({.name = "missing", .text = "Room \U000F0041"});
    EXPECT_FALSE(d.drawn);
}

// Each thread keeps glyph images between calls, but no more than its bound, however many
// fonts and sizes pass through it.
TEST(GlyphCoverageMemory, StaysWithinItsBound) {
    std::size_t largest = 0;
    for (int size = 8; size <= 72; size += 2) {
        for (const char* family : {"DejaVu Sans", "DejaVu Serif Bold"}) {
            const Case c{.name = "many",
                         .text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789",
                         .font = std::string(family) + " " + std::to_string(size)};
            ASSERT_TRUE(drawBoth(c).drawn);
            largest = std::max(largest, hvgm::glyphCacheBytesOnThisThread());
            ASSERT_LE(hvgm::glyphCacheBytesOnThisThread(), hvgm::kMaxGlyphCacheBytes);
        }
    }
    // The bound was reached, so memory was given back on the way.
    EXPECT_GT(largest, hvgm::kMaxGlyphCacheBytes / 2);
}

}  // namespace
