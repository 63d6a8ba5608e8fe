#pragma once
// What an X display shows, read with Xlib: the icons a top-level window offers the window manager,
// the pop-up windows (menus) that are on screen, and the colours a window shows.

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;  // Xlib's Display

namespace ondrel::testing {

class XDisplay {
public:
    explicit XDisplay(const std::string& name);  // throws when the display cannot be opened
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // Width and height of every image in _NET_WM_ICON of the top-level window titled `title`
    // (empty when no such window or no icon).
    std::vector<std::pair<long, long>> window_icon_sizes(const std::string& title);
    // The WM_CLASS instance and class of that window.
    std::pair<std::string, std::string> window_class(const std::string& title);
    // Pop-up windows (override-redirect, mapped) larger than a few pixels.
    int popups_on_screen();
    // Asks the window titled `title` to close as a window manager's close button does (WM_DELETE_WINDOW);
    // false when there is no such window.
    bool request_close(const std::string& title);
    // Whether a top-level window with that title is there.
    bool has_window(const std::string& title);
    // The top-level window of process `pid` (by _NET_WM_PID) titled `title`, not override-redirect; 0 when none.
    unsigned long window_of_process(int pid, const std::string& title);
    bool is_viewable(unsigned long window);
    // Takes the window off the screen, as minimising it would, behind its program's back.
    void unmap(unsigned long window);
    // Every top-level window titled `title`, a program's old and new window alike.
    std::vector<unsigned long> windows_titled(const std::string& title);
    // The mean colour (0xRRGGBB) of the `size` × `size` square at (x, y) of a viewable window, as shown now;
    // nullopt when the window is not viewable or is gone.
    std::optional<unsigned long> mean_colour(unsigned long window, int x, int y, int size);
    // What a viewable window shows now, its toolkit widgets included, as a PNG; nullopt as above.
    std::optional<std::string> window_png(unsigned long window);

private:
    unsigned long find_window(const std::string& title);
    ::_XDisplay* display_ = nullptr;
};

}  // namespace ondrel::testing
