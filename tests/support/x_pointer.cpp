/*
 * Drives the pointer and keys of an X display with XTest events and reads its screen back as a
 * PNG. One connection, opened in the constructor and closed in the destructor, serves all the
 * calls. Each action ends with XSync, which waits until the server has processed it, and a short
 * pause that gives the program under test time to react.
 */
#include "support/x_pointer.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/picture_writer.hpp"

namespace ondrel::testing {

namespace {

void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

}  // namespace

XPointer::XPointer(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (display_ == nullptr) throw std::runtime_error("cannot open X display " + display);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (XTestQueryExtension(display_, &event_base, &error_base, &major, &minor) == 0) {
        // The destructor does not run when the constructor throws, so the connection is closed
        // here.
        XCloseDisplay(display_);
        throw std::runtime_error("X display " + display + " has no test extension");
    }
}

XPointer::~XPointer() { XCloseDisplay(display_); }

void XPointer::move_to(int x, int y) {
    // The last argument is a delay in milliseconds; CurrentTime is 0, so the event goes out at
    // once.
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XSync(display_, False);
    settle();
}

void XPointer::click(unsigned int button) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XSync(display_, False);
    // Keeps the button down for at least 30 ms before the release is sent.
    settle();
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    XSync(display_, False);
    settle();
}

void XPointer::key(const std::string& keysym_name) {
    const KeySym symbol = XStringToKeysym(keysym_name.c_str());
    if (symbol == NoSymbol) throw std::invalid_argument("no key symbol " + keysym_name);
    // Only the key itself is pressed, without Shift, so "A" and "a" press the same key.
    const KeyCode code = XKeysymToKeycode(display_, symbol);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
    settle();
}

std::string XPointer::screen_png(int x, int y, unsigned width, unsigned height) {
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) throw std::runtime_error("cannot read the screen");
    std::vector<std::uint16_t> samples;
    samples.reserve(std::size_t{width} * height * 3);
    for (unsigned row = 0; row < height; ++row) {
        for (unsigned col = 0; col < width; ++col) {
            const unsigned long pixel = XGetPixel(image, static_cast<int>(col), static_cast<int>(row));
            // Red, green and blue are taken from the pixel's low three bytes: 0x3366cc gives 0x33,
            // 0x66 and 0xcc.
            samples.push_back(static_cast<std::uint16_t>((pixel >> 16) & 0xff));
            samples.push_back(static_cast<std::uint16_t>((pixel >> 8) & 0xff));
            samples.push_back(static_cast<std::uint16_t>(pixel & 0xff));
        }
    }
    XDestroyImage(image);
    return png_bytes(width, height, 3, 8, samples);
}

}  // namespace ondrel::testing
