/*
 * Pastes the clipboard of an X display as a second client would. It opens its own connection, asks
 * the selection's owner to write the text onto a property of a window made for this, and polls for
 * the reply. The reply event only says that the owner has answered; take_property then fetches the
 * bytes.
 */
#include "support/x_clipboard.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <stdexcept>

namespace ondrel::testing {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// The converted text left on `window`'s `property`; nullopt for a transfer in parts, which text this size never needs.
std::optional<std::string> take_property(Display* d, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // The length counts 4-byte units, so one read takes up to 64 MiB. True deletes the property
    // once it has been read to its end.
    const int status = XGetWindowProperty(d, window, property, 0, 1L << 24, True, AnyPropertyType, &type, &format,
                                          &count, &remaining, &data);
    std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
    if (status != Success || data == nullptr || format != 8 || type == XInternAtom(d, "INCR", False))
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(data), count);
}

}  // namespace

std::optional<std::string> x_clipboard_text(const std::string& display_name, std::chrono::milliseconds timeout,
                                            Clock& clock) {
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(display_name.c_str()));
    if (!display) throw std::runtime_error("cannot open X display " + display_name);
    Display* d = display.get();
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom property = XInternAtom(d, "ONDREL_TEST_PASTE", False);
    // Without an owner nobody would answer, so this returns at once instead of waiting out the
    // timeout.
    if (XGetSelectionOwner(d, clipboard) == None) return std::nullopt;

    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(d, clipboard, utf8, property, window, CurrentTime);
    XFlush(d);
    const auto deadline = clock.now() + timeout;
    std::optional<std::string> text;
    for (bool answered = false; !answered && clock.now() < deadline;) {
        // XNextEvent blocks on an empty queue, so XPending guards it and the deadline stays in
        // force.
        while (!answered && XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type != SelectionNotify || event.xselection.requestor != window) continue;
            answered = true;
            // A property of None is the owner's refusal, which ends the wait with no text.
            if (event.xselection.property != None) text = take_property(d, window, property);
        }
        if (!answered) clock.sleep_for(std::chrono::milliseconds(20));
    }
    XDestroyWindow(d, window);
    return text;
}

}  // namespace ondrel::testing
