/*
 * Reads the command line into a StartRequest: options to start with, or a text to print with an
 * exit code. The argc overload works out the program name and hands the arguments to the span
 * overload, which walks them once. The first argument it cannot accept ends the walk with a usage
 * error; help and version are acted on only after the walk. Toolkit options are checked and
 * skipped, not stored.
 */
#include "app/start_options.hpp"

#include <algorithm>
#include <array>

namespace ondrel {

namespace {

struct ToolkitOption {
    std::string_view name;
    bool takes_value;
};

// GTK 3's own options, which gtk_init reads and takes out of the arguments.
constexpr std::array<ToolkitOption, 9> kToolkitOptions{{
    {"--display", true},
    {"--class", true},
    {"--name", true},
    {"--gtk-module", true},
    {"--gtk-debug", true},
    {"--gtk-no-debug", true},
    {"--gdk-debug", true},
    {"--gdk-no-debug", true},
    {"--g-fatal-warnings", false},
}};

const ToolkitOption* toolkit_option(std::string_view arg) {
    // Cuts at the first '=', so "--display=:1" is looked up as "--display"; without one, find
    // gives npos and the whole argument is the name.
    const auto name = arg.substr(0, arg.find('='));
    const auto it = std::ranges::find(kToolkitOptions, name, &ToolkitOption::name);
    // Points into the constant table, so the result stays valid after the call; null means the
    // option is not the toolkit's.
    return it == kToolkitOptions.end() ? nullptr : &*it;
}

std::string help_text(std::string_view program) {
    std::string t;
    t += "Usage:\n  ";
    t += program;
    t += " [OPTION…]\n\n"
         "Ondrel, a workspace for accounting firms: an assistant works over a client's documents.\n\n"
         "Options:\n"
         "  -h, --help            Show this help and exit\n"
         "  --version             Show the version and exit\n"
         "  --headless            Run without a window: JSON requests on standard input, answers and\n"
         "                        events on standard output\n"
         "  --automation          Let WebKitWebDriver drive the window (for tests)\n\n"
         "Display options:\n"
         "  --display=DISPLAY     X display to use\n"
         "  --class=CLASS         Program class as used by the window manager\n"
         "  --name=NAME           Program name as used by the window manager\n"
         "  --gtk-module=MODULES  Load additional GTK modules\n"
         "  --g-fatal-warnings    Make all warnings fatal\n";
    return t;
}

StartRequest usage_error(std::string_view program, std::string_view what) {
    StartRequest r;
    r.action = StartRequest::Action::print_and_exit;
    r.exit_code = kUsageExitCode;
    r.text = std::string(program) + ": " + std::string(what) + "\nRun '" + std::string(program) +
             " --help' to see the options.\n";
    return r;
}

// Leaves exit_code at the default of StartRequest, unlike usage_error, which sets kUsageExitCode.
StartRequest print(std::string text) {
    StartRequest r;
    r.action = StartRequest::Action::print_and_exit;
    r.text = std::move(text);
    return r;
}

}  // namespace

StartRequest read_start_options(std::string_view program, std::span<const std::string_view> args,
                                std::string_view version) {
    StartRequest r;
    bool help = false;
    bool show_version = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == "--") {
            // The program takes no positional arguments, so "--" is accepted only as the last
            // argument.
            if (i + 1 < args.size()) return usage_error(program, "unexpected argument " + std::string(args[i + 1]));
            break;
        }
        if (a == "--help" || a == "-h" || a == "-?") {
            // Only noted here: "--help --bogus" still ends in a usage error, because the walk goes
            // on to the unknown option.
            help = true;
        } else if (a == "--version") {
            show_version = true;
        } else if (a == "--headless") {
            r.options.headless = true;
        } else if (a == "--automation") {
            r.options.automation = true;
        } else if (const ToolkitOption* t = toolkit_option(a)) {
            // An '=' counts as a value even with nothing after it, so "--name=" is accepted and
            // the next argument is not consumed.
            const bool inline_value = a.find('=') != std::string_view::npos;
            if (!t->takes_value && inline_value)
                return usage_error(program, "option " + std::string(t->name) + " takes no value");
            if (t->takes_value && !inline_value) {
                if (i + 1 >= args.size()) return usage_error(program, "missing value for " + std::string(a));
                // Skips the value in the next argument without looking at it: in "--display
                // --headless" the second word is the display's value and headless stays off.
                ++i;
            }
        } else if (a.starts_with("-")) {
            // Own options match only as whole words, so "--headless=1" lands here, as does a lone
            // "-".
            return usage_error(program, "unknown option " + std::string(a));
        } else {
            return usage_error(program, "unexpected argument " + std::string(a));
        }
    }
    // As GLib's option handling does: help first, whatever else the line holds.
    if (help) return print(help_text(program));
    // With both flags given, help has already returned and the version is not printed.
    if (show_version) return print(std::string(program) + " " + std::string(version) + "\n");
    return r;
}

StartRequest read_start_options(int argc, char** argv, std::string_view version) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    // An argument list may be empty or start with a null pointer; the fixed name then stands in.
    std::string_view program = argc > 0 && argv[0] != nullptr ? std::string_view(argv[0]) : "ondrel";
    // Keeps the part after the last slash: "/usr/bin/ondrel" becomes "ondrel". A path that ends in
    // a slash leaves nothing, which the next line replaces.
    if (const auto slash = program.rfind('/'); slash != std::string_view::npos) program.remove_prefix(slash + 1);
    if (program.empty()) program = "ondrel";
    return read_start_options(program, args, version);
}

}  // namespace ondrel
