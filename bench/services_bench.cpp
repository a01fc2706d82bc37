// Decoding and converting the largest real directions reply (Chicago to Los Angeles, ~360 KB)
// against simdjson's parse alone of the same bytes, the floor that no decoder on it can beat;
// and masking the key in messages of growing length.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstddef>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/geo/polyline_codec.hpp"
#include "platform/net/redaction.hpp"
#include "services/google_route_response.hpp"

namespace {

const std::string& chicagoReply() {
    static const std::string text = [] {
        const std::string path =
            std::string(HALVORA_TESTDATA) + "/webservices/directions/gdocs-driving-chicago-los-angeles-waypoints.json";
        std::ifstream file(path, std::ios::binary);
        if (!file) throw std::runtime_error("cannot read " + path);
        std::ostringstream out;
        out << file.rdbuf();
        return out.str();
    }();
    return text;
}

void SimdjsonParseAlone(benchmark::State& state) {
    const auto& text = chicagoReply();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(SimdjsonParseAlone);

void DecodeReply(benchmark::State& state) {
    const auto& text = chicagoReply();
    for (auto _ : state) {
        auto reply = hvgm::fromJson<hvgm::GoogleRouteResponse>(text);
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(DecodeReply);

void DecodeAndConvertReply(benchmark::State& state) {
    const auto& text = chicagoReply();
    for (auto _ : state) {
        const auto reply = hvgm::fromJson<hvgm::GoogleRouteResponse>(text);
        auto route = reply.routes.front().toRoute();
        benchmark::DoNotOptimize(route);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(DecodeAndConvertReply);

// An application's heap is rarely fresh: it holds many live blocks of mixed sizes with holes
// between them where others were freed. Kept alive for the whole benchmark, so that every
// allocation of the decoding and the conversion lands in that heap, not in a clean one.
class FragmentedHeap {
  public:
    FragmentedHeap() {
        std::mt19937 random(13);
        std::uniform_int_distribution<std::size_t> size(16, 4096);
        std::vector<std::unique_ptr<std::byte[]>> all(200'000);
        for (auto& block : all) {
            const auto bytes = size(random);
            block = std::make_unique<std::byte[]>(bytes);
            block[bytes - 1] = std::byte{1};  // touched, as live data is
        }
        // Free every other block: holes of every size, none of them next to another.
        for (std::size_t i = 0; i < all.size(); i += 2) live_.push_back(std::move(all[i]));
    }

  private:
    std::vector<std::unique_ptr<std::byte[]>> live_;
};

void SimdjsonParseFragmentedHeap(benchmark::State& state) {
    const FragmentedHeap heap;
    SimdjsonParseAlone(state);
}
BENCHMARK(SimdjsonParseFragmentedHeap);

void DecodeAndConvertReplyFragmentedHeap(benchmark::State& state) {
    const FragmentedHeap heap;
    DecodeAndConvertReply(state);
}
BENCHMARK(DecodeAndConvertReplyFragmentedHeap);

// The conversion's own floor: the map SDK's decoding of every step's encoded path, once.
void DecodeStepPolylinesAlone(benchmark::State& state) {
    const auto reply = hvgm::fromJson<hvgm::GoogleRouteResponse>(chicagoReply());
    std::vector<std::string> points;
    for (const auto& leg : *reply.routes.front().legs) {
        for (const auto& step : *leg.steps) points.push_back(*step.polyline->points);
    }
    for (auto _ : state) {
        for (const auto& text : points) benchmark::DoNotOptimize(platform::decodePolyline(text));
    }
}
BENCHMARK(DecodeStepPolylinesAlone);

// What a long message is made of, for masking.
enum class MessageKind {
    /// Words, escapes, character references, control characters and runs of the key both too
    /// short to mask and long enough: every path of the reading and the search.
    mixed,
    /// The key over and over in its raw spelling: a match at every character.
    keyOnly,
    /// "&" and "%" alone: the longest look-ahead of the reading at every character.
    escapesOnly,
};

std::string longMessage(MessageKind kind, const std::string& key, std::size_t bytes) {
    std::vector<std::string> pieces;
    switch (kind) {
        case MessageKind::mixed:
            pieces = {"bad key ", key.substr(0, 11), " %41%2541&#65;&lowbar;\r\n", key.substr(3, 16), " x=%zz&amp;"};
            break;
        case MessageKind::keyOnly:
            pieces = {key};
            break;
        case MessageKind::escapesOnly:
            pieces = {"&&&&&&&&&&&&&&&&&&&&&&&&%%%%%%%"};
            break;
    }
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) text += pieces[i % pieces.size()];
    text.resize(bytes);
    return text;
}

// The time per byte must stay the same from 1 KiB to 4 MiB (Complexity: O(N)), whatever the
// message holds.
void RedactLongMessage(benchmark::State& state, MessageKind kind) {
    const std::vector<std::string> secrets = {"AIzaSyB-9k_Q3vLm7pZ2xR4tW8eY6uN0aBcDeFg"};
    const auto text = longMessage(kind, secrets.front(), static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(platform::redactSecrets(text, secrets));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(RedactLongMessage, mixed, MessageKind::mixed)
    ->RangeMultiplier(8)
    ->Range(1 << 10, 1 << 22)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(RedactLongMessage, keyOnly, MessageKind::keyOnly)
    ->RangeMultiplier(8)
    ->Range(1 << 10, 1 << 22)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(RedactLongMessage, escapesOnly, MessageKind::escapesOnly)
    ->RangeMultiplier(8)
    ->Range(1 << 10, 1 << 22)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
