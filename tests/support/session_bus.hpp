#pragma once
// A private D-Bus session bus, there before a program starts as on a desktop (without one, each start of
// the program would launch a bus of its own, and the accessibility bus WebKit asks it for).

#include <filesystem>
#include <string>

#include "support/child_process.hpp"

namespace ondrel::testing {

class SessionBus {
public:
    // Starts the bus with its socket in `dir` and waits up to 10 s for the socket to appear.
    explicit SessionBus(const std::filesystem::path& dir);
    bool started() const { return started_; }
    // For DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return address_; }

private:
    std::string address_;
    ChildProcess daemon_;
    bool started_ = false;
};

}  // namespace ondrel::testing
