#pragma once
// Moments of this start on the wall clock, written to the log once the first page has loaded: where a slow
// start spent its time (the loader, the display, the web process, the page).

#include <cstdint>
#include <optional>
#include <string>

namespace ondrel {

enum class StartUpMoment : std::uint8_t {
    entered,            // the start-up routine began
    display_open,       // the toolkit is up
    page_requested,     // the main view was told to load its page
    context_built,      // the application context is there
    loop_running,       // the event loop took over
    first_page_answer,  // the page's process asked for its first file
    page_loaded,        // the main view finished loading
};

// Records the first time `moment` is reached and answers true; later calls keep the first and answer false.
// Any thread.
bool note_start_up(StartUpMoment moment);

// Microseconds since the Unix epoch of a reached moment.
std::optional<std::int64_t> start_up_moment_us(StartUpMoment moment);

// "entered at 1765800000123456 us since the epoch; display open +40.1 ms, ..."
// with the moments reached so far, in the order of the enum.
std::string start_up_timeline_text();

}  // namespace ondrel
