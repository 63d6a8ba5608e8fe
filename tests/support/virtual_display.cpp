/*
 * Settles which X display windowed tests use. A non-empty DISPLAY is taken as it is and no server
 * is started; otherwise the constructor launches Xvfb and reads its display number from a pipe.
 */
#include "support/virtual_display.hpp"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace ondrel::testing {

VirtualDisplay::VirtualDisplay(const std::filesystem::path& log_dir) {
    if (const char* d = std::getenv("DISPLAY"); d != nullptr && *d != '\0') {
        name_ = d;
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    // Xvfb writes the display number it picked to the descriptor.
    server_ =
        std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]),
                                                                "-screen", "0", "1600x1200x24", "-nolisten", "tcp"},
                                       environment_with({}), log_dir / "xvfb.log", fds[1]);
    // With our copy of the write end closed, read() returns 0 once Xvfb exits, so a failed start
    // ends the loop early.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 20'000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    name_ = ":" + number;
}

}  // namespace ondrel::testing
