#pragma once
// Types into a native window of the program under test (a GTK dialog that WebDriver cannot reach) through
// the X test extension, as a user's keyboard would.

#include <chrono>
#include <string>

namespace ondrel::testing {

// Waits for a mapped window titled `title` on `display`, focuses it, selects the focused field's text with
// Ctrl+A, types `text` over it and presses Return. Returns false when no such window appeared in time.
bool type_into_window(const std::string& display, const std::string& title, const std::string& text,
                      std::chrono::milliseconds timeout);

}  // namespace ondrel::testing
