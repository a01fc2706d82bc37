#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/label_image.hpp"
#include "tests/render/marker_image_support.hpp"

namespace {

using hv::HVModelPropertyKey;
using hv::HVPropertyValue;
using platform::ImagePtr;
using K = hv::HVModelPropertyKey;

using marker_image_support::markerWith;
using marker_image_support::plainLabel;
using marker_image_support::Properties;
using marker_image_support::with;

ImagePtr label(Properties properties, double scale = 2.0) {
    return hvgm::labelImage(markerWith(std::move(properties)), scale);
}

std::uint8_t red(std::uint32_t p) { return p >> 16 & 0xFF; }
std::uint8_t green(std::uint32_t p) { return p >> 8 & 0xFF; }

// Pixels that show the opaque red halo colour (and not black text blended into it).
int haloPixels(const ImagePtr& image) {
    int count = 0;
    for (int y = 0; y < image->pixelHeight(); ++y) {
        for (int x = 0; x < image->pixelWidth(); ++x) {
            const std::uint32_t p = image->pixel(x, y);
            if (image->alpha(x, y) > 240 && red(p) > 240 && green(p) < 15) ++count;
        }
    }
    return count;
}

// The rows with ink, as bands separated by empty rows, each with its leftmost and rightmost ink.
struct Band {
    int top, bottom, left, right;
};
std::vector<Band> inkBands(const ImagePtr& image) {
    std::vector<Band> bands;
    bool open = false;
    for (int y = 0; y < image->pixelHeight(); ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < image->pixelWidth(); ++x) {
            if (image->alpha(x, y) > 64) {
                if (left < 0) left = x;
                right = x;
            }
        }
        if (left < 0) {
            open = false;
            continue;
        }
        if (!open) bands.push_back({y, y, left, right});
        Band& band = bands.back();
        band.bottom = y;
        band.left = std::min(band.left, left);
        band.right = std::max(band.right, right);
        open = true;
    }
    return bands;
}

class LabelImage : public marker_image_support::AtScreenScale {};

struct TypingCase {
    std::string name;
    HVModelPropertyKey key;
    std::optional<HVPropertyValue> value;  // none: the key is left out
};

void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

class LabelTyping : public LabelImage, public ::testing::WithParamInterface<TypingCase> {};

// Catches a read that converts between types (an integer taken as a double, a number as
// text) or that lets one of the eight required properties be missing.
TEST_P(LabelTyping, ARequiredPropertyMissingOrOfAnotherTypeGivesNoImage) {
    ASSERT_NE(label(plainLabel()), nullptr);  // the same label with every property right
    Properties properties = plainLabel();
    const TypingCase& c = GetParam();
    if (c.value) {
        properties[c.key] = *c.value;
    } else {
        properties.erase(c.key);
    }
    EXPECT_EQ(label(properties), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Properties, LabelTyping,
    ::testing::Values(TypingCase{"NoText", K::markerLabel, std::nullopt},
                      TypingCase{"TextAsNumber", K::markerLabel, std::int64_t{7}},
                      TypingCase{"NoSize", K::labelSize, std::nullopt}, TypingCase{"SizeAsDouble", K::labelSize, 12.0},
                      TypingCase{"SizeAsUnsigned", K::labelSize, std::uint64_t{12}},
                      TypingCase{"NoFont", K::labelFont, std::nullopt}, TypingCase{"FontAsBoolean", K::labelFont, true},
                      TypingCase{"NoColor", K::labelColor, std::nullopt},
                      TypingCase{"ColorAsNumber", K::labelColor, std::int64_t{0xFF0000}},
                      TypingCase{"NoOpacity", K::labelOpacity, std::nullopt},
                      TypingCase{"OpacityAsInteger", K::labelOpacity, std::int64_t{1}},
                      TypingCase{"NoHaloWidth", K::labelHaloWidth, std::nullopt},
                      TypingCase{"HaloWidthAsDouble", K::labelHaloWidth, 2.0},
                      TypingCase{"HaloWidthMostNegative", K::labelHaloWidth, std::numeric_limits<std::int64_t>::min()},
                      TypingCase{"NoHaloColor", K::labelHaloColor, std::nullopt},
                      TypingCase{"HaloColorAsOther", K::labelHaloColor, hv::HVOtherValue{"[1, 0, 0]"}},
                      TypingCase{"NoHaloBlur", K::labelHaloBlur, std::nullopt},
                      TypingCase{"HaloBlurAsText", K::labelHaloBlur, std::string("2")},
                      TypingCase{"EmptyText", K::markerLabel, std::string()}),
    [](const auto& info) { return info.param.name; });

// Catches drawing a label for a view model that has no marker feature at all.
TEST_F(LabelImage, NoMarkerFeatureGivesNoImage) {
    const auto model = testing_support::ViewModelBuilder("area").polygon({}, plainLabel()).build();
    EXPECT_EQ(hvgm::labelImage(model, 2.0), nullptr);
}

// Catches an opaque or tinted background, and a size rounded to whole points or pixels.
TEST_F(LabelImage, HasTheMeasuredSizeWithFractionsOnATransparentBackground) {
    const ImagePtr image = label(plainLabel());
    ASSERT_NE(image, nullptr);
    const platform::Size size = image->size();
    EXPECT_GT(size.width, 80);
    EXPECT_LT(size.width, 130);
    EXPECT_GT(size.height, 14);
    EXPECT_LT(size.height, 20);
    EXPECT_NE(size.width, std::floor(size.width));  // the text's advance is not a whole number of points
    EXPECT_EQ(image->scale(), 2.0);
    EXPECT_EQ(image->pixelWidth(), static_cast<int>(std::ceil(size.width * 2)));
    EXPECT_EQ(image->pixelHeight(), static_cast<int>(std::ceil(size.height * 2)));

    int clear = 0, opaque = 0;
    for (int y = 0; y < image->pixelHeight(); ++y) {
        for (int x = 0; x < image->pixelWidth(); ++x) {
            clear += image->pixel(x, y) == 0;
            opaque += image->alpha(x, y) == 255;
        }
    }
    for (const auto& [x, y] : {std::pair{0, 0}, {image->pixelWidth() - 1, 0}, {0, image->pixelHeight() - 1}}) {
        EXPECT_EQ(image->pixel(x, y), 0u) << x << ", " << y;
    }
    const int total = image->pixelWidth() * image->pixelHeight();
    EXPECT_GT(clear, total / 2);  // most of a label's box lies between and around the glyphs
    EXPECT_GT(opaque, total / 20);

    // The same label at another screen scale measures the same in points.
    const ImagePtr sharper = label(plainLabel(), 3.0);
    EXPECT_EQ(sharper->size(), size);
    EXPECT_EQ(sharper->pixelWidth(), static_cast<int>(std::ceil(size.width * 3)));
}

// Catches an outline that is missing, drawn when the width is 0, or stroked inside the glyphs;
// and hollow glyphs for a negative width, which outlines without filling.
TEST_F(LabelImage, OutlinesTheGlyphsOnlyWhenTheHaloHasAWidth) {
    const Properties big = with(plainLabel("HI"), K::labelSize, std::int64_t{40});
    const ImagePtr none = label(big);
    const ImagePtr outlined = label(with(big, K::labelHaloWidth, std::int64_t{10}));
    // 4% of 40 points: a 1.6-point outline, thinner than the stems it runs along.
    const ImagePtr hollow = label(with(big, K::labelHaloWidth, std::int64_t{-4}));
    ASSERT_NE(none, nullptr);
    ASSERT_NE(outlined, nullptr);
    ASSERT_NE(hollow, nullptr);
    EXPECT_EQ(none->size(), outlined->size());  // the outline does not change the measured size

    EXPECT_EQ(haloPixels(none), 0);
    // 10% of 40 points is a 4-point outline: 2 points, 4 pixels, outside the glyph edges.
    EXPECT_GT(haloPixels(outlined), 300);
    EXPECT_GT(haloPixels(hollow), 100);

    // Across the middle of the "I" (the rightmost ink): black inside, red at its outer edge.
    const auto bands = inkBands(none);
    ASSERT_EQ(bands.size(), 1u);
    const int y = (bands[0].top + bands[0].bottom) / 2;
    int stemLeft = bands[0].right;
    while (none->alpha(stemLeft - 1, y) > 128) --stemLeft;
    const int stemMiddle = (stemLeft + bands[0].right) / 2;
    EXPECT_EQ(none->pixel(stemMiddle, y), 0xFF000000u);
    EXPECT_EQ(outlined->pixel(stemMiddle, y), 0xFF000000u);
    EXPECT_EQ(outlined->pixel(bands[0].right + 2, y), 0xFFFF0000u);
    EXPECT_EQ(none->pixel(bands[0].right + 2, y), 0u);
    // Hollow: the stem's middle is empty, its edge red.
    EXPECT_EQ(hollow->alpha(stemMiddle, y), 0);
    EXPECT_EQ(hollow->pixel(bands[0].right, y), 0xFFFF0000u);
}

// Catches a shadow that is not blurred, not in the halo colour, or missing: with a blur the
// halo colour fades out around the glyphs instead of stopping at their edge.
TEST_F(LabelImage, CastsASoftShadowInTheHaloColour) {
    const Properties big = with(plainLabel("I"), K::labelSize, std::int64_t{40});
    const ImagePtr sharp = label(big);
    const ImagePtr soft = label(with(big, K::labelHaloBlur, std::int64_t{4}));
    ASSERT_NE(soft, nullptr);
    const auto bands = inkBands(sharp);
    ASSERT_EQ(bands.size(), 1u);
    const int y = (bands[0].top + bands[0].bottom) / 2;
    // Moving away from the stem's right edge the shadow's alpha falls off steadily.
    std::vector<int> alphas;
    for (int dx = 2; dx <= 8; dx += 2) alphas.push_back(soft->alpha(bands[0].right + dx, y));
    for (std::size_t i = 1; i < alphas.size(); ++i) EXPECT_LT(alphas[i], alphas[i - 1]) << i;
    EXPECT_GT(alphas.front(), 60);
    EXPECT_GT(alphas.back(), 0);
    for (int dx = 2; dx <= 8; dx += 2) {
        const std::uint32_t p = soft->pixel(bands[0].right + dx, y);
        EXPECT_EQ(green(p), 0);
        EXPECT_EQ(red(p), p >> 24);  // pure red, premultiplied
        EXPECT_EQ(sharp->pixel(bands[0].right + dx, y), 0u);
    }
    // An unreadable halo colour casts no shadow at all.
    const ImagePtr noShadow =
        label(with(with(big, K::labelHaloBlur, std::int64_t{4}), K::labelHaloColor, std::string("not a colour")));
    ASSERT_NE(noShadow, nullptr);
    EXPECT_EQ(noShadow->pixel(bands[0].right + 4, y), 0u);
}

// The ink of each text line, the lines being `lineHeight` points apart from the top.
std::vector<Band> inkPerLine(const ImagePtr& image, double lineHeight) {
    std::vector<Band> lines;
    const int count = static_cast<int>(std::lround(image->size().height / lineHeight));
    for (int i = 0; i < count; ++i) {
        Band line{static_cast<int>(i * lineHeight * image->scale()),
                  static_cast<int>((i + 1) * lineHeight * image->scale()), image->pixelWidth(), -1};
        for (int y = line.top; y < line.bottom; ++y) {
            for (int x = 0; x < image->pixelWidth(); ++x) {
                if (image->alpha(x, y) > 64) {
                    line.left = std::min(line.left, x);
                    line.right = std::max(line.right, x);
                }
            }
        }
        lines.push_back(line);
    }
    return lines;
}

// Catches a limit that is ignored, lines that overflow it, or lines laid out from the left.
TEST_F(LabelImage, WrapsWithinTheMaximumWidthAndCentresEachLine) {
    const Properties text = plainLabel("Level 2 north wing restrooms and baby changing room");
    const ImagePtr oneLine = label(text);
    const ImagePtr wrapped = label(with(text, K::labelMaxWidth, std::uint64_t{100}));
    ASSERT_NE(oneLine, nullptr);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_GT(oneLine->size().width, 250);
    EXPECT_EQ(inkBands(oneLine).size(), 1u);

    EXPECT_LE(wrapped->size().width, 100.0);
    const double lineHeight = oneLine->size().height;
    const auto lines = inkPerLine(wrapped, lineHeight);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NEAR(wrapped->size().height, lineHeight * static_cast<double>(lines.size()), 0.01);
    const double middle = wrapped->pixelWidth() / 2.0;
    bool someLineShorter = false;
    for (const Band& line : lines) {
        ASSERT_GE(line.right, line.left) << "empty line at row " << line.top;
        // Glyph side bearings differ from letter to letter, so allow a point either way.
        EXPECT_NEAR((line.left + line.right + 1) / 2.0, middle, 2.0) << "line at row " << line.top;
        someLineShorter |= line.right - line.left < wrapped->pixelWidth() - 30;
    }
    EXPECT_TRUE(someLineShorter);  // otherwise centring would go unseen
}

// Catches reading the limit as a signed integer or a double, which the marker does not take:
// any other type means no limit.
TEST_F(LabelImage, AMaximumWidthOfAnotherTypeMeansNoLimit) {
    const Properties text = plainLabel("Level 2 north wing restrooms and baby changing room");
    const ImagePtr unlimited = label(text);
    for (const HVPropertyValue& limit : {HVPropertyValue{std::int64_t{100}}, HVPropertyValue{100.0}}) {
        const ImagePtr image = label(with(text, K::labelMaxWidth, limit));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size(), unlimited->size());
    }
    // Line breaks in the text still break without a limit, and the lines are centred.
    const ImagePtr twoLines = label(plainLabel("Gate\nDepartures hall"));
    const auto lines = inkPerLine(twoLines, unlimited->size().height);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR((lines[0].left + lines[0].right + 1) / 2.0, twoLines->pixelWidth() / 2.0, 2.0);
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

bool samePixels(const ImagePtr& a, const ImagePtr& b) {
    if (a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight()) return false;
    for (int y = 0; y < a->pixelHeight(); ++y) {
        for (int x = 0; x < a->pixelWidth(); ++x) {
            if (a->pixel(x, y) != b->pixel(x, y)) return false;
        }
    }
    return true;
}

struct BoundedTextCase {
    std::string name;
    std::string text;
    std::string drawnAs;  // what the label must look like: the text as it is cut
    std::optional<std::uint64_t> maxWidth;
};

void PrintTo(const BoundedTextCase& c, std::ostream* os) { *os << c.name; }

class LabelTextBound : public LabelImage, public ::testing::WithParamInterface<BoundedTextCase> {};

// Catches a label whose text is laid out whole however long it is (minutes for 100 KB without
// spaces, on every update), and a cut that splits a grapheme cluster, drops the ellipsis or
// cuts a text that is within the bounds.
TEST_P(LabelTextBound, IsCutAfterWholeClustersWithAnEllipsis) {
    const BoundedTextCase& c = GetParam();
    Properties hostile = plainLabel(c.text);
    Properties expected = plainLabel(c.drawnAs);
    if (c.maxWidth) {
        hostile = with(hostile, K::labelMaxWidth, *c.maxWidth);
        expected = with(expected, K::labelMaxWidth, *c.maxWidth);
    }
    const ImagePtr image = label(hostile);
    const ImagePtr reference = label(expected);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(image->size(), reference->size());
    EXPECT_TRUE(samePixels(image, reference));
}

const std::string kEllipsis = "\u2026";
const std::string kFlag = "\U0001F1E9\U0001F1F0";  // two regional indicators: one cluster of 8 bytes

INSTANTIATE_TEST_SUITE_P(
    Hostile, LabelTextBound,
    ::testing::Values(
        BoundedTextCase{"WordWithoutSpacesWrappedAt50", std::string(100000, 'x'), std::string(200, 'x') + kEllipsis,
                        50},
        BoundedTextCase{"WordWithoutSpacesWrappedAt0", std::string(100000, 'x'), std::string(200, 'x') + kEllipsis, 0},
        BoundedTextCase{"WordWithoutSpacesUnwrapped", std::string(100000, 'x'), std::string(200, 'x') + kEllipsis,
                        std::nullopt},
        BoundedTextCase{"ExactlyTheClusterBound", std::string(200, 'x'), std::string(200, 'x'), std::nullopt},
        BoundedTextCase{"CombiningMarksOnOneLetter", "ab" + std::string("e") + repeated("\u0301", 50000),
                        "ab" + kEllipsis, std::nullopt},
        BoundedTextCase{"Newlines", repeated("a\n", 50000), repeated("a\n", 100) + kEllipsis, std::nullopt},
        BoundedTextCase{"FlagsAreNotSplitAtTheByteBound", repeated(kFlag, 201), repeated(kFlag, 128) + kEllipsis,
                        std::nullopt},
        BoundedTextCase{"InvalidUtf8", std::string(100000, '\xff'), repeated("\uFFFD", 200) + kEllipsis, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Catches a font size without a bound (a 400-point label made a 7911 x 7450 pixel image in
// seconds), an image size without one, and an outline or blur whose cost grows without one.
TEST_F(LabelImage, BoundsTheFontSizeTheImageSizeTheOutlineAndTheBlur) {
    const Properties text = plainLabel("Departures");
    const ImagePtr atBound = label(with(text, K::labelSize, std::int64_t{72}));
    const ImagePtr huge = label(with(text, K::labelSize, std::int64_t{400}));
    const ImagePtr smaller = label(with(text, K::labelSize, std::int64_t{60}));
    ASSERT_NE(atBound, nullptr);
    ASSERT_NE(huge, nullptr);
    ASSERT_NE(smaller, nullptr);
    EXPECT_EQ(huge->size(), atBound->size());
    EXPECT_LT(smaller->size().width, atBound->size().width);

    // Ten lines of ten wide letters: far past the pixel bound at 72 points; drawn at 14.
    const Properties block = plainLabel(repeated("WWWWWWWWWW\n", 9) + "WWWWWWWWWW");
    EXPECT_EQ(label(with(block, K::labelSize, std::int64_t{72})), nullptr);
    EXPECT_NE(label(with(block, K::labelSize, std::int64_t{14})), nullptr);

    // At 14 points an outline of 100% is 14 points wide, past the 10-point bound: 1000% looks
    // the same, 50% (7 points) does not. The blur radius is held at 10 points alike.
    const auto outlined = [&](std::int64_t percent, std::int64_t blur) {
        return label(with(with(text, K::labelHaloWidth, percent), K::labelHaloBlur, blur));
    };
    EXPECT_TRUE(samePixels(outlined(100, 0), outlined(1000, 0)));
    EXPECT_FALSE(samePixels(outlined(100, 0), outlined(50, 0)));
    EXPECT_TRUE(samePixels(outlined(20, 10), outlined(20, 1000)));
    EXPECT_FALSE(samePixels(outlined(20, 10), outlined(20, 5)));
}

// Catches an opacity that is ignored or applied to the whole image rather than the text colour.
TEST_F(LabelImage, OpacityMakesTheTextColourTranslucent) {
    // Without a readable halo colour there is no shadow under the text to blend with.
    const Properties text =
        with(with(plainLabel("I"), K::labelSize, std::int64_t{40}), K::labelHaloColor, std::string("none"));
    const ImagePtr full = label(with(text, K::labelColor, std::string("#2040C0")));
    const ImagePtr half = label(with(with(text, K::labelColor, std::string("#2040C0")), K::labelOpacity, 0.5));
    ASSERT_NE(half, nullptr);
    const auto bands = inkBands(full);
    ASSERT_EQ(bands.size(), 1u);
    const int x = (bands[0].left + bands[0].right) / 2;
    const int y = (bands[0].top + bands[0].bottom) / 2;
    EXPECT_EQ(full->pixel(x, y), 0xFF2040C0u);
    const std::uint32_t p = half->pixel(x, y);
    EXPECT_NEAR(p >> 24, 128, 1);
    EXPECT_NEAR(red(p), 0x20 / 2, 1);  // premultiplied: half of each component
    EXPECT_NEAR(p & 0xFF, 0xC0 / 2, 1);
    EXPECT_EQ(half->pixel(0, 0), 0u);
    EXPECT_EQ(half->size(), full->size());
}

// Catches a failed colour that drops the label instead of falling back to black.
TEST_F(LabelImage, AnUnreadableTextColourDrawsBlack) {
    const Properties text = with(plainLabel("I"), K::labelSize, std::int64_t{40});
    const ImagePtr image = label(with(with(text, K::labelColor, std::string("#12")), K::labelOpacity, 0.3));
    ASSERT_NE(image, nullptr);
    const auto bands = inkBands(image);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(image->pixel((bands[0].left + bands[0].right) / 2, (bands[0].top + bands[0].bottom) / 2), 0xFF000000u);
}

// Catches a missing font that drops the label, or one that fontconfig's substitution hides so
// the requested size is used with a face nobody asked for.
TEST_F(LabelImage, AFontTheSystemLacksFallsBackToTheDefaultFont) {
    const Properties text = plainLabel("Ticket office");
    const ImagePtr missing =
        label(with(with(text, K::labelFont, std::string("NoSuchFont")), K::labelSize, std::int64_t{30}));
    const ImagePtr byDefault =
        label(with(with(text, K::labelFont, std::string("Sans")), K::labelSize, std::int64_t{12}));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->size(), byDefault->size());
    EXPECT_FALSE(inkBands(missing).empty());

    // Families are matched without regard to case; generic names count as installed.
    const ImagePtr serif = label(with(text, K::labelFont, std::string("DejaVu Serif")));
    const ImagePtr lowerCase = label(with(text, K::labelFont, std::string("dejavu serif")));
    const ImagePtr generic = label(with(text, K::labelFont, std::string("Serif")));
    const ImagePtr sans = label(text);
    EXPECT_EQ(lowerCase->size(), serif->size());
    EXPECT_EQ(generic->size(), serif->size());
    EXPECT_NE(serif->size(), sans->size());
    // A size that is no font size falls back the same way.
    EXPECT_EQ(label(with(text, K::labelSize, std::int64_t{0}))->size(), byDefault->size());
}

// Catches a character no installed font has going missing from the label: it shows as the box
// Pango draws for it, with its code inside.
TEST_F(LabelImage, ACharacterNoFontHasShowsAsABox) {
    const ImagePtr image = label(plainLabel("\U000F0041"));
    ASSERT_NE(image, nullptr);
    const std::vector<Band> bands = inkBands(image);
    ASSERT_FALSE(bands.empty());
    EXPECT_GT(bands.front().right - bands.front().left, 4);
}

// Catches shared Pango state between threads: labels drawn on many threads at once must come
// out pixel for pixel as drawn on one. Run under ThreadSanitizer to see the races themselves.
TEST_F(LabelImage, ThreadsDrawLabelsAtTheSameTimeWithTheSameResult) {
    const std::vector<Properties> labels = {
        with(plainLabel("Gate A12"), K::labelHaloWidth, std::int64_t{15}),
        with(plainLabel("Pharmacy and health food"), K::labelMaxWidth, std::uint64_t{60}),
        with(with(plainLabel("Exit"), K::labelFont, std::string("DejaVu Serif")), K::labelHaloBlur, std::int64_t{3}),
        with(plainLabel("Lost property"), K::labelFont, std::string("NoSuchFont")),
    };
    auto pixelsOf = [](const ImagePtr& image) {
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < image->pixelHeight(); ++y) {
            for (int x = 0; x < image->pixelWidth(); ++x) pixels.push_back(image->pixel(x, y));
        }
        return pixels;
    };
    std::vector<std::vector<std::uint32_t>> expected;
    for (const Properties& p : labels) expected.push_back(pixelsOf(label(p)));

    constexpr int kThreads = 8;
    constexpr int kRounds = 5;
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    std::vector<std::future<int>> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.push_back(std::async(std::launch::async, [&, t] {
            start.wait();
            int mismatches = 0;
            for (int round = 0; round < kRounds; ++round) {
                const std::size_t i = static_cast<std::size_t>(t + round) % labels.size();
                const ImagePtr image = label(labels[i]);
                mismatches += !image || pixelsOf(image) != expected[i];
            }
            return mismatches;
        }));
    }
    go.set_value();
    for (auto& worker : workers) {
        ASSERT_EQ(worker.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(worker.get(), 0);
    }
}

}  // namespace
