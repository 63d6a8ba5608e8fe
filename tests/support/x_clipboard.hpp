#pragma once
// The CLIPBOARD selection of an X display, read as text the way another program pastes it: a conversion to
// UTF8_STRING that the owner answers. A silent owner ends the wait at the timeout instead of holding the test.

#include <chrono>
#include <optional>
#include <string>

#include "platform/runtime/clock.hpp"

namespace ondrel::testing {

// The clipboard's text; nullopt when nobody owns the clipboard, the owner refuses text, or gives no answer in
// `timeout`. Throws when the display cannot be opened.
std::optional<std::string> x_clipboard_text(const std::string& display_name, std::chrono::milliseconds timeout,
                                            Clock& clock = SystemClock::instance());

}  // namespace ondrel::testing
