#include "platform/mapsdk/polyline_codec.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gms {
namespace {

// The format's values are signed 32-bit integers, zig-zagged into 32 bits.
constexpr std::int64_t kMinValue = -(std::int64_t{1} << 31);
constexpr std::int64_t kMaxValue = (std::int64_t{1} << 31) - 1;

bool fitsValue(std::int64_t value) { return value >= kMinValue && value <= kMaxValue; }

// The coordinate scaled and rounded, when it fits a value of the format. Checked on the double
// before converting, since llround of an out-of-range or non-finite double is undefined.
std::optional<std::int64_t> scaled(double degrees, double scale) {
    const double value = std::round(degrees * scale);  // half away from zero
    if (!std::isfinite(value) || value < static_cast<double>(kMinValue) || value > static_cast<double>(kMaxValue)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

void appendValue(std::string& out, std::int64_t delta) {
    // Zig-zag: the sign goes into the lowest bit.
    std::uint64_t value =
        delta < 0 ? ~(static_cast<std::uint64_t>(delta) << 1) : static_cast<std::uint64_t>(delta) << 1;
    while (value >= 0x20) {
        out.push_back(static_cast<char>((0x20 | (value & 0x1f)) + 63));
        value >>= 5;
    }
    out.push_back(static_cast<char>(value + 63));
}

// Exact powers of ten; decoding divides by them, which gives the published doubles exactly.
double scaleFor(int precision) { return std::pow(10.0, precision); }

// A character of the format carries `c - 63`: five bits of a value, and a sixth that says
// another character of the same value follows. The characters 63..94 end a value.
constexpr unsigned kFirstChar = 63;
constexpr unsigned kContinuation = 0x20;

// A value spans at most seven characters (35 bits, of which the format's 32 are used).
constexpr int kMostCharsPerValue = 7;

// Eight characters at a time, one per byte lane.
constexpr std::uint64_t kLanes = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// What the character checks find in a text: every part of "is this an encoded polyline" that
// can be told without decoding, except a seventh character carrying bits beyond 32.
struct TextShape {
    std::size_t values = 0;  // characters that end a value
    bool outside = false;    // a character outside 63..126
    bool tooLong = false;    // a value of more than seven characters
};

// Scans eight characters at a time: a lane is a byte, and adding a constant to its low seven
// bits sets its high bit exactly when the character is at least 128 minus that constant.
class ShapeScanner {
  public:
    void word(std::uint64_t chars) {
        const std::uint64_t low = chars & ~kHighBits;
        const std::uint64_t atLeast63 = (low + 65 * kLanes) & kHighBits;
        const std::uint64_t atLeast95 = (low + 33 * kLanes) & kHighBits;
        const std::uint64_t atLeast127 = (low + 1 * kLanes) & kHighBits;
        const std::uint64_t inRange = atLeast63 & ~atLeast127 & ~chars & kHighBits;
        shape_.outside |= inRange != kHighBits;
        const std::uint64_t ends = inRange & ~atLeast95;
        // The sum of the lanes' ends lands in the top lane (a plain popcount would be a call
        // without a target that has the instruction).
        shape_.values += static_cast<std::size_t>(((ends >> 7) * kLanes) >> 56);
        // The run of continuing characters at the start of this word adds to the one that ended
        // the last; a run of seven makes a value of eight characters or more.
        const int leading = std::countr_zero(ends) / 8;
        shape_.tooLong |= run_ + leading >= kMostCharsPerValue;
        run_ = ends == 0 ? run_ + 8 : std::countl_zero(ends) / 8;
        if (run_ > kMostCharsPerValue) run_ = kMostCharsPerValue;  // no overflow on long garbage
    }
    const TextShape& shape() const { return shape_; }

  private:
    TextShape shape_;
    int run_ = 0;
};

TextShape shapeOf(const unsigned char* bytes, std::size_t size) {
    ShapeScanner scanner;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t chars;
        std::memcpy(&chars, bytes + i, 8);
        scanner.word(chars);
    }
    TextShape shape = scanner.shape();
    if (i < size) {
        // The tail, padded with '?' (a value of its own that ends a run), whose values are
        // taken off again.
        std::uint64_t chars = kFirstChar * kLanes;
        std::memcpy(&chars, bytes + i, size - i);
        scanner.word(chars);
        shape = scanner.shape();
        shape.values -= 8 - (size - i);
    }
    return shape;
}

std::uint64_t loadChars(const unsigned char* bytes) {
    std::uint64_t chars;
    std::memcpy(&chars, bytes, 8);
    return chars;
}

// Up to eight characters, the lanes past `count` filled with '?'.
std::uint64_t loadPadded(const unsigned char* bytes, std::size_t count) {
    std::uint64_t chars = kFirstChar * kLanes;
    std::memcpy(&chars, bytes, std::min<std::size_t>(count, 8));
    return chars;
}

// Where the reading of values stands between two blocks of characters.
struct ValueReader {
    std::uint64_t value = 0;  // the bits of the current value read so far (by character)
    unsigned shift = 0;       // where its next five go; at most 30, as no value is too long
    std::size_t start = 0;    // where the current value starts (by value)
};

// Reads the values that end in bytes[begin, end) of a text whose shape is valid into `bits`
// from `slot` on, each as its zig-zagged bits; returns the slot after the last.
using ReadValues = std::size_t (*)(const unsigned char* bytes, std::size_t size, std::size_t begin, std::size_t end,
                                   ValueReader& reader, std::uint64_t* bits, std::size_t slot);

// Character by character, without a branch on their content: every character writes the bits
// read so far into the slot of the value it belongs to, and only a character that ends the
// value moves on to the next slot. How long each value is cannot be predicted, and a
// mispredicted branch per value cost more than all the rest of the decoding.
std::size_t readValuesByChar(const unsigned char* bytes, std::size_t, std::size_t begin, std::size_t end,
                             ValueReader& reader, std::uint64_t* bits, std::size_t slot) {
    std::uint64_t value = reader.value;
    unsigned shift = reader.shift;
    for (std::size_t i = begin; i < end; ++i) {
        const unsigned chunk = bytes[i] - kFirstChar;
        value |= static_cast<std::uint64_t>(chunk & 0x1f) << shift;
        bits[slot] = value;
        const unsigned continues = chunk >> 5;
        slot += continues ^ 1;
        const std::uint64_t keep = -std::uint64_t{continues};  // all ones while the value goes on
        value &= keep;
        shift = (shift + 5) & static_cast<unsigned>(keep);
    }
    reader.value = value;
    reader.shift = shift;
    return slot;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HALVORA_POLYLINE_BMI2 1

// Value by value, where the processor extracts bit fields in one instruction: the ends of the
// values in 64 characters form one mask, and each value is the five low bits of each of its
// characters, gathered from one load. Twice as fast as reading character by character.
__attribute__((target("bmi,bmi2"))) std::size_t readValuesByEnd(const unsigned char* bytes, std::size_t size,
                                                                std::size_t begin, std::size_t end, ValueReader& reader,
                                                                std::uint64_t* bits, std::size_t slot) {
    constexpr std::uint64_t kChunkBits = 0x1f1f1f1f1f1f1f1fu;
    std::size_t start = reader.start;
    for (std::size_t group = begin; group < end; group += 64) {
        const std::size_t count = std::min<std::size_t>(64, end - group);
        std::uint64_t ends = 0;
        for (std::size_t lane = 0; lane < count; lane += 8) {
            const std::uint64_t chars =
                count == 64 ? loadChars(bytes + group + lane) : loadPadded(bytes + group + lane, count - lane);
            // No carry between lanes: every character is at most 126.
            ends |= _pext_u64(~(chars + 33 * kLanes) & kHighBits, kHighBits) << lane;
        }
        ends = _bzhi_u64(ends, static_cast<unsigned>(count));
        while (ends != 0) {
            const std::size_t last = group + _tzcnt_u64(ends);
            ends = _blsr_u64(ends);
            const std::uint64_t chars =
                start + 8 <= size ? loadChars(bytes + start) : loadPadded(bytes + start, size - start);
            const auto lanes = static_cast<unsigned>(8 * (last + 1 - start));
            bits[slot++] = _pext_u64(chars - kFirstChar * kLanes, _bzhi_u64(kChunkBits, lanes));
            start = last + 1;
        }
    }
    reader.start = start;
    return slot;
}
#endif

ReadValues fastestReader() {
#ifdef HALVORA_POLYLINE_BMI2
    // AMD processors before Zen 3 have the instruction only in microcode, slower than the loop.
    if (__builtin_cpu_supports("bmi2") && !__builtin_cpu_is("znver1") && !__builtin_cpu_is("znver2")) {
        return readValuesByEnd;
    }
#endif
    return readValuesByChar;
}

// The running position of a path being decoded, in units of the format.
struct PathSums {
    std::int64_t lat = 0;
    std::int64_t lng = 0;
    std::uint64_t wide = 0;  // any value's bits beyond the format's 32
};

std::int64_t unzigzag(std::uint64_t bits) {
    return static_cast<std::int64_t>(bits >> 1) ^ -static_cast<std::int64_t>(bits & 1);
}

using DoubleQuad = double __attribute__((vector_size(32)));

// Turns pairs of values into points. The division is what the format's published coordinates
// are made by, so it stays; but four are made at once, in one instruction where the processor
// has 256-bit vectors and two otherwise, each the same correctly rounded quotient.
[[gnu::always_inline]] inline void makePointsInline(const std::uint64_t* bits, std::size_t count, double scale,
                                                    PathSums& sums, platform::Coordinate* out) {
    const DoubleQuad divisor = {scale, scale, scale, scale};
    std::int64_t lat = sums.lat;
    std::int64_t lng = sums.lng;
    std::uint64_t wide = sums.wide;
    std::size_t k = 0;
    for (; k + 2 <= count; k += 2) {
        wide |= (bits[2 * k] | bits[2 * k + 1] | bits[2 * k + 2] | bits[2 * k + 3]) >> 32;
        const std::int64_t lat0 = lat + unzigzag(bits[2 * k]);
        const std::int64_t lng0 = lng + unzigzag(bits[2 * k + 1]);
        lat = lat0 + unzigzag(bits[2 * k + 2]);
        lng = lng0 + unzigzag(bits[2 * k + 3]);
        const DoubleQuad degrees = DoubleQuad{static_cast<double>(lat0), static_cast<double>(lng0),
                                              static_cast<double>(lat), static_cast<double>(lng)} /
                                   divisor;
        out[k] = {degrees[0], degrees[1]};
        out[k + 1] = {degrees[2], degrees[3]};
    }
    if (k < count) {
        wide |= (bits[2 * k] | bits[2 * k + 1]) >> 32;
        lat += unzigzag(bits[2 * k]);
        lng += unzigzag(bits[2 * k + 1]);
        out[k] = {static_cast<double>(lat) / scale, static_cast<double>(lng) / scale};
    }
    sums = {lat, lng, wide};
}

using MakePoints = void (*)(const std::uint64_t* bits, std::size_t count, double scale, PathSums& sums,
                            platform::Coordinate* out);

void makePointsPortable(const std::uint64_t* bits, std::size_t count, double scale, PathSums& sums,
                        platform::Coordinate* out) {
    makePointsInline(bits, count, scale, sums, out);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HALVORA_POLYLINE_AVX 1
__attribute__((target("avx"))) void makePointsAvx(const std::uint64_t* bits, std::size_t count, double scale,
                                                  PathSums& sums, platform::Coordinate* out) {
    makePointsInline(bits, count, scale, sums, out);
}
#endif

MakePoints fastestPointMaker() {
#ifdef HALVORA_POLYLINE_AVX
    if (__builtin_cpu_supports("avx")) return makePointsAvx;
#endif
    return makePointsPortable;
}

// The characters decoded in one go, with their values and points kept on the stack in between:
// small enough to stay in the first-level cache, large enough that the points are copied into
// the result in long runs.
constexpr std::size_t kBlockBytes = 1024;

}  // namespace

std::optional<std::string> encodePolyline(std::span<const platform::Coordinate> coordinates, int precision) {
    const double scale = scaleFor(precision);
    std::string out;
    out.reserve(coordinates.size() * 8);
    std::int64_t lastLat = 0;
    std::int64_t lastLng = 0;
    for (const auto& c : coordinates) {
        const auto lat = scaled(c.latitude, scale);
        const auto lng = scaled(c.longitude, scale);
        if (!lat || !lng || !fitsValue(*lat - lastLat) || !fitsValue(*lng - lastLng)) return std::nullopt;
        appendValue(out, *lat - lastLat);
        appendValue(out, *lng - lastLng);
        lastLat = *lat;
        lastLng = *lng;
    }
    return out;
}

namespace detail {

bool decodePolyline(std::string_view text, int precision, PolylineSink& sink, PolylineDecoding decoding) {
    if (text.empty()) {
        sink.reserve(0);
        return true;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();

    // Nearly everything that makes a text not a polyline shows in its characters alone: one
    // outside 63..126, a text that stops in the middle of a value, an odd number of values (a
    // latitude without its longitude), a value longer than seven characters. Checked first, so
    // that decoding needs no checks but one, and the count of values sizes the result exactly.
    const TextShape shape = shapeOf(bytes, size);
    const bool endsWithValue = static_cast<unsigned char>(bytes[size - 1] - kFirstChar) < kContinuation;
    if (shape.outside || shape.tooLong || !endsWithValue || shape.values % 2 != 0) return false;
    sink.reserve(shape.values / 2);

    static const ReadValues fastestRead = fastestReader();
    static const MakePoints fastestMake = fastestPointMaker();
    const bool portable = decoding == PolylineDecoding::portable;
    const ReadValues readValues = portable ? readValuesByChar : fastestRead;
    const MakePoints makePoints = portable ? makePointsPortable : fastestMake;
    ValueReader reader;
    PathSums sums;
    std::uint64_t bits[kBlockBytes + 1];
    platform::Coordinate points[kBlockBytes / 2 + 1];
    std::size_t pending = 0;  // a latitude read at the end of the previous block
    const double scale = scaleFor(precision);
    for (std::size_t begin = 0; begin < size; begin += kBlockBytes) {
        const std::size_t end = std::min(size, begin + kBlockBytes);
        const std::size_t slot = readValues(bytes, size, begin, end, reader, bits, pending);
        makePoints(bits, slot / 2, scale, sums, points);
        // A seventh character that carries bits beyond the 32 of the format.
        if (sums.wide != 0) return false;
        sink.append({points, slot / 2});
        pending = slot % 2;
        if (pending) bits[0] = bits[slot - 1];
    }
    return true;
}

}  // namespace detail

bool decodePolyline(std::string_view text, int precision, PolylineSink& sink) {
    return detail::decodePolyline(text, precision, sink, detail::PolylineDecoding::fastest);
}

std::optional<std::vector<platform::Coordinate>> decodePolyline(std::string_view text, int precision) {
    class Collect final : public PolylineSink {
      public:
        void reserve(std::size_t points) override { path.reserve(points); }
        void append(std::span<const platform::Coordinate> points) override {
            path.insert(path.end(), points.begin(), points.end());
        }
        std::vector<platform::Coordinate> path;
    } collect;
    if (!decodePolyline(text, precision, collect)) return std::nullopt;
    return std::move(collect.path);
}

}  // namespace gms
