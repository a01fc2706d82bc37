// Peak heap and time of decoding and converting the costliest web-service replies: the largest
// lists the decoder accepts, of the smallest items the format allows, next to typical replies,
// and the same lists past their bounds, which the decoder must refuse before they cost anything.
// Counted by replacing the global allocation functions in this executable.
//
// Bodies fill 2 MiB, the largest a client decodes (GMWebServiceClient::kMaxReplyBytes), where
// the shape allows. Every accepted reply must stay well under 256 MB and 2 s on one core. The
// parser's buffers, which each thread keeps from reply to reply, are counted only in
// "fresh_thread_peak_MB".

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include "services/google_decoding_error.hpp"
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

constexpr const char* kStep =
    R"({"distance": {"text": "0.2 km", "value": 180}, "duration": {"text": "1 min", "value": 42}, )"
    R"("end_location": {"lat": 41.8781, "lng": -87.6298}, "html_instructions": "Head <b>north</b>", )"
    R"("polyline": {"points": "_p~iF~ps|U_ulLnnqC_mqNvxq`@"}, "start_location": {"lat": 41.87, "lng": -87.62}, )"
    R"("travel_mode": "DRIVING"})";

// `count` copies of `item`, comma-separated.
std::string repeated(std::string_view item, std::size_t count) {
    std::string out;
    out.reserve(count * (item.size() + 1));
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ',';
        out += item;
    }
    return out;
}

// A list of `item` repeated until the body reaches `bytes`, between `head` and `tail`.
std::string filled(std::string_view head, std::string_view item, std::string_view tail, std::size_t bytes) {
    const std::size_t room = bytes > head.size() + tail.size() ? bytes - head.size() - tail.size() : 0;
    return std::string(head) + repeated(item, std::max<std::size_t>(1, (room + 1) / (item.size() + 1))) +
           std::string(tail);
}

// The matrix the service's limits allow at most, 25 origins by 4 destinations, each element's
// distance text `textBytes` long.
std::string fullMatrix(std::size_t textBytes) {
    const std::string element = R"({"distance": {"text": ")" + std::string(textBytes, 'k') +
                                R"(", "value": 1234}, "duration": {"text": "15 mins", "value": 900}, "status": "OK"})";
    const std::string row = R"({"elements": [)" + repeated(element, 4) + "]}";
    return R"({"status": "OK", "rows": [)" + repeated(row, 25) + "]}";
}

// One route of 26 legs (the most a route may have) sharing `bytes` of typical steps.
std::string typicalRoute(std::size_t bytes) {
    const std::size_t stepsPerLeg = std::max<std::size_t>(1, bytes / 26 / (std::string_view(kStep).size() + 1));
    const std::string leg = R"({"distance": {"value": 1}, "steps": [)" + repeated(kStep, stepsPerLeg) + "]}";
    return R"({"status": "OK", "routes": [{"summary": "s", "legs": [)" + repeated(leg, 26) + "]}]}";
}

constexpr const char* kTransitStepHead =
    R"({"transit_details": {"arrival_stop": {"location": {}, "name": ""}, "departure_stop": {"location": {}, )"
    R"("name": ""}, "arrival_time": {"text": "", "time_zone": "", "value": 0}, "departure_time": {"text": "", )"
    R"("time_zone": "", "value": 0}, "line": {"vehicle": {"name": "", "type": ""}, "agencies": [)";
constexpr const char* kTransitStepTail = "]}}}";

struct Shape {
    const char* name;
    bool route;  // a directions reply, else a distance-matrix reply
    std::string (*make)(std::size_t bytes);
};

// The replies that cost most per byte: the largest lists the decoder accepts, of the smallest
// items the format allows ("{}"), and the same lists past their bounds, which must be refused
// before they cost anything.
// clang-format off
const Shape kShapes[] = {
    {"matrix_25x4_typical", false, [](std::size_t) { return fullMatrix(6); }},
    {"matrix_25x4_long_texts", false, [](std::size_t b) { return fullMatrix(b / 100); }},
    {"matrix_one_row_of_empty_elements", false, [](std::size_t b) {
         return filled(R"({"status": "OK", "rows": [{"elements": [)", "{}", "]}]}", b); }},
    {"matrix_empty_rows", false, [](std::size_t b) { return filled(R"({"status": "OK", "rows": [)", "{}", "]}", b); }},
    {"matrix_empty_addresses", false, [](std::size_t b) {
         return filled(R"({"status": "OK", "rows": [], "origin_addresses": [)", R"("")", "]}", b); }},
    {"route_26_legs_of_typical_steps", true, typicalRoute},
    {"route_most_empty_steps", true, [](std::size_t) {
         return R"({"status": "OK", "routes": [{"legs": [{"steps": [)" +
                repeated("{}", hvgm::GoogleRouteResponse::maxSteps) + "]}]}]}"; }},
    {"route_most_empty_steps_then_empty_agencies", true, [](std::size_t b) {
         const std::string head = R"({"status": "OK", "routes": [{"legs": [{"steps": [)" +
                                  repeated("{}", hvgm::GoogleRouteResponse::maxSteps - 1) + "," + kTransitStepHead;
         return filled(head, "{}", std::string(kTransitStepTail) + "]}]}]}", b); }},
    {"route_empty_agencies", true, [](std::size_t b) {
         return filled(std::string(R"({"status": "OK", "routes": [{"legs": [{"steps": [)") + kTransitStepHead, "{}",
                       std::string(kTransitStepTail) + "]}]}]}", b); }},
    {"route_empty_warnings", true, [](std::size_t b) {
         return filled(R"({"status": "OK", "routes": [{"warnings": [)", R"("")", "]}]}", b); }},
    {"route_one_leg_of_empty_steps", true, [](std::size_t b) {
         return filled(R"({"status": "OK", "routes": [{"legs": [{"steps": [)", "{}", "]}]}]}", b); }},
    {"route_empty_legs", true, [](std::size_t b) {
         return filled(R"({"status": "OK", "routes": [{"legs": [)", "{}", "]}]}", b); }},
    {"route_empty_routes", true, [](std::size_t b) { return filled(R"({"status": "OK", "routes": [)", "{}", "]}", b); }},
};
// clang-format on

// Decodes and converts as the client does; false when the decoder refuses the reply, which
// is what bounds it.
bool decodeAndConvert(const Shape& shape, const std::string& json) {
    try {
        if (shape.route) {
            const auto reply = hvgm::fromJson<hvgm::GoogleRouteResponse>(json);
            if (!reply.routes.empty()) {
                auto route = reply.routes.front().toRoute();
                benchmark::DoNotOptimize(route);
            }
        } else {
            const auto reply = hvgm::fromJson<hvgm::GoogleDistanceMatrix>(json);
            auto matrix = reply.asDistanceMatrixResult();
            benchmark::DoNotOptimize(matrix);
        }
    } catch (const hvgm::GoogleDecodingError&) {
        return false;
    }
    return true;
}

// Arguments: which shape, and the body size in MiB that the shape fills (some are as large as
// the decoder's bounds allow, whatever the size). "peak_MB" is the highest heap in use during
// the decode and conversion, above what was in use before; "peak_over_body" the same over the
// body's bytes.
void ReplyPeak(benchmark::State& state) {
    const Shape& shape = kShapes[state.range(0)];
    state.SetLabel(shape.name);
    const std::string json = shape.make(static_cast<std::size_t>(state.range(1)) << 20);
    // On a thread of its own first, as a client's first reply on a thread, whose parser grows
    // to the body: "fresh_thread_peak_MB" counts those buffers too. They stay with this thread
    // from then on, so that the measured runs count only what decoding and converting makes.
    std::size_t before = inUse.load();
    peak.store(before);
    std::thread([&] { decodeAndConvert(shape, json); }).join();
    state.counters["fresh_thread_peak_MB"] = static_cast<double>(peak.load() - before) / 1e6;
    decodeAndConvert(shape, json);
    double worst = 0;
    bool accepted = true;
    for (auto _ : state) {
        before = inUse.load();
        peak.store(before);
        accepted = decodeAndConvert(shape, json);
        worst = std::max(worst, static_cast<double>(peak.load() - before));
    }
    state.counters["accepted"] = accepted ? 1 : 0;
    state.counters["peak_MB"] = worst / 1e6;
    state.counters["peak_over_body"] = worst / static_cast<double>(json.size());
    state.counters["body_MiB"] = static_cast<double>(json.size()) / (1 << 20);
}
BENCHMARK(ReplyPeak)
    ->ArgNames({"shape", "MiB"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kShapes) - 1, 1), {2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
