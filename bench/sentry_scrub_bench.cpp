// Scrubbing stays linear in the size of the text, also for inputs that make backtracking path rules
// quadratic: long runs of slashes or of user folders with no extension and no terminator.

#include <benchmark/benchmark.h>

#include <string>

#include "base/scrub/scrub_text.hpp"
#include "services/sentry/scrub_event.hpp"

namespace {

std::string repeated(const std::string& unit, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + unit.size());
    while (out.size() < bytes) out += unit;
    return out;
}

void scrub_text_of(benchmark::State& state, const std::string& unit, const std::string& tail) {
    const std::string text = repeated(unit, static_cast<std::size_t>(state.range(0))) + tail;
    for (auto _ : state) benchmark::DoNotOptimize(ondrel::scrub::scrub_string(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetComplexityN(state.range(0));
}

// Every "/" starts a file path that runs to the end of the line and has no extension.
void BM_ScrubSlashesWithoutExtension(benchmark::State& state) { scrub_text_of(state, "/a b", ""); }
// Every "/home/" starts a user path that ends in a quote, which is no terminator.
void BM_ScrubUserFoldersEndingInAQuote(benchmark::State& state) { scrub_text_of(state, "/home/x", "\""); }
// Drive letters and dots that never complete an extension.
void BM_ScrubDrivesAndLoneDots(benchmark::State& state) { scrub_text_of(state, "C:\\a.b ", ""); }
// Many URLs with queries, UUIDs and backend hosts.
void BM_ScrubManyUrls(benchmark::State& state) {
    scrub_text_of(state, "see https://abcdefghij0123456789.supabase.co/r/123e4567-e89b-12d3-a456-426614174000?x=1%20, ",
                  "");
}
// Almost-UUIDs and almost-hosts in plain text.
void BM_ScrubNearMatches(benchmark::State& state) {
    scrub_text_of(state, "123e4567-e89b-12d3-a456-42661417400 abcdefghij012345678.supabase.co ", "");
}

// A whole event of about the given size: extras of paths, breadcrumbs with URLs, one long message.
void BM_ScrubEvent(benchmark::State& state) {
    using ondrel::sentry::Json;
    const auto bytes = static_cast<std::size_t>(state.range(0));
    Json event = {{"message", repeated("/home/jane/Clients/", bytes / 4)}};
    Json extra = Json::object();
    Json crumbs = Json::array();
    for (std::size_t i = 0, size = 0; size < bytes / 4; ++i) {
        Json entry = {{"path", "C:\\Users\\jane\\Clients\\A\\w2.pdf"}, {"token", "t"}};
        size += entry.dump().size() + 12;
        extra["file_" + std::to_string(i)] = std::move(entry);
    }
    for (std::size_t i = 0, size = 0; size < bytes / 2; ++i) {
        Json crumb = {{"category", "fetch"}, {"data", {{"url", "https://h.example/a/" + std::to_string(i) + "?q=1"}}}};
        size += crumb.dump().size();
        crumbs.push_back(std::move(crumb));
    }
    event["extra"] = extra;
    event["breadcrumbs"] = {{"values", crumbs}};
    for (auto _ : state) benchmark::DoNotOptimize(ondrel::sentry::scrub_event(event));
    state.SetComplexityN(state.range(0));
}

constexpr int64_t kSmall = 64 << 10;
constexpr int64_t kLarge = 1 << 20;

}  // namespace

BENCHMARK(BM_ScrubSlashesWithoutExtension)->RangeMultiplier(4)->Range(kSmall, kLarge)->Complexity(benchmark::oN);
BENCHMARK(BM_ScrubUserFoldersEndingInAQuote)->RangeMultiplier(4)->Range(kSmall, kLarge)->Complexity(benchmark::oN);
BENCHMARK(BM_ScrubDrivesAndLoneDots)->RangeMultiplier(4)->Range(kSmall, kLarge)->Complexity(benchmark::oN);
BENCHMARK(BM_ScrubManyUrls)->RangeMultiplier(4)->Range(kSmall, kLarge)->Complexity(benchmark::oN);
BENCHMARK(BM_ScrubNearMatches)->RangeMultiplier(4)->Range(kSmall, kLarge)->Complexity(benchmark::oN);
BENCHMARK(BM_ScrubEvent)->RangeMultiplier(4)->Range(kSmall, kLarge)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
