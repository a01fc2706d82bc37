// Marker images: what a label costs against the bare text work, and what composing icon and
// label adds. Every view-model update renders every visible label anew, so this decides how
// fast a venue redraws.
//
// The floors are measured in the same run on the same texts: "BareLayout" lays the text out
// and measures it; "FillOnly" also draws it, filled, into an image of the screen's scale.
// "LabelVsFloors" times all three in turn on each text and reports their ratios.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "bench/venue_models.hpp"
#include "render/icon_label_bundle.hpp"
#include "render/label_image.hpp"
#include "tests/support/view_model_builder.hpp"

namespace {

// The screen scale every image here is drawn at.
constexpr double kScale = 2.0;

using K = hv::HVModelPropertyKey;

const std::vector<std::string>& texts() {
    static const std::vector<std::string> t = {
        "Main Entrance",        "Gate A12",   "Pharmacy and health food", "Level 2 restrooms",
        "Lost property office", "Food court", "Customer service desk",    "Escalator to platform 4",
    };
    return t;
}

// An unnamed model whose marker, never placed, is a 14-point label wrapped at 120 points.
testing_support::ViewModelBuilder labelMarker(const std::string& text, std::int64_t haloWidth, std::int64_t haloBlur) {
    return testing_support::ViewModelBuilder("").markerProperties({{K::markerLabel, text},
                                                                   {K::labelSize, std::int64_t{14}},
                                                                   {K::labelFont, std::string("DejaVu Sans")},
                                                                   {K::labelColor, std::string("#1E3A8A")},
                                                                   {K::labelOpacity, 1.0},
                                                                   {K::labelHaloWidth, haloWidth},
                                                                   {K::labelHaloColor, std::string("#FFFFFF")},
                                                                   {K::labelHaloBlur, haloBlur},
                                                                   {K::labelMaxWidth, std::uint64_t{120}}});
}

hv::HVViewModel labelModel(const std::string& text, std::int64_t haloWidth, std::int64_t haloBlur) {
    return labelMarker(text, haloWidth, haloBlur).build();
}

// The floors, set up like the label's text: 72 dpi, unhinted, 14 points, centred, wrapped.
class Floors {
  public:
    Floors() : fontMap_(pango_cairo_font_map_new()) {
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap_), 72.0);
        context_ = pango_font_map_create_context(fontMap_);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context_, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context_, FALSE);
        font_ = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(font_, 14 * PANGO_SCALE);
    }
    ~Floors() {
        pango_font_description_free(font_);
        g_object_unref(context_);
        g_object_unref(fontMap_);
    }

    PangoLayout* layout(const std::string& text, PangoRectangle& logical) const {
        PangoLayout* layout = pango_layout_new(context_);
        pango_layout_set_font_description(layout, font_);
        pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_width(layout, 120 * PANGO_SCALE);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        pango_layout_get_extents(layout, nullptr, &logical);
        return layout;
    }

    platform::Size bareLayout(const std::string& text) const {
        PangoRectangle logical;
        g_object_unref(layout(text, logical));
        return {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
    }

    // With `stroke`, the outline is stroked along the glyph paths instead (what the label avoids).
    platform::ImagePtr render(const std::string& text, bool stroke = false) const {
        PangoRectangle logical;
        PangoLayout* l = layout(text, logical);
        const platform::Size size{logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
        auto image = platform::Image::render(size, kScale, [&](cairo_t* cr) {
            cairo_translate(cr, -logical.x / double(PANGO_SCALE), -logical.y / double(PANGO_SCALE));
            if (stroke) {
                pango_cairo_layout_path(cr, l);
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_set_line_width(cr, 2.8);
                cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                cairo_stroke(cr);
            }
            cairo_set_source_rgb(cr, 0.12, 0.23, 0.54);
            pango_cairo_show_layout(cr, l);
        });
        g_object_unref(l);
        return image;
    }

  private:
    PangoFontMap* fontMap_;
    PangoContext* context_;
    PangoFontDescription* font_;
};

const Floors& floors() {
    static const Floors f;
    return f;
}

void BareLayout(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(floors().bareLayout(texts()[i++ % texts().size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BareLayout);

void FillOnly(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(floors().render(texts()[i++ % texts().size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FillOnly);

// For comparison only: the outline stroked along the glyph paths with Cairo, no shadow.
void StrokedOutlineAndFill(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(floors().render(texts()[i++ % texts().size()], true));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StrokedOutlineAndFill);

// Arguments: halo width (percent of the font size) and shadow blur (points).
void LabelImage(benchmark::State& state) {
    std::vector<hv::HVViewModel> models;
    for (const auto& text : texts()) models.push_back(labelModel(text, state.range(0), state.range(1)));
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(hvgm::labelImage(models[i++ % models.size()], kScale));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LabelImage)->ArgNames({"halo", "blur"})->Args({0, 0})->Args({20, 0})->Args({20, 2})->Args({40, 6});

// The most a single label may cost, against a plain one: hostile texts (100 KB without
// spaces, of combining marks, of line breaks) and the largest label the bounds let through
// (the largest font, a wide halo and blur, an image just under the pixel bound). The
// "ratio_to_plain" counter is its time over a plain "Main Entrance" label's.
void HostileLabel(benchmark::State& state) {
    std::string text;
    std::int64_t size = 14;
    std::int64_t halo = 20;
    std::int64_t blur = 2;
    std::optional<std::uint64_t> maxWidth;
    switch (state.range(0)) {
        case 0:
            text.assign(100000, 'x');
            maxWidth = 50;
            break;
        case 1:
            text = "e";
            for (int i = 0; i < 50000; ++i) text += "\u0301";
            break;
        case 2:
            text.assign(100000, '\n');
            break;
        default:
            // Wide letters at a font size past its bound (drawn at the bound), filling the image
            // close to the pixel bound; outline and blur past theirs.
            text = "WWWWWWWWWWWWW";
            size = 400;
            halo = 100;
            blur = 40;
            break;
    }
    auto hostile = labelMarker(text, halo, blur).markerProperty(K::labelSize, size);
    if (maxWidth) hostile.markerProperty(K::labelMaxWidth, *maxWidth);
    const hv::HVViewModel model = hostile.build();
    const hv::HVViewModel plain = labelModel("Main Entrance", 20, 2);
    double hostileSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(hvgm::labelImage(model, kScale));
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(hvgm::labelImage(plain, kScale));
        const auto t2 = std::chrono::steady_clock::now();
        hostileSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio_to_plain"] = plainSeconds > 0 ? hostileSeconds / plainSeconds : 0;
    state.counters["hostile_ms"] = 1000.0 * hostileSeconds / static_cast<double>(state.iterations());
    const auto image = hvgm::labelImage(model, kScale);
    state.counters["pixels"] = image ? static_cast<double>(image->pixelWidth()) * image->pixelHeight() : 0.0;
}
BENCHMARK(HostileLabel)->ArgName("kind")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Label (halo 20%, blur 2) against both floors, interleaved text by text in one run, so the
// ratios do not depend on the machine's speed at the time.
void LabelVsFloors(benchmark::State& state) {
    std::vector<hv::HVViewModel> models;
    for (const auto& text : texts()) models.push_back(labelModel(text, 20, 2));
    using Clock = std::chrono::steady_clock;
    Clock::duration layout{}, fill{}, label{};
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t k = i++ % texts().size();
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(floors().bareLayout(texts()[k]));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(floors().render(texts()[k]));
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(hvgm::labelImage(models[k], kScale));
        const auto t3 = Clock::now();
        layout += t1 - t0;
        fill += t2 - t1;
        label += t3 - t2;
    }
    const auto us = [&](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count() / static_cast<double>(state.iterations());
    };
    state.counters["layout_us"] = us(layout);
    state.counters["fill_us"] = us(fill);
    state.counters["label_us"] = us(label);
    state.counters["label_per_fill"] = us(label) / us(fill);
    state.counters["label_per_layout"] = us(label) / us(layout);
}
BENCHMARK(LabelVsFloors);

// The labels of a venue drawn on several threads at once, as the child tasks of a render pass
// draw them: each thread walks the venue's labels (every text different, as a real venue's
// are) from a start of its own. "labels_per_s" is the labels all threads draw per second of
// wall time; compare it between the thread counts of one run.
void VenueLabelsOnThreads(benchmark::State& state) {
    constexpr int kVenueSize = 4000;
    static const std::vector<hv::HVViewModelPtr> venue =
        bench_support::venueModels(kVenueSize, platform::Coordinate{52.5200, 13.4050});
    std::size_t i =
        static_cast<std::size_t>(state.thread_index()) * venue.size() / static_cast<std::size_t>(state.threads());
    for (auto _ : state) benchmark::DoNotOptimize(hvgm::labelImage(*venue[i++ % venue.size()], kScale));
    state.counters["labels_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(VenueLabelsOnThreads)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

// Composing a 20-point icon beside a real label, as every update of an icon-and-label marker does.
void ComposeIconAndLabel(benchmark::State& state) {
    const auto icon = platform::Image::render({20, 20}, kScale, [](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0.9, 0.2, 0.1);
        cairo_arc(cr, 10, 10, 9, 0, 6.2832);
        cairo_fill(cr);
    });
    std::vector<platform::ImagePtr> labels;
    for (const auto& text : texts()) labels.push_back(hvgm::labelImage(labelModel(text, 20, 2), kScale));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hvgm::IconLabelBundle::make(icon, labels[i++ % labels.size()],
                                                             hvgm::HVLabelPosition::labelRightOfIcon, kScale));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ComposeIconAndLabel);

}  // namespace

BENCHMARK_MAIN();
