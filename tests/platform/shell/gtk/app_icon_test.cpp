// The application icon compiled into the program.

#include "platform/shell/gtk/app_icon.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ondrel::gtk {
namespace {

TEST(AppIcon, EverySizeADesktopAsksForDecodesToASquareOfThatSize) {
    std::vector<int> sizes;
    for (GList* it = app_icon_list(); it != nullptr; it = it->next) {
        GdkPixbuf* icon = GDK_PIXBUF(it->data);
        EXPECT_EQ(gdk_pixbuf_get_width(icon), gdk_pixbuf_get_height(icon));
        EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
        sizes.push_back(gdk_pixbuf_get_width(icon));
    }
    // The comparison is of whole vectors, so order counts too: the list must run from the smallest
    // icon to the largest, with no size twice.
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256, 512}));
    EXPECT_EQ(embedded_icons().size(), sizes.size());
}

// Asked for 100, the answer is 128, the first size not below it. 4096 is above every size, so the
// largest, 512, is given.
TEST(AppIcon, ASizeIsAnsweredWithTheSmallestIconNotBelowIt) {
    EXPECT_EQ(gdk_pixbuf_get_width(app_icon(128)), 128);
    EXPECT_EQ(gdk_pixbuf_get_width(app_icon(100)), 128);
    EXPECT_EQ(gdk_pixbuf_get_width(app_icon(1)), 16);
    EXPECT_EQ(gdk_pixbuf_get_width(app_icon(4096)), 512);
}

TEST(AppIcon, TheMarkIsDrawnInTheThemesPrimaryColour) {
    // The corner of the rounded square is transparent; its middle edge is the primary colour #1f0f14.
    GdkPixbuf* icon = app_icon(256);
    // Rows may be padded at their end, so a row is reached by the stride and not by width times
    // four.
    const int stride = gdk_pixbuf_get_rowstride(icon);
    const guchar* px = gdk_pixbuf_read_pixels(icon);
    const guchar* corner = px;
    EXPECT_EQ(corner[3], 0);
    // Row 128, column 20, at four bytes a pixel: halfway down, near the left side.
    const guchar* edge = px + 128 * stride + 20 * 4;
    EXPECT_EQ((std::vector<int>{edge[0], edge[1], edge[2], edge[3]}), (std::vector<int>{0x1f, 0x0f, 0x14, 255}));
}

}  // namespace
}  // namespace ondrel::gtk
