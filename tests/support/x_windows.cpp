/*
 * Answers questions about the windows on an X display and acts on them, over one connection held
 * for the object's life. Lookups go through the root's direct children and compare titles or
 * process ids; the window ids they return can then be passed to the calls that test, unmap or
 * picture a window. Other programs own those windows, so one can vanish between two requests.
 * Lookups and picture reads therefore run under IgnoredXErrors and treat a failed request as no
 * result.
 */
#include "support/x_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <stdexcept>

#include "support/picture_writer.hpp"

namespace ondrel::testing {

namespace {

// Copies the list so that Xlib's own can be freed here. A failed query, as for a window that is
// gone, gives an empty list. The order is the stacking order, bottom first.
std::vector<Window> children_of(Display* d, Window w) {
    Window root = 0, parent = 0;
    Window* kids = nullptr;
    unsigned int n = 0;
    std::vector<Window> out;
    if (XQueryTree(d, w, &root, &parent, &kids, &n) != 0 && kids != nullptr) {
        out.assign(kids, kids + n);
        XFree(kids);
    }
    return out;
}

std::string title_of(Display* d, Window w) {
    char* name = nullptr;
    std::string out;
    if (XFetchName(d, w, &name) != 0 && name != nullptr) {
        out = name;
        XFree(name);
    }
    return out;
}

// A window that goes between the lookup and the read (the program's old window at a restart) is an X error
// to pass over, not the test's end: Xlib's own handler would exit the process.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Swaps in the silent handler for its scope. The handler is global to the process and errors
// arrive later than the requests that caused them, so the destructor calls XSync to collect them
// before it restores the old handler. Scopes nest: request_close holds one while find_window opens
// and closes another, which puts back the silent handler, not the default.
class IgnoredXErrors {
public:
    explicit IgnoredXErrors(Display* d) : display_(d), previous_(XSetErrorHandler(ignore_x_error)) {}
    ~IgnoredXErrors() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    IgnoredXErrors(const IgnoredXErrors&) = delete;
    IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
};

}  // namespace

XDisplay::XDisplay(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
    if (display_ == nullptr) throw std::runtime_error("cannot open X display " + name);
}

XDisplay::~XDisplay() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

unsigned long XDisplay::find_window(const std::string& title) {
    const IgnoredXErrors ignored(display_);
    // No window manager on the test display: top-level windows are children of the root.
    for (const Window w : children_of(display_, DefaultRootWindow(display_))) {
        // With several windows of that title, the lowest in the stacking order is returned.
        if (title_of(display_, w) == title) return w;
    }
    return 0;
}

std::vector<std::pair<long, long>> XDisplay::window_icon_sizes(const std::string& title) {
    const IgnoredXErrors ignored(display_);
    std::vector<std::pair<long, long>> sizes;
    const Window w = find_window(title);
    if (w == 0) return sizes;
    const Atom icon = XInternAtom(display_, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A window without the property still gives Success, with null data, hence the second test.
    if (XGetWindowProperty(display_, w, icon, 0, 1L << 24, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
            Success ||
        data == nullptr) {
        return sizes;
    }
    // 32-bit items arrive as longs: width, height, then width*height pixels, for each image.
    const auto* items = reinterpret_cast<const long*>(data);
    // Each step skips the two header items and the pixels: for a 16×16 and a 32×32 image, i goes
    // 0, 258, 1284, and 1284 is the count, so the loop ends. The bound makes sure both header
    // items are there before they are read.
    for (unsigned long i = 0; i + 2 <= count;) {
        const long width = items[i], height = items[i + 1];
        sizes.emplace_back(width, height);
        i += 2 + static_cast<unsigned long>(width * height);
    }
    XFree(data);
    return sizes;
}

std::pair<std::string, std::string> XDisplay::window_class(const std::string& title) {
    XClassHint hint{};
    const Window w = find_window(title);
    if (w == 0 || XGetClassHint(display_, w, &hint) == 0) return {};
    // Xlib allocates the two strings separately, so each is copied here and then freed on its own.
    std::pair<std::string, std::string> out{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return out;
}

int XDisplay::popups_on_screen() {
    XSync(display_, False);
    int count = 0;
    for (const Window w : children_of(display_, DefaultRootWindow(display_))) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display_, w, &a) == 0) continue;
        // Override-redirect marks windows that a window manager leaves alone, as menus are. Both
        // sides must exceed 4 pixels: 5×5 counts, 4×200 does not.
        if (a.map_state == IsViewable && a.override_redirect && a.width > 4 && a.height > 4) ++count;
    }
    return count;
}

// True says only that the message was sent. The program decides whether to close, so a caller has
// to wait for the window to go.
bool XDisplay::request_close(const std::string& title) {
    const IgnoredXErrors ignored(display_);
    const Window w = find_window(title);
    if (w == 0) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, w, False, NoEventMask, &event);
    XFlush(display_);
    return true;
}

bool XDisplay::has_window(const std::string& title) { return find_window(title) != 0; }

unsigned long XDisplay::window_of_process(int pid, const std::string& title) {
    const IgnoredXErrors ignored(display_);
    const Atom wm_pid = XInternAtom(display_, "_NET_WM_PID", False);
    for (const Window w : children_of(display_, DefaultRootWindow(display_))) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display_, w, &a) == 0 || a.override_redirect) continue;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, w, wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
                Success ||
            data == nullptr) {
            continue;
        }
        // Xlib hands over 32-bit items as longs, so the value is read as a long. -1 stands for no
        // usable process id and matches no process.
        const long owner = count == 1 ? *reinterpret_cast<const long*>(data) : -1;
        XFree(data);
        // GTK keeps a hidden leader window of the same process, titled with the program's name.
        if (owner == pid && title_of(display_, w) == title) return w;
    }
    return 0;
}

bool XDisplay::is_viewable(unsigned long window) {
    const IgnoredXErrors ignored(display_);
    XSync(display_, False);
    XWindowAttributes a{};
    // A window that is gone makes the request fail and counts as not viewable. IsViewable also
    // needs each ancestor to be mapped.
    return XGetWindowAttributes(display_, window, &a) != 0 && a.map_state == IsViewable;
}

void XDisplay::unmap(unsigned long window) {
    XUnmapWindow(display_, window);
    // On return the server has handled the unmapping, so an is_viewable call straight after sees
    // it.
    XSync(display_, False);
}

std::vector<unsigned long> XDisplay::windows_titled(const std::string& title) {
    const IgnoredXErrors ignored(display_);
    std::vector<unsigned long> out;
    for (const Window w : children_of(display_, DefaultRootWindow(display_))) {
        if (title_of(display_, w) == title) out.push_back(w);
    }
    return out;
}

std::optional<unsigned long> XDisplay::mean_colour(unsigned long window, int x, int y, int size) {
    const IgnoredXErrors ignored(display_);
    XWindowAttributes a{};
    // Reading an unmapped window is an X error, so this is checked first. A square that reaches
    // outside the window fails in XGetImage and gives nullopt too.
    if (XGetWindowAttributes(display_, window, &a) == 0 || a.map_state != IsViewable) return std::nullopt;
    XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned int>(size), static_cast<unsigned int>(size),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    unsigned long r = 0, g = 0, b = 0;
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            const unsigned long pixel = XGetPixel(image, i, j);
            r += (pixel >> 16) & 0xff;
            g += (pixel >> 8) & 0xff;
            b += pixel & 0xff;
        }
    }
    XDestroyImage(image);
    const auto n = static_cast<unsigned long>(size) * static_cast<unsigned long>(size);
    // Integer division rounds each mean down: reds of 10, 20, 30 and 41 add up to 101 and give 25.
    // Means of 0x12, 0x34 and 0x56 are packed as 0x123456.
    return ((r / n) << 16) | ((g / n) << 8) | (b / n);
}

std::optional<std::string> XDisplay::window_png(unsigned long window) {
    const IgnoredXErrors ignored(display_);
    XWindowAttributes a{};
    if (XGetWindowAttributes(display_, window, &a) == 0 || a.map_state != IsViewable) return std::nullopt;
    // The size comes from an earlier request; if the window shrinks in between, the read fails and
    // the result is nullopt.
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned int>(a.width),
                              static_cast<unsigned int>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    std::vector<std::uint16_t> rgb;
    rgb.reserve(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height) * 3);
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            rgb.push_back(static_cast<std::uint16_t>((pixel >> 16) & 0xff));
            rgb.push_back(static_cast<std::uint16_t>((pixel >> 8) & 0xff));
            rgb.push_back(static_cast<std::uint16_t>(pixel & 0xff));
        }
    }
    XDestroyImage(image);
    return png_bytes(static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), 3, 8, rgb);
}

}  // namespace ondrel::testing
