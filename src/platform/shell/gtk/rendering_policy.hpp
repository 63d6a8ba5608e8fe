#pragma once
// How the page's process paints: with the GPU where the desktop has one, on the CPU where it has none.

#include <webkit2/webkit2.h>

namespace ondrel::gtk {

// Sets the view's hardware-acceleration policy for this desktop.
void apply_rendering_policy(WebKitSettings* settings);

}  // namespace ondrel::gtk
