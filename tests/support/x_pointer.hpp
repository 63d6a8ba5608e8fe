#pragma once
// A real pointer on a private X display, through the X test extension: events that go through the
// window system and the toolkit as a user's mouse would, unlike WebDriver's synthetic ones, which the
// page sees but the toolkit's menus never do.

#include <string>

struct _XDisplay;  // Xlib's Display

namespace ondrel::testing {

class XPointer {
public:
    explicit XPointer(const std::string& display);  // throws without the display or its test extension
    ~XPointer();
    XPointer(const XPointer&) = delete;
    XPointer& operator=(const XPointer&) = delete;

    // Moves the pointer to a point of the screen.
    void move_to(int x, int y);
    // Presses and releases a button where the pointer is (1 left, 3 right).
    void click(unsigned int button);
    // Presses and releases a key by its X key symbol name, such as "Escape".
    void key(const std::string& keysym_name);
    // A PNG of a part of the screen as the window system shows it, native menus included.
    std::string screen_png(int x, int y, unsigned width, unsigned height);

private:
    ::_XDisplay* display_ = nullptr;
};

}  // namespace ondrel::testing
