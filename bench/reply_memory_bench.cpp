// Peak heap of decoding and converting a large web-service reply, as a multiple of the reply's
// size: the body cap bounds what the transport holds, and this shows what the decoded form
// costs on top. Counted by replacing the global allocation functions in this executable.
//
// "peak_over_body" is the highest heap in use during the decode and conversion (above what was
// in use before) over the body's bytes. Run at 2 MiB, the largest body a client decodes
// (GMWebServiceClient::kMaxReplyBytes): the dense route reply's peak times 2 MiB must stay
// under 1 GiB.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include "services/google_distance_matrix.hpp"
#include "services/google_route_response.hpp"

namespace {

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};

void* counted(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    const std::size_t now = inUse.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return p;
}

void uncounted(void* p) {
    if (!p) return;
    inUse.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { uncounted(p); }

namespace {

constexpr const char* kElement =
    R"({"distance": {"text": "1.2 km", "value": 1234}, "duration": {"text": "15 mins", "value": 900}, )"
    R"("status": "OK"})";
constexpr const char* kStep =
    R"({"distance": {"text": "0.2 km", "value": 180}, "duration": {"text": "1 min", "value": 42}, )"
    R"("end_location": {"lat": 41.8781, "lng": -87.6298}, "html_instructions": "Head <b>north</b>", )"
    R"("polyline": {"points": "_p~iF~ps|U_ulLnnqC_mqNvxq`@"}, "start_location": {"lat": 41.87, "lng": -87.62}, )"
    R"("travel_mode": "DRIVING"})";

// Arguments: body size in MiB, and whether the list items are the smallest the format allows
// ("{}"), the worst ratio of decoded size to bytes, or typical ones.
std::string matrixReply(std::size_t bytes, bool dense) {
    std::string json = R"({"destination_addresses": [], "origin_addresses": [], "status": "OK", "rows": [)";
    bool firstRow = true;
    while (json.size() < bytes) {
        json += firstRow ? R"({"elements": [)" : R"(, {"elements": [)";
        firstRow = false;
        for (int i = 0; i < 100; ++i) json += std::string(i ? "," : "") + (dense ? "{}" : kElement);
        json += "]}";
    }
    return json + "]}";
}

std::string routeReply(std::size_t bytes, bool dense) {
    std::string json = R"({"status": "OK", "routes": [{"summary": "s", "legs": [)";
    bool firstLeg = true;
    while (json.size() < bytes) {
        json += firstLeg ? R"({"distance": {"value": 1}, "steps": [)" : R"(, {"distance": {"value": 1}, "steps": [)";
        firstLeg = false;
        for (int i = 0; i < 20; ++i) json += std::string(i ? "," : "") + (dense ? "{}" : kStep);
        json += "]}";
    }
    return json + "]}]}";
}

template <class Reply, class Convert>
void measure(benchmark::State& state, const std::string& json, Convert convert) {
    double worst = 0;
    for (auto _ : state) {
        const std::size_t before = inUse.load();
        peak.store(before);
        {
            const auto reply = hvgm::fromJson<Reply>(json);
            auto converted = convert(reply);
            benchmark::DoNotOptimize(converted);
        }
        worst = std::max(worst, static_cast<double>(peak.load() - before) / static_cast<double>(json.size()));
    }
    state.counters["peak_over_body"] = worst;
    state.counters["body_MiB"] = static_cast<double>(json.size()) / (1 << 20);
}

void MatrixReplyPeak(benchmark::State& state) {
    const std::string json = matrixReply(static_cast<std::size_t>(state.range(0)) << 20, state.range(1) != 0);
    measure<hvgm::GoogleDistanceMatrix>(state, json, [](const auto& r) { return r.asDistanceMatrixResult(); });
}
BENCHMARK(MatrixReplyPeak)
    ->ArgNames({"MiB", "dense"})
    ->ArgsProduct({{2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void RouteReplyPeak(benchmark::State& state) {
    const std::string json = routeReply(static_cast<std::size_t>(state.range(0)) << 20, state.range(1) != 0);
    measure<hvgm::GoogleRouteResponse>(state, json, [](const auto& r) { return r.routes.front().toRoute(); });
}
BENCHMARK(RouteReplyPeak)
    ->ArgNames({"MiB", "dense"})
    ->ArgsProduct({{2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
