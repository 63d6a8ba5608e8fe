#include "platform/shell/gtk/desktop_services.hpp"

#include <gtest/gtest.h>

namespace ondrel::gtk {
namespace {

TEST(GtkClipboard, TextRoundTrips) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (the tests run under xvfb-run)";
    ASSERT_TRUE(write_clipboard_text("Tax year 2025: 1 234,50 €"));
    const auto text = read_clipboard_text();
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text, "Tax year 2025: 1 234,50 €");
}

}  // namespace
}  // namespace ondrel::gtk
