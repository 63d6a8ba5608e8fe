/*
 * Starts dbus-daemon in the foreground as a child process and looks every 20 ms for its socket
 * file; if the time runs out, started_ stays false.
 */
#include "support/session_bus.hpp"

#include <chrono>
#include <thread>

namespace ondrel::testing {

namespace {

std::string address_in(const std::filesystem::path& dir) { return "unix:path=" + (dir / "session-bus").string(); }

}  // namespace

// The daemon's arguments use address_, which therefore has to stay declared before daemon_.
SessionBus::SessionBus(const std::filesystem::path& dir)
    : address_(address_in(dir)),
      daemon_({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address_},
              environment_with({}), dir / "session-bus.log") {
    const auto socket = dir / "session-bus";
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < until;) {
        if (std::filesystem::exists(socket)) {
            started_ = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace ondrel::testing
