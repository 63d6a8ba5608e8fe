#pragma once
// The application icon, compiled into the program at the sizes a desktop asks for.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <span>

namespace ondrel::gtk {

struct EmbeddedIcon {
    int size;  // width and height in pixels
    const unsigned char* png;
    std::size_t length;
};

// Smallest first; generated from icons/ at build time.
std::span<const EmbeddedIcon> embedded_icons();

// Every size as a pixbuf, decoded once (main thread); the list and its pixbufs belong to the program.
GList* app_icon_list();

// The icon of the smallest size not below `size` (the largest if none is); owned by the program.
GdkPixbuf* app_icon(int size);

}  // namespace ondrel::gtk
