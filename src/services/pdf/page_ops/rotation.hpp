#pragma once
// A page's rotation, snapped to a multiple of 90 degrees.

#include <cstdint>

#include <qpdf/QPDFObjectHandle.hh>

namespace ondrel::pdf {

// r modulo 360, then to the nearest multiple of 90 (halfway values go up; 315 and above give 0).
std::int32_t snap_rotation(std::int32_t r);

// The page's effective rotation: its own "/Rotate", else the nearest Pages node's above it (the
// attribute is inheritable, so this is what a viewer shows). A value that is not an integer gives 0.
std::int32_t page_rotation(QPDFObjectHandle page);

// Writes "/Rotate" as an integer on the page's own dictionary.
void set_page_rotation(QPDFObjectHandle page, std::int32_t degrees);

}  // namespace ondrel::pdf
