#include "platform/net/redaction.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kMask = "REDACTED";
/// The shortest run of a key's characters that is masked: long enough that ordinary words and
/// numbers do not match, short enough that no third of a real key (39 characters) shows.
constexpr std::size_t kShortestRun = 12;

/// One character of a text as the mask reads it, and the bytes of the text it was written with.
struct Unit {
    char32_t value = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
};

/// A byte that is not part of valid UTF-8 reads as this plus the byte: past Unicode, so that it
/// only ever matches the same stray byte in a key.
constexpr char32_t kStrayByte = 0x110000;

// The text is read through a chain of decoders, each pulling units from the one below as it
// needs them: bytes, percent-escapes (twice), UTF-8, character references, then control
// characters dropped and case folded. Each keeps only the few units it looks ahead, so reading
// a text takes time and memory in proportion to its length and nothing more.

class Bytes {
  public:
    explicit Bytes(std::string_view text) : text_(text) {}
    bool next(Unit& out) {
        if (at_ >= text_.size()) return false;
        out = {static_cast<unsigned char>(text_[at_]), at_, at_ + 1};
        ++at_;
        return true;
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};

/// The next units of `Source`, up to N of them, pulled as they are looked at.
template <class Source, std::size_t N>
class Ahead {
    static_assert((N & (N - 1)) == 0, "a power of two, so that the ring wraps with a mask");

  public:
    explicit Ahead(Source source) : source_(std::move(source)) {}

    /// The unit `k` places ahead (k < N), or null past the end.
    const Unit* peek(std::size_t k) {
        while (count_ <= k) {
            if (!source_.next(ring_[(head_ + count_) & (N - 1)])) return nullptr;
            ++count_;
        }
        return &ring_[(head_ + k) & (N - 1)];
    }
    void drop(std::size_t k) {
        head_ = (head_ + k) & (N - 1);
        count_ -= k;
    }

  private:
    Source source_;
    std::array<Unit, N> ring_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

int hexValue(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

/// A decoder over `Source`: `Rule::read(ahead, out)` is handed the unit at the front in `out`,
/// may replace it with what it and the units after it spell, and answers how many it took.
template <class Source, class Rule>
class Decoded {
  public:
    explicit Decoded(Source source) : in_(std::move(source)) {}
    bool next(Unit& out) {
        const Unit* first = in_.peek(0);
        if (first == nullptr) return false;
        out = *first;
        in_.drop(Rule::read(in_, out));
        return true;
    }

  private:
    Ahead<Source, Rule::kAhead> in_;
};

/// "%XX" as the byte it escapes (either hex case), "+" as the space a query writes it for.
struct PercentEscapes {
    static constexpr std::size_t kAhead = 4;

    template <class Ahead>
    static std::size_t read(Ahead& in, Unit& out) {
        if (out.value == '+') out.value = ' ';
        if (out.value != '%') return 1;
        const Unit* high = in.peek(1);
        const Unit* low = high != nullptr ? in.peek(2) : nullptr;
        if (low == nullptr || hexValue(high->value) < 0 || hexValue(low->value) < 0) return 1;
        out.value = static_cast<char32_t>(hexValue(high->value) * 16 + hexValue(low->value));
        out.end = low->end;
        return 3;
    }
};

/// Bytes as the code points their UTF-8 spells; a byte that spells none stays a stray byte.
struct Utf8 {
    static constexpr std::size_t kAhead = 4;

    template <class Ahead>
    static std::size_t read(Ahead& in, Unit& out) {
        const char32_t b = out.value;
        const std::size_t length = b < 0x80                   ? 1
                                   : (b >= 0xC2 && b <= 0xDF) ? 2
                                   : (b >= 0xE0 && b <= 0xEF) ? 3
                                   : (b >= 0xF0 && b <= 0xF4) ? 4
                                                              : 0;
        if (length == 1) return 1;
        if (length > 1 && readSequence(in, length, out)) return length;
        out.value = kStrayByte + b;
        return 1;
    }

    template <class Ahead>
    static bool readSequence(Ahead& in, std::size_t length, Unit& out) {
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        char32_t value = out.value & (0x7Fu >> length);
        std::size_t end = out.end;
        for (std::size_t i = 1; i < length; ++i) {
            const Unit* next = in.peek(i);
            if (next == nullptr || (next->value & 0xC0) != 0x80) return false;
            value = (value << 6) | (next->value & 0x3F);
            end = next->end;
        }
        if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        out.value = value;
        out.end = end;
        return true;
    }
};

struct NamedCharacter {
    std::string_view name;
    char32_t value;
};

// The named references a key's characters can be written with: ASCII punctuation, and the
// letters of Latin-1, Latin Extended-A and Greek that HTML names.
constexpr NamedCharacter kNamedSymbols[] = {
    {"Tab", 0x09},     {"NewLine", 0x0A},
    {"excl", '!'},     {"quot", '"'},
    {"QUOT", '"'},     {"num", '#'},
    {"dollar", '$'},   {"percnt", '%'},
    {"amp", '&'},      {"AMP", '&'},
    {"apos", '\''},    {"lpar", '('},
    {"rpar", ')'},     {"ast", '*'},
    {"midast", '*'},   {"plus", '+'},
    {"comma", ','},    {"period", '.'},
    {"sol", '/'},      {"colon", ':'},
    {"semi", ';'},     {"lt", '<'},
    {"LT", '<'},       {"equals", '='},
    {"gt", '>'},       {"GT", '>'},
    {"quest", '?'},    {"commat", '@'},
    {"lsqb", '['},     {"lbrack", '['},
    {"bsol", '\\'},    {"rsqb", ']'},
    {"rbrack", ']'},   {"Hat", '^'},
    {"lowbar", '_'},   {"UnderBar", '_'},
    {"grave", '`'},    {"lcub", '{'},
    {"lbrace", '{'},   {"verbar", '|'},
    {"vert", '|'},     {"VerticalLine", '|'},
    {"rcub", '}'},     {"rbrace", '}'},
    {"nbsp", 0xA0},    {"DiacriticalGrave", '`'},
    {"szlig", 0xDF},   {"yuml", 0xFF},
    {"OElig", 0x152},  {"oelig", 0x153},
    {"Scaron", 0x160}, {"scaron", 0x161},
    {"Yuml", 0x178},   {"fnof", 0x192},
    {"sigmaf", 0x3C2}, {"thetasym", 0x3D1},
    {"upsih", 0x3D2},  {"piv", 0x3D6},
};
// Capital letters whose small letter lies 0x20 above, named as the capital's name in lower case
// ("Eacute", "eacute"; "AElig", "aelig"; "ETH", "eth").
constexpr NamedCharacter kNamedCapitals[] = {
    {"Agrave", 0xC0}, {"Aacute", 0xC1},   {"Acirc", 0xC2},    {"Atilde", 0xC3}, {"Auml", 0xC4},     {"Aring", 0xC5},
    {"AElig", 0xC6},  {"Ccedil", 0xC7},   {"Egrave", 0xC8},   {"Eacute", 0xC9}, {"Ecirc", 0xCA},    {"Euml", 0xCB},
    {"Igrave", 0xCC}, {"Iacute", 0xCD},   {"Icirc", 0xCE},    {"Iuml", 0xCF},   {"ETH", 0xD0},      {"Ntilde", 0xD1},
    {"Ograve", 0xD2}, {"Oacute", 0xD3},   {"Ocirc", 0xD4},    {"Otilde", 0xD5}, {"Ouml", 0xD6},     {"Oslash", 0xD8},
    {"Ugrave", 0xD9}, {"Uacute", 0xDA},   {"Ucirc", 0xDB},    {"Uuml", 0xDC},   {"Yacute", 0xDD},   {"THORN", 0xDE},
    {"Alpha", 0x391}, {"Beta", 0x392},    {"Gamma", 0x393},   {"Delta", 0x394}, {"Epsilon", 0x395}, {"Zeta", 0x396},
    {"Eta", 0x397},   {"Theta", 0x398},   {"Iota", 0x399},    {"Kappa", 0x39A}, {"Lambda", 0x39B},  {"Mu", 0x39C},
    {"Nu", 0x39D},    {"Xi", 0x39E},      {"Omicron", 0x39F}, {"Pi", 0x3A0},    {"Rho", 0x3A1},     {"Sigma", 0x3A3},
    {"Tau", 0x3A4},   {"Upsilon", 0x3A5}, {"Phi", 0x3A6},     {"Chi", 0x3A7},   {"Psi", 0x3A8},     {"Omega", 0x3A9},
};
constexpr std::size_t kLongestName = 16;  // "DiacriticalGrave"

/// Every named reference, sorted by name for lookup.
const std::vector<std::pair<std::string, char32_t>>& namedCharacters() {
    static const auto table = [] {
        std::vector<std::pair<std::string, char32_t>> all;
        for (const auto& named : kNamedSymbols) all.emplace_back(std::string(named.name), named.value);
        for (const auto& named : kNamedCapitals) {
            all.emplace_back(std::string(named.name), named.value);
            std::string small(named.name);
            for (char& c : small) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            all.emplace_back(std::move(small), named.value + 0x20);
        }
        std::sort(all.begin(), all.end());
        return all;
    }();
    return table;
}

/// The character a reference's body (between "&" and ";") names: "#65", "#x41", "lowbar".
std::optional<char32_t> referencedCharacter(std::string_view body) {
    if (body.size() >= 2 && body[0] == '#') {
        const bool hex = body[1] == 'x' || body[1] == 'X';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty()) return std::nullopt;
        char32_t value = 0;
        for (const char c : digits) {
            const int digit = hex ? hexValue(static_cast<unsigned char>(c)) : (c >= '0' && c <= '9' ? c - '0' : -1);
            if (digit < 0) return std::nullopt;
            value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
            if (value > 0x10FFFF) return std::nullopt;
        }
        return value;
    }
    const auto& table = namedCharacters();
    const auto it = std::lower_bound(table.begin(), table.end(), body,
                                     [](const auto& entry, std::string_view name) { return entry.first < name; });
    if (it == table.end() || it->first != body) return std::nullopt;
    return it->second;
}

/// "&#65;", "&#x41;" and named references ("&lowbar;", "&eacute;") as the character they name.
struct CharacterReferences {
    // "&", the body and ";": room for a decimal reference with a few leading zeros.
    static constexpr std::size_t kAhead = 32;
    static_assert(kAhead >= kLongestName + 2);

    template <class Ahead>
    static std::size_t read(Ahead& in, Unit& out) {
        if (out.value != '&') return 1;
        std::array<char, kAhead> body{};
        for (std::size_t k = 1; k < kAhead; ++k) {
            const Unit* unit = in.peek(k);
            if (unit == nullptr) return 1;
            if (unit->value == ';') {
                const auto value = referencedCharacter({body.data(), k - 1});
                if (!value) return 1;
                out.value = *value;
                out.end = unit->end;
                return k + 1;
            }
            const char32_t c = unit->value;
            const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '#';
            if (!allowed) return 1;
            body[k - 1] = static_cast<char>(c);
        }
        return 1;
    }
};

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

char32_t folded(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= kStrayByte) return c;
    // Through the capital and back, so that letters with one capital and two small forms (final
    // sigma, dotless i, long s) all read as one.
    const auto upper = utf8proc_toupper(static_cast<utf8proc_int32_t>(c));
    return static_cast<char32_t>(utf8proc_tolower(upper));
}

/// The characters as the mask compares them: control characters left out (a server may put a
/// NUL or a line break between any two), letters folded to one case.
template <class Source>
class Compared {
  public:
    explicit Compared(Source source) : source_(std::move(source)) {}
    bool next(Unit& out) {
        while (source_.next(out)) {
            if (isControl(out.value)) continue;
            out.value = folded(out.value);
            return true;
        }
        return false;
    }

  private:
    Source source_;
};

template <class Source>
auto characters(Source bytes) {
    using Code = Decoded<Source, Utf8>;
    using Referenced = Decoded<Code, CharacterReferences>;
    return Compared<Referenced>(Referenced(Code(std::move(bytes))));
}

/// Calls `sink` with each character of `text` read through `percentLayers` (0 to 2) layers of
/// percent-escapes.
template <class Sink>
void forEachCharacter(std::string_view text, int percentLayers, Sink&& sink) {
    const auto drain = [&](auto reader) {
        Unit unit;
        while (reader.next(unit)) sink(unit);
    };
    using Once = Decoded<Bytes, PercentEscapes>;
    using Twice = Decoded<Once, PercentEscapes>;
    switch (percentLayers) {
        case 0:
            drain(characters(Bytes(text)));
            break;
        case 1:
            drain(characters(Once(Bytes(text))));
            break;
        default:
            drain(characters(Twice(Once(Bytes(text)))));
            break;
    }
}

struct WindowHash {
    std::size_t operator()(std::u32string_view window) const {
        std::uint64_t h = 0xcbf29ce484222325u;
        for (const char32_t c : window) h = (h ^ c) * 0x100000001b3u;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }
};

/// The runs of the secrets' characters that a text must not show: every window of
/// kShortestRun characters of each secret's spellings, or the whole spelling when it is shorter.
class SecretRuns {
  public:
    explicit SecretRuns(std::span<const std::string> secrets) {
        for (const auto& secret : secrets) {
            std::u32string read;
            forEachCharacter(secret, 0, [&](const Unit& unit) { read.push_back(unit.value); });
            if (!read.empty()) spellings_.push_back(std::move(read));
        }
        // Views into spellings_, which no longer changes.
        for (const auto& spelling : spellings_) {
            const std::size_t length = std::min(kShortestRun, spelling.size());
            auto group =
                std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) { return g.length == length; });
            if (group == groups_.end()) group = groups_.insert(groups_.end(), Group{length, {}, {}});
            for (std::size_t at = 0; at + length <= spelling.size(); ++at) {
                const std::u32string_view window(spelling.data() + at, length);
                if (group->windows.insert(window).second) group->filter.set(WindowHash{}(window) % kFilterBits);
            }
        }
    }
    SecretRuns(const SecretRuns&) = delete;
    SecretRuns& operator=(const SecretRuns&) = delete;

    bool empty() const { return groups_.empty(); }

    /// Calls `found(length)` for each length of run that the last characters of `recent` form.
    template <class Found>
    void find(std::u32string_view recent, Found&& found) const {
        for (const auto& group : groups_) {
            if (recent.size() < group.length) continue;
            const auto window = recent.substr(recent.size() - group.length);
            if (group.filter.test(WindowHash{}(window) % kFilterBits) && group.windows.contains(window)) {
                found(group.length);
            }
        }
    }

  private:
    // A first, cheap test that rules out nearly every window of a text that holds no secret.
    static constexpr std::size_t kFilterBits = 1 << 14;

    struct Group {
        std::size_t length;
        std::unordered_set<std::u32string_view, WindowHash> windows;
        std::bitset<kFilterBits> filter;
    };

    std::vector<std::u32string> spellings_;
    std::vector<Group> groups_;
};

/// Bytes [begin, end) of a text.
struct Span {
    std::size_t begin;
    std::size_t end;
};

/// Finds, character by character, the spans of a text that the mask covers: each run of a
/// secret's characters, with what is passed over between them; runs that overlap share one span.
///
/// A run is found at its last character and reaches back at most kShortestRun characters, so a
/// character is settled, covered or not, once that many more have been read; until then it
/// waits in a short buffer. Runs of different lengths (a secret shorter than kShortestRun next
/// to a longer one) may so be found in any order.
class CoveredSpans {
  public:
    explicit CoveredSpans(const SecretRuns& runs) : runs_(runs) {}

    void push(const Unit& unit) {
        if (size_ == kBuffer) {
            // Keep what a run can still reach, and what waits, at the front.
            const std::size_t shift = size_ - kShortestRun;
            std::move(characters_.begin() + shift, characters_.end(), characters_.begin());
            std::move(values_.begin() + shift, values_.end(), values_.begin());
            size_ -= shift;
            settled_ -= shift;
        }
        characters_[size_] = {unit.begin, unit.end, false, false};
        values_[size_] = unit.value;
        ++size_;
        runs_.find({values_.data(), size_}, [&](std::size_t length) { cover(size_ - length, size_ - 1); });
        while (size_ - settled_ >= kShortestRun) settle(settled_++);
    }

    /// The spans in the order of the text; two may touch but never overlap.
    std::vector<Span> finish() && {
        while (settled_ < size_) settle(settled_++);
        return std::move(spans_);
    }

  private:
    static constexpr std::size_t kBuffer = 8 * kShortestRun;

    struct Character {
        std::size_t begin;
        std::size_t end;
        bool covered;
        bool joinedToNext;  ///< one run covers it and the next
    };

    void cover(std::size_t first, std::size_t last) {
        for (std::size_t i = first; i <= last; ++i) {
            characters_[i].covered = true;
            characters_[i].joinedToNext |= i < last;
        }
    }

    void settle(std::size_t i) {
        const auto& c = characters_[i];
        if (!c.covered) return;
        if (inSpan_) {
            spans_.back().end = c.end;
        } else {
            spans_.push_back({c.begin, c.end});
        }
        inSpan_ = c.joinedToNext;
    }

    const SecretRuns& runs_;
    std::array<Character, kBuffer> characters_{};
    std::array<char32_t, kBuffer> values_{};  // apart, so that a window is one view
    std::size_t size_ = 0;
    std::size_t settled_ = 0;
    std::vector<Span> spans_;
    bool inSpan_ = false;
};

std::vector<Span> coveredSpans(std::string_view text, int percentLayers, const SecretRuns& runs) {
    CoveredSpans spans(runs);
    forEachCharacter(text, percentLayers, [&](const Unit& unit) { spans.push(unit); });
    return std::move(spans).finish();
}

}  // namespace

std::string redactSecrets(std::string text, std::span<const std::string> secrets) {
    const SecretRuns runs(secrets);
    if (runs.empty()) return text;
    // The text as it stands, and where it may hold escapes also unescaped once and twice: read
    // only unescaped, a "%" just before an echo could take the echo's first characters into an
    // escape of its own ("%" then "ABkey..." reads "\xAB" then "key...").
    auto spans = coveredSpans(text, 0, runs);
    if (text.find_first_of("%+") != std::string::npos) {
        for (int layers = 1; layers <= 2; ++layers) {
            const auto more = coveredSpans(text, layers, runs);
            std::vector<Span> all;
            all.reserve(spans.size() + more.size());
            std::merge(spans.begin(), spans.end(), more.begin(), more.end(), std::back_inserter(all),
                       [](const Span& a, const Span& b) { return a.begin < b.begin; });
            spans = std::move(all);
        }
    }
    if (spans.empty()) return text;
    std::string out;
    std::size_t copied = 0;  // the text before this is in `out`
    for (auto span = spans.begin(); span != spans.end();) {
        // Spans of the readings that overlap are one echo: one mask. Spans that only touch are
        // two echoes side by side.
        std::size_t end = span->end;
        const std::size_t begin = span->begin;
        for (++span; span != spans.end() && span->begin < end; ++span) end = std::max(end, span->end);
        out.append(text, copied, begin - copied);
        out += kMask;
        copied = end;
    }
    out.append(text, copied);
    return out;
}

}  // namespace platform
