/*
 * Keeps the first time each start-up moment was reached in one static array of atomics, and prints
 * them as offsets from the first moment. Zero marks a slot not yet reached, for the writer and the
 * readers alike.
 */
#include "base/start_up_timeline.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace ondrel {

namespace {

// Relies on page_loaded being the last enumerator; a moment added after it would index past the
// array.
constexpr std::size_t kMoments = static_cast<std::size_t>(StartUpMoment::page_loaded) + 1;

// Matched to the enum by position. A missing name would still compile and leave a null pointer for
// the %s below.
constexpr std::array<const char*, kMoments> kNames = {
    "entered",     "display open", "page requested", "context built", "event loop", "first page file asked for",
    "page loaded",
};

std::array<std::atomic<std::int64_t>, kMoments>& moments() {
    static std::array<std::atomic<std::int64_t>, kMoments> stored{};
    return stored;
}

std::int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool note_start_up(StartUpMoment moment) {
    std::int64_t unset = 0;
    // Stores only while the slot is zero, so of two racing threads one wins and the other gets
    // false.
    return moments()[static_cast<std::size_t>(moment)].compare_exchange_strong(unset, now_us());
}

std::optional<std::int64_t> start_up_moment_us(StartUpMoment moment) {
    const std::int64_t v = moments()[static_cast<std::size_t>(moment)].load();
    if (v == 0) return std::nullopt;
    return v;
}

std::string start_up_timeline_text() {
    const auto entered = start_up_moment_us(StartUpMoment::entered);
    if (!entered) return "not started";
    char buf[160];
    // Whole microseconds: a long number with a fraction would read as a host name to the log's scrubber.
    std::snprintf(buf, sizeof buf, "entered at %lld us since the epoch", static_cast<long long>(*entered));
    std::string out = buf;
    const char* separator = "; ";
    for (std::size_t i = 1; i < kMoments; ++i) {
        const auto at = start_up_moment_us(static_cast<StartUpMoment>(i));
        // Moments can be missing in the middle, so the loop goes on to later ones.
        if (!at) continue;
        // Entered at 1000000 and display open at 1040100 differ by 40100 us, printed as "; display
        // open +40.1 ms".
        std::snprintf(buf, sizeof buf, "%s%s +%.1f ms", separator, kNames[i],
                      static_cast<double>(*at - *entered) / 1000.0);
        out += buf;
        separator = ", ";
    }
    return out;
}

}  // namespace ondrel
