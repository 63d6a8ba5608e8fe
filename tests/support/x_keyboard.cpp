/*
 * Finds a window by title in the window tree, gives it the keyboard focus and feeds it key presses
 * through the X server. XTest key events name no window and go to whichever one has the focus, so
 * the search, the raise and the focus come before the first key. Text goes out character by
 * character, each turned into a key code and, where needed, Shift. Fixed pauses pace the keys, as
 * nothing reports back that the dialog has handled one.
 */
#include "support/x_keyboard.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <memory>
#include <optional>
#include <thread>

namespace ondrel::testing {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

std::string window_title(Display* d, Window w) {
    XTextProperty property{};
    std::string title;
    if (XGetWMName(d, w, &property) != 0 && property.value != nullptr) {
        title.assign(reinterpret_cast<const char*>(property.value), property.nitems);
        XFree(property.value);
    }
    return title;
}

// Searches depth first and stops at the first viewable match. A child that does not match is
// searched in turn, so nested windows are found as well as top-level ones.
std::optional<Window> find_window(Display* d, Window root, const std::string& title) {
    Window parent = 0;
    Window root_return = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, root, &root_return, &parent, &children, &count) == 0) return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(d, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
            window_title(d, children[i]) == title) {
            found = children[i];
        } else {
            found = find_window(d, children[i], title);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Modifiers go down before the key and come up after it, in reverse order, so none stays held for
// the next press.
void press(Display* d, KeySym symbol, bool shift, bool control = false) {
    const KeyCode code = XKeysymToKeycode(d, symbol);
    const KeyCode shift_code = XKeysymToKeycode(d, XK_Shift_L);
    const KeyCode control_code = XKeysymToKeycode(d, XK_Control_L);
    if (control) XTestFakeKeyEvent(d, control_code, True, 0);
    if (shift) XTestFakeKeyEvent(d, shift_code, True, 0);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    if (shift) XTestFakeKeyEvent(d, shift_code, False, 0);
    if (control) XTestFakeKeyEvent(d, control_code, False, 0);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

void type_character(Display* d, char c) {
    // Printable ASCII characters are their own key symbols.
    const auto symbol = static_cast<KeySym>(static_cast<unsigned char>(c));
    const KeyCode code = XKeysymToKeycode(d, symbol);
    // The key's unshifted symbol decides: for 'A' the key gives 'a', which differs, so Shift is
    // held; for 'a' it matches and Shift stays up.
    const bool shift = XkbKeycodeToKeysym(d, code, 0, 0) != symbol;
    press(d, symbol, shift);
}

}  // namespace

bool type_into_window(const std::string& display, const std::string& title, const std::string& text,
                      std::chrono::milliseconds timeout) {
    const DisplayHandle d(XOpenDisplay(display.c_str()));
    if (!d) return false;
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (XTestQueryExtension(d.get(), &event_base, &error_base, &major, &minor) == 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<Window> window;
    while (!(window = find_window(d.get(), DefaultRootWindow(d.get()), title))) {
        // Checked after a search, so even a zero timeout looks once.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The dialog settles (its name field takes the focus) before the keys come.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    XRaiseWindow(d.get(), *window);
    XSetInputFocus(d.get(), *window, RevertToParent, CurrentTime);
    XSync(d.get(), False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    press(d.get(), XK_a, false, true);
    for (const char c : text) type_character(d.get(), c);
    press(d.get(), XK_Return, false);
    // True reports only that the keys were sent, not what the dialog made of them.
    return true;
}

}  // namespace ondrel::testing
