// Decoding and converting the largest real directions reply (Chicago to Los Angeles, ~360 KB)
// against simdjson's parse alone of the same bytes, the floor that no decoder on it can beat.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/mapsdk/polyline_codec.hpp"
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

// The conversion's own floor: the map SDK's decoding of every step's encoded path, once.
void DecodeStepPolylinesAlone(benchmark::State& state) {
    const auto reply = hvgm::fromJson<hvgm::GoogleRouteResponse>(chicagoReply());
    std::vector<std::string> points;
    for (const auto& leg : *reply.routes.front().legs) {
        for (const auto& step : *leg.steps) points.push_back(*step.polyline->points);
    }
    for (auto _ : state) {
        for (const auto& text : points) benchmark::DoNotOptimize(gms::decodePolyline(text));
    }
}
BENCHMARK(DecodeStepPolylinesAlone);

}  // namespace

BENCHMARK_MAIN();
