#include "platform/geo/polyline_codec.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace platform {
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
        // The sum of the lanes' ends lands in the top lane.
        shape_.values += static_cast<std::size_t>(((ends >> 7) * kLanes) >> 56);
        // The run of continuing characters at the start of this word adds to the one that ended
        // the last; a run of seven makes a value of eight characters or more.
        const int leading = std::countr_zero(ends) / 8;
        shape_.tooLong |= run_ + leading >= kMostCharsPerValue;
        run_ = ends == 0 ? run_ + 8 : std::countl_zero(ends) / 8;
        if (run_ > kMostCharsPerValue) run_ = kMostCharsPerValue;  // no overflow on long garbage
    }
#ifdef __SSE2__
    // Sixty-four characters, in 128-bit vectors.
    void group(const unsigned char* bytes) {
        const __m128i firstChar = _mm_set1_epi8(static_cast<char>(kFirstChar));
        const __m128i aboveChunk = _mm_set1_epi8(static_cast<char>(0xc0));
        __m128i outside = _mm_setzero_si128();
        std::uint64_t continuing = 0;
        for (int k = 0; k < 4; ++k) {
            // 0..63 for a character of the format; any other wraps to 64 or more.
            const __m128i chunk =
                _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k)), firstChar);
            outside = _mm_or_si128(outside, _mm_and_si128(chunk, aboveChunk));
            // Each lane's continuation bit, moved to the top of the lane.
            continuing |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(chunk, 2))))
                          << (16 * k);
        }
        shape_.outside |= _mm_movemask_epi8(_mm_cmpeq_epi8(outside, _mm_setzero_si128())) != 0xffff;
        shape_.values += 64 - bitCount(continuing);
        // Seven continuing characters in a row, counting those that ended the last group.
        const std::uint64_t before = run_ > 0 ? ~std::uint64_t{0} << (64 - run_) : 0;
        std::uint64_t seven = continuing;
        for (int k = 1; k < kMostCharsPerValue; ++k) seven &= (continuing << k) | (before >> (64 - k));
        shape_.tooLong |= seven != 0;
        run_ = std::min(std::countl_zero(~continuing), kMostCharsPerValue);
    }
#endif
    const TextShape& shape() const { return shape_; }

  private:
    // The set bits of a mask (std::popcount is a library call where the target has no
    // instruction for it).
    static std::size_t bitCount(std::uint64_t x) {
        x -= (x >> 1) & 0x5555555555555555u;
        x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
        x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
        return static_cast<std::size_t>((x * kLanes) >> 56);
    }

    TextShape shape_;
    int run_ = 0;  // continuing characters at the end of what was scanned, at most seven
};

TextShape shapeOf(const unsigned char* bytes, std::size_t size) {
    ShapeScanner scanner;
    std::size_t i = 0;
#ifdef __SSE2__
    for (; i + 64 <= size; i += 64) scanner.group(bytes + i);
#endif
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

// Zig-zag: the sign is in the lowest bit.
std::int64_t unzigzag(std::uint64_t bits) {
    return static_cast<std::int64_t>(bits >> 1) ^ -static_cast<std::int64_t>(bits & 1);
}

// Where the reading of values stands between two blocks of characters.
struct ValueReader {
    std::uint64_t value = 0;  // the bits of the current value read so far (by character)
    unsigned shift = 0;       // where its next five go; at most 30, as no value is too long
    std::size_t start = 0;    // where the current value starts (by value)
    std::uint64_t wide = 0;   // beyond bit 31: a value that a seventh character made too wide
};

// Reads the values that end in bytes[begin, end) of a text whose shape is valid into `deltas`
// from `slot` on (a value that does not fit is only noted in `wide`, and the text refused);
// returns the slot after the last. May write up to 16 slots past it.
using ReadValues = std::size_t (*)(const unsigned char* bytes, std::size_t begin, std::size_t end, ValueReader& reader,
                                   std::int32_t* deltas, std::size_t slot);

// Character by character, without a branch on their content: every character writes the value
// read so far into the slot of the value it belongs to, and only a character that ends the
// value moves on to the next slot. How long each value is cannot be predicted, and a
// mispredicted branch per value cost more than all the rest of the decoding.
std::size_t readValuesByChar(const unsigned char* bytes, std::size_t begin, std::size_t end, ValueReader& reader,
                             std::int32_t* deltas, std::size_t slot) {
    std::uint64_t value = reader.value;
    unsigned shift = reader.shift;
    std::uint64_t wide = reader.wide;
    for (std::size_t i = begin; i < end; ++i) {
        const unsigned chunk = bytes[i] - kFirstChar;
        value |= static_cast<std::uint64_t>(chunk & 0x1f) << shift;
        wide |= value;
        deltas[slot] = static_cast<std::int32_t>(unzigzag(value));
        const unsigned continues = chunk >> 5;
        slot += continues ^ 1;
        const std::uint64_t keep = -std::uint64_t{continues};  // all ones while the value goes on
        value &= keep;
        shift = (shift + 5) & static_cast<unsigned>(keep);
    }
    reader.value = value;
    reader.shift = shift;
    reader.wide = wide & ~std::uint64_t{0xffffffff};
    return slot;
}

#if defined(__SSE2__)
#define HALVORA_POLYLINE_VECTORS 1

// Value by value, each read from its first character to its last: for the few places where
// reading in vectors meets a value it does not handle.
std::size_t readValuesOneByOne(const unsigned char* bytes, std::size_t begin, std::size_t end, ValueReader& reader,
                               std::int32_t* deltas, std::size_t slot) {
    for (std::size_t last = begin; last < end; ++last) {
        if (static_cast<unsigned char>(bytes[last] - kFirstChar) >= kContinuation) continue;
        std::uint64_t value = 0;
        for (std::size_t i = reader.start, shift = 0; i <= last; ++i, shift += 5) {
            value |= static_cast<std::uint64_t>((bytes[i] - kFirstChar) & 0x1f) << shift;
        }
        reader.wide |= value & ~std::uint64_t{0xffffffff};
        deltas[slot++] = static_cast<std::int32_t>(unzigzag(value));
        reader.start = last + 1;
    }
    return slot;
}

// Sixty-four characters at a time, in 128-bit vectors, which every x86-64 processor has. In
// real paths nearly every value is one or two characters long (consecutive points are close):
// for each character, the value it would end is computed in a 16-bit lane from it and the one
// before, all at once, and the lanes of the characters that do end a value are taken in order.
// Sixty-four characters holding a longer value are read one value at a time.
std::size_t readValuesInVectors(const unsigned char* bytes, std::size_t begin, std::size_t end, ValueReader& reader,
                                std::int32_t* deltas, std::size_t slot) {
    const __m128i firstChar = _mm_set1_epi8(static_cast<char>(kFirstChar));
    const __m128i lastEnding = _mm_set1_epi8(kContinuation - 1);
    const __m128i chunkBits = _mm_set1_epi8(0x1f);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i zero = _mm_setzero_si128();
    // The lanes of a group are taken after the next group's are computed: taken at once, each
    // would wait for its vector to reach the cache.
    alignas(16) std::int16_t values[2][64];
    int current = 0;
    std::uint64_t pendingEnds = 0;
    const auto takePending = [&] {
        const std::int16_t* pending = values[current ^ 1];
        for (; pendingEnds != 0; pendingEnds &= pendingEnds - 1) {
            deltas[slot++] = pending[std::countr_zero(pendingEnds)];
        }
    };
    for (std::size_t group = begin; group < end; group += 64) {
        if (end - group < 64) {
            takePending();
            slot = readValuesOneByOne(bytes, group, end, reader, deltas, slot);
            break;
        }
        __m128i chunks[4];
        __m128i continues[4];
        std::uint64_t continuing = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + group + 16 * k));
            const __m128i chunk = _mm_sub_epi8(chars, firstChar);  // 0..63: the shape is valid
            continues[k] = _mm_cmpgt_epi8(chunk, lastEnding);
            chunks[k] = _mm_and_si128(chunk, chunkBits);
            continuing |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(continues[k])))
                          << (16 * k);
        }
        // The character before the group, as a value's first character or not.
        const unsigned before = group > 0 ? static_cast<unsigned char>(bytes[group - 1] - kFirstChar) : 0u;
        const bool beforeContinues = before >= kContinuation;
        // A continuing character after another: a value of three characters or more, in this
        // group or ending in it.
        const bool twoBeforeContinue =
            beforeContinues && group > 1 && static_cast<unsigned char>(bytes[group - 2] - kFirstChar) >= kContinuation;
        if (twoBeforeContinue || (continuing & ((continuing << 1) | std::uint64_t{beforeContinues})) != 0) {
            takePending();
            slot = readValuesOneByOne(bytes, group, group + 64, reader, deltas, slot);
            continue;
        }
        __m128i previousChunks = _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(before & 0x1f) << 24), 12);
        __m128i previousContinues = _mm_slli_si128(_mm_cvtsi32_si128(beforeContinues ? 0xff << 24 : 0), 12);
        for (int k = 0; k < 4; ++k) {
            // Each lane's character before it: this vector moved up one lane, the top lane of
            // the vector before in its first.
            const __m128i priorChunk = _mm_or_si128(_mm_slli_si128(chunks[k], 1), _mm_srli_si128(previousChunks, 15));
            const __m128i priorContinues =
                _mm_or_si128(_mm_slli_si128(continues[k], 1), _mm_srli_si128(previousContinues, 15));
            previousChunks = chunks[k];
            previousContinues = continues[k];
            const __m128i halves[2][3] = {
                {_mm_unpacklo_epi8(chunks[k], zero), _mm_unpacklo_epi8(priorChunk, zero),
                 _mm_unpacklo_epi8(priorContinues, priorContinues)},
                {_mm_unpackhi_epi8(chunks[k], zero), _mm_unpackhi_epi8(priorChunk, zero),
                 _mm_unpackhi_epi8(priorContinues, priorContinues)},
            };
            for (int h = 0; h < 2; ++h) {
                const auto& [chunk, prior, twoChars] = halves[h];
                // A value of two characters has the first one's bits low, this one's above.
                const __m128i two = _mm_or_si128(_mm_slli_epi16(chunk, 5), prior);
                const __m128i bits = _mm_or_si128(_mm_and_si128(twoChars, two), _mm_andnot_si128(twoChars, chunk));
                const __m128i delta =
                    _mm_xor_si128(_mm_srli_epi16(bits, 1), _mm_sub_epi16(zero, _mm_and_si128(bits, one)));
                _mm_store_si128(reinterpret_cast<__m128i*>(values[current] + 16 * k + 8 * h), delta);
            }
        }
        takePending();
        pendingEnds = ~continuing;
        current ^= 1;
        reader.start = group + 64 - static_cast<std::size_t>(std::countl_zero(~continuing));
    }
    takePending();
    return slot;
}

#define HALVORA_WIDE_VECTORS __attribute__((target("avx512f,avx512bw,avx512vbmi,popcnt")))

// Half a group, in 16-bit lanes: the value each character would end, with the character before
// it when that one continues; the lanes of the characters that do end a value go to `deltas`.
// (The masked forms of the intrinsics are used throughout: the plain ones start from undefined
// vectors, which this compiler reports as possibly uninitialised.)
[[gnu::always_inline]] HALVORA_WIDE_VECTORS inline std::size_t takeHalfGroup(__m256i chunks, __m256i priors,
                                                                             __mmask32 twoChars, std::uint32_t ends,
                                                                             std::int32_t* deltas, std::size_t slot) {
    const __m512i chunk16 = _mm512_maskz_cvtepu8_epi16(~__mmask32{0}, chunks);
    const __m512i prior16 = _mm512_maskz_cvtepu8_epi16(~__mmask32{0}, priors);
    // A value of two characters has the first one's bits low, this one's above.
    const __m512i bits =
        _mm512_mask_blend_epi16(twoChars, chunk16, _mm512_or_si512(_mm512_slli_epi16(chunk16, 5), prior16));
    const __m512i delta =
        _mm512_xor_si512(_mm512_srli_epi16(bits, 1),
                         _mm512_sub_epi16(_mm512_setzero_si512(), _mm512_and_si512(bits, _mm512_set1_epi16(1))));
    const __m256i quarters[2] = {_mm512_maskz_extracti64x4_epi64(0xff, delta, 0),
                                 _mm512_maskz_extracti64x4_epi64(0xff, delta, 1)};
    for (int q = 0; q < 2; ++q) {
        const auto mask = static_cast<__mmask16>(ends >> (16 * q));
        const __m512i delta32 = _mm512_maskz_cvtepi16_epi32(~__mmask16{0}, quarters[q]);
        _mm512_storeu_si512(deltas + slot, _mm512_maskz_compress_epi32(mask, delta32));
        slot += static_cast<std::size_t>(_mm_popcnt_u32(mask));
    }
    return slot;
}

// As readValuesInVectors, where the processor has 512-bit vectors with byte lanes: the group is
// one vector, the character before each lane is one permutation away, and the lanes that end a
// value are compressed to the front of a vector by their mask instead of taken one by one.
HALVORA_WIDE_VECTORS std::size_t readValuesInWideVectors(const unsigned char* bytes, std::size_t begin, std::size_t end,
                                                         ValueReader& reader, std::int32_t* deltas, std::size_t slot) {
    const __m512i firstChar = _mm512_set1_epi8(static_cast<char>(kFirstChar));
    const __m512i continuationBit = _mm512_set1_epi8(kContinuation);
    const __m512i chunkBits = _mm512_set1_epi8(0x1f);
    alignas(64) std::uint8_t laneBefore[64];
    for (unsigned lane = 0; lane < 64; ++lane) laneBefore[lane] = static_cast<std::uint8_t>(lane == 0 ? 0 : lane - 1);
    const __m512i previousLane = _mm512_load_si512(laneBefore);
    for (std::size_t group = begin; group < end; group += 64) {
        if (end - group < 64) {
            slot = readValuesOneByOne(bytes, group, end, reader, deltas, slot);
            break;
        }
        const __m512i chunk = _mm512_sub_epi8(_mm512_loadu_si512(bytes + group), firstChar);
        const std::uint64_t continuing = _mm512_test_epi8_mask(chunk, continuationBit);
        // As in readValuesInVectors: a value of three characters or more goes one by one.
        const unsigned before = group > 0 ? static_cast<unsigned char>(bytes[group - 1] - kFirstChar) : 0u;
        const bool beforeContinues = before >= kContinuation;
        const bool twoBeforeContinue =
            beforeContinues && group > 1 && static_cast<unsigned char>(bytes[group - 2] - kFirstChar) >= kContinuation;
        const std::uint64_t priorContinues = (continuing << 1) | std::uint64_t{beforeContinues};
        if (twoBeforeContinue || (continuing & priorContinues) != 0) {
            slot = readValuesOneByOne(bytes, group, group + 64, reader, deltas, slot);
            continue;
        }
        const __m512i chunks = _mm512_and_si512(chunk, chunkBits);
        const __m512i priors = _mm512_mask_set1_epi8(_mm512_maskz_permutexvar_epi8(~__mmask64{0}, previousLane, chunks),
                                                     1, static_cast<char>(before & 0x1f));
        const std::uint64_t ends = ~continuing;
        slot = takeHalfGroup(_mm512_maskz_extracti64x4_epi64(0xff, chunks, 0),
                             _mm512_maskz_extracti64x4_epi64(0xff, priors, 0), static_cast<__mmask32>(priorContinues),
                             static_cast<std::uint32_t>(ends), deltas, slot);
        slot = takeHalfGroup(
            _mm512_maskz_extracti64x4_epi64(0xff, chunks, 1), _mm512_maskz_extracti64x4_epi64(0xff, priors, 1),
            static_cast<__mmask32>(priorContinues >> 32), static_cast<std::uint32_t>(ends >> 32), deltas, slot);
        reader.start = group + 64 - static_cast<std::size_t>(std::countl_zero(~continuing));
    }
    return slot;
}
#endif

ReadValues fastestReader() {
#ifdef HALVORA_POLYLINE_VECTORS
    static const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("popcnt");
    return wide ? readValuesInWideVectors : readValuesInVectors;
#else
    return readValuesByChar;
#endif
}

// Turns pairs of deltas into points, continuing from `sums` (the previous point, in units of
// the format). The division is what the format's published coordinates are made by, so it
// stays; the faster makers only do several at once.
using MakePoints = void (*)(const std::int32_t* deltas, std::size_t count, double scale, std::int64_t* sums,
                            Coordinate* out);

void makePointsOneByOne(const std::int32_t* deltas, std::size_t count, double scale, std::int64_t* sums,
                        Coordinate* out) {
    for (std::size_t k = 0; k < count; ++k) {
        sums[0] += deltas[2 * k];
        sums[1] += deltas[2 * k + 1];
        out[k] = {static_cast<double>(sums[0]) / scale, static_cast<double>(sums[1]) / scale};
    }
}

#ifdef HALVORA_POLYLINE_VECTORS
// A whole number below 2^51 in magnitude as a double, exactly: added to the bits of 2^52 + 2^51
// it is that double's mantissa, and the offset taken off again is exact.
constexpr std::int64_t kMagicBits = 0x4338000000000000;
constexpr double kMagic = 6755399441055744.0;  // 2^52 + 2^51
// The paths the makers in vectors take: fewer points than this cannot move a sum of 32-bit
// deltas beyond 2^51.
constexpr std::size_t kMostPointsInVectors = std::size_t{1} << 20;

// The two 32-bit lanes at the bottom of a vector, sign-extended to 64 bits.
[[gnu::always_inline]] inline __m128i widen(__m128i pair) { return _mm_unpacklo_epi32(pair, _mm_srai_epi32(pair, 31)); }

// Latitude and longitude as the two lanes of a vector.
void makePointsInVectors(const std::int32_t* deltas, std::size_t count, double scale, std::int64_t* sums,
                         Coordinate* out) {
    const __m128i magicBits = _mm_set1_epi64x(kMagicBits);
    const __m128d magic = _mm_set1_pd(kMagic);
    const __m128d divisor = _mm_set1_pd(scale);
    __m128i sum = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums));
    for (std::size_t k = 0; k < count; ++k) {
        sum = _mm_add_epi64(sum, widen(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(deltas + 2 * k))));
        const __m128d degrees = _mm_sub_pd(_mm_castsi128_pd(_mm_add_epi64(sum, magicBits)), magic);
        _mm_storeu_pd(&out[k].latitude, _mm_div_pd(degrees, divisor));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), sum);
}

// As makePointsInVectors, two points to one division where the processor has 256-bit vectors:
// the divider takes one in about the time of one of 128 bits.
__attribute__((target("avx"))) void makePointsInWideVectors(const std::int32_t* deltas, std::size_t count, double scale,
                                                            std::int64_t* sums, Coordinate* out) {
    const __m128i magicBits = _mm_set1_epi64x(kMagicBits);
    const __m128d magic = _mm_set1_pd(kMagic);
    const __m256d divisor = _mm256_set1_pd(scale);
    __m128i sum = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums));
    std::size_t k = 0;
    for (; k + 2 <= count; k += 2) {
        const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(deltas + 2 * k));
        sum = _mm_add_epi64(sum, widen(two));
        const __m128d first = _mm_sub_pd(_mm_castsi128_pd(_mm_add_epi64(sum, magicBits)), magic);
        sum = _mm_add_epi64(sum, widen(_mm_srli_si128(two, 8)));
        const __m128d second = _mm_sub_pd(_mm_castsi128_pd(_mm_add_epi64(sum, magicBits)), magic);
        _mm256_storeu_pd(&out[k].latitude, _mm256_div_pd(_mm256_set_m128d(second, first), divisor));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), sum);
    makePointsOneByOne(deltas + 2 * k, count - k, scale, sums, out + k);
}
#endif

MakePoints fastestPointMaker(std::size_t points) {
#ifdef HALVORA_POLYLINE_VECTORS
    if (points < kMostPointsInVectors) {
        static const bool wide = __builtin_cpu_supports("avx");
        return wide ? makePointsInWideVectors : makePointsInVectors;
    }
#endif
    (void)points;
    return makePointsOneByOne;
}

// The characters decoded in one go, with their values and points kept on the stack in between:
// small enough to stay in the first-level cache, large enough that the points are copied into
// the result in long runs.
constexpr std::size_t kBlockBytes = 1024;

}  // namespace

std::optional<std::string> encodePolyline(std::span<const Coordinate> coordinates, int precision) {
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

    ReadValues readValues = readValuesByChar;
    MakePoints makePoints = makePointsOneByOne;
    if (decoding == PolylineDecoding::fastest) {
        readValues = fastestReader();
        makePoints = fastestPointMaker(shape.values / 2);
    }
#ifdef HALVORA_POLYLINE_VECTORS
    if (decoding == PolylineDecoding::vectors) {
        readValues = readValuesInVectors;
        if (shape.values / 2 < kMostPointsInVectors) makePoints = makePointsInVectors;
    }
#endif
    ValueReader reader;
    std::int64_t sums[2] = {0, 0};              // the latitude and longitude of the last point
    std::int32_t deltas[kBlockBytes + 1 + 16];  // a compressed vector is stored whole
    Coordinate points[kBlockBytes / 2 + 1];
    std::size_t pending = 0;  // a latitude read at the end of the previous block
    const double scale = scaleFor(precision);
    for (std::size_t begin = 0; begin < size; begin += kBlockBytes) {
        const std::size_t end = std::min(size, begin + kBlockBytes);
        const std::size_t slot = readValues(bytes, begin, end, reader, deltas, pending);
        // A seventh character that carries bits beyond the 32 of the format.
        if (reader.wide != 0) return false;
        makePoints(deltas, slot / 2, scale, sums, points);
        sink.append({points, slot / 2});
        pending = slot % 2;
        if (pending) deltas[0] = deltas[slot - 1];
    }
    return true;
}

}  // namespace detail

bool decodePolyline(std::string_view text, int precision, PolylineSink& sink) {
    return detail::decodePolyline(text, precision, sink, detail::PolylineDecoding::fastest);
}

std::optional<std::vector<Coordinate>> decodePolyline(std::string_view text, int precision) {
    class Collect final : public PolylineSink {
      public:
        void reserve(std::size_t points) override { path.reserve(points); }
        void append(std::span<const Coordinate> points) override {
            path.insert(path.end(), points.begin(), points.end());
        }
        std::vector<Coordinate> path;
    } collect;
    if (!decodePolyline(text, precision, collect)) return std::nullopt;
    return std::move(collect.path);
}

}  // namespace platform
