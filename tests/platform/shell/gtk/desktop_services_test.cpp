#include "platform/shell/gtk/desktop_services.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>

#include "platform/shell/gtk/gtk_shell.hpp"
#include "support/x_clipboard.hpp"

namespace ondrel::gtk {
namespace {

using namespace std::chrono_literals;

TEST(GtkClipboard, TextRoundTrips) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (the tests run under xvfb-run)";
    ASSERT_TRUE(write_clipboard_text("Tax year 2025: 1 234,50 €"));
    const auto text = read_clipboard_text();
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text, "Tax year 2025: 1 234,50 €");
}

// Through the shell's own interface, as the clipboard service calls it: the text reaches another program
// that pastes it, and comes back when read.
TEST(GtkClipboard, TheWindowedShellWritesTextOtherProgramsPaste) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (the tests run under xvfb-run)";
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    GtkShell windowed(0, nullptr);
    Shell& shell = windowed;
    const std::string markdown =
        "# Tax document comparison report\n\n| 2023 | 2024 |\n|---|---|\n| Old Broker → New Broker | |\n";
    ASSERT_TRUE(shell.write_clipboard_text(markdown));

    // The owner answers the paste from its event loop, which runs here until the other program has its answer.
    auto pasted =
        std::async(std::launch::async, [name = std::string(display)] { return testing::x_clipboard_text(name, 10s); });
    while (pasted.wait_for(5ms) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
    const std::optional<std::string> text = pasted.get();
    ASSERT_TRUE(text.has_value()) << "no program could paste the text";
    EXPECT_EQ(*text, markdown);

    const auto read = shell.read_clipboard_text();
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, markdown);
}

}  // namespace
}  // namespace ondrel::gtk
