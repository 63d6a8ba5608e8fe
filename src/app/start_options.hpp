#pragma once
// The program's command line, read before anything starts: `--help`, `--version` and a mistyped option
// end the program with a text on the terminal instead of opening a window.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel {

struct StartOptions {
    bool headless = false;
    bool automation = false;
};

struct StartRequest {
    enum class Action { start, print_and_exit };
    Action action = Action::start;
    StartOptions options;
    // For print_and_exit: what goes to the terminal, on standard output when exit_code is 0 and on standard
    // error otherwise.
    std::string text;
    int exit_code = 0;
};

// Exit code of a command line that names an unknown option or an argument the program takes none of.
inline constexpr int kUsageExitCode = 2;

// `args` are the arguments after the program's name. The display toolkit's own options (--display, --class,
// --name, --gtk-module, ...) are let through for it to read; anything else not known here is refused.
StartRequest read_start_options(std::string_view program, std::span<const std::string_view> args,
                                std::string_view version);

// The same over main's arguments.
StartRequest read_start_options(int argc, char** argv, std::string_view version);

}  // namespace ondrel
