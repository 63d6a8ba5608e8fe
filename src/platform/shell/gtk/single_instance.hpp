#pragma once
// The window program runs once per desktop session, as GTK programs do: the first start owns the
// application's name on the session bus; a later start asks it to show its window and ends.

#include <functional>
#include <memory>
#include <string>

namespace ondrel::gtk {

class SingleInstance {
public:
    enum class Role {
        first,      // this process owns the name (or no session bus exists to ask)
        handed_on,  // another process owns it and was asked to show its window
    };

    // Claims `app_id` on the session bus. Touches no file.
    explicit SingleInstance(const std::string& app_id);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Role role() const { return role_; }
    // True when a session bus answered; without one, nothing keeps a second start out but the data folder.
    bool on_bus() const { return on_bus_; }
    // Run on the main loop each time a later start asks for the window.
    void on_raise(std::function<void()> raise);
    // Gives the name up at once, before this process replaces itself with a new start of the program.
    void release();

    struct Handle;

private:
    std::unique_ptr<Handle> handle_;
    Role role_ = Role::first;
    bool on_bus_ = false;
};

}  // namespace ondrel::gtk
