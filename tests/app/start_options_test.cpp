// The command line: what each form starts or prints, and the real program answering it without a display.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_context.hpp"
#include "app/start_options.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using Action = StartRequest::Action;

// Checks how command lines become a StartRequest, which either starts the program with its options
// or carries a text and an exit code. Most tests call the parser through this helper, which fixes
// the program's name and its release. The last test runs the built executable and compares its
// exit code and both output streams. Tables of cases feed the loops, so a new form usually needs
// only a new row.
StartRequest read(const std::vector<std::string_view>& args) { return read_start_options("ondrel", args, "9.8.7"); }

// One accepted command line and the two flags it must produce. The views point at string literals,
// which live as long as the program.
struct StartCase {
    std::vector<std::string_view> args;
    bool headless;
    bool automation;
};

TEST(StartOptions, TheProgramsOwnAndTheToolkitsOptionsStartIt) {
    // A toolkit option may carry its value after an equals sign or as the next argument: in
    // "--display :5" the ":5" is consumed as the value and is not an unexpected argument.
    // Repeating a flag is allowed, and a closing "--" with nothing after it changes nothing.
    const std::vector<StartCase> cases = {
        {{}, false, false},
        {{"--headless"}, true, false},
        {{"--automation"}, false, true},
        // WebKitWebDriver names it itself and again from the session's arguments.
        {{"--automation", "--automation"}, false, true},
        {{"--headless", "--automation"}, true, true},
        {{"--display=:5", "--headless"}, true, false},
        {{"--display", ":5", "--automation"}, false, true},
        {{"--class", "Ondrel", "--name=ondrel", "--g-fatal-warnings"}, false, false},
        {{"--gtk-module", "canberra-gtk-module"}, false, false},
        {{"--headless", "--"}, true, false},
    };
    for (const auto& c : cases) {
        // Adds the arguments to any failure inside this round, which would otherwise not show
        // which row it came from.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto r = read(c.args);
        EXPECT_EQ(r.action, Action::start) << r.text;
        EXPECT_EQ(r.options.headless, c.headless);
        EXPECT_EQ(r.options.automation, c.automation);
    }
}

TEST(StartOptions, HelpListsTheOptionsAndWinsOverTheRest) {
    // Help wins on either side of --version, so its place on the line does not matter.
    for (const auto& args : std::vector<std::vector<std::string_view>>{{"--help"},
                                                                       {"-h"},
                                                                       {"-?"},
                                                                       {"--headless", "--help"},
                                                                       {"--version", "--help"},
                                                                       {"--help", "--version"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto r = read(args);
        ASSERT_EQ(r.action, Action::print_and_exit);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_TRUE(r.text.starts_with("Usage:\n  ondrel [OPTION…]\n")) << r.text;
        for (const char* option : {"--help", "--version", "--headless", "--automation", "--display"}) {
            EXPECT_NE(r.text.find(option), std::string::npos) << option;
        }
    }
}

TEST(StartOptions, VersionPrintsTheNameAndTheRelease) {
    // The version request also wins over a start option given before it.
    for (const auto& args : std::vector<std::vector<std::string_view>>{{"--version"}, {"--headless", "--version"}}) {
        const auto r = read(args);
        ASSERT_EQ(r.action, Action::print_and_exit);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.text, "ondrel 9.8.7\n");
    }
}

// One rejected command line and the first line of its message; the second line is the same for all
// and is added in the test.
struct RefusedCase {
    std::vector<std::string_view> args;
    std::string first_line;
};

TEST(StartOptions, AnUnknownOptionOrArgumentIsAUsageError) {
    // A bad option before --help is reported, so help does not hide it. After "--" even "--help"
    // is an ordinary argument, and names are matched with their case.
    const std::vector<RefusedCase> cases = {
        {{"--hep"}, "ondrel: unknown option --hep"},
        {{"--headless=1"}, "ondrel: unknown option --headless=1"},
        {{"-x", "--help"}, "ondrel: unknown option -x"},
        {{"--HEADLESS"}, "ondrel: unknown option --HEADLESS"},
        {{"report.pdf"}, "ondrel: unexpected argument report.pdf"},
        {{"--", "--help"}, "ondrel: unexpected argument --help"},
        {{"--display"}, "ondrel: missing value for --display"},
        {{"--g-fatal-warnings=yes"}, "ondrel: option --g-fatal-warnings takes no value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto r = read(c.args);
        ASSERT_EQ(r.action, Action::print_and_exit);
        EXPECT_EQ(r.exit_code, kUsageExitCode);
        EXPECT_EQ(r.text, c.first_line + "\nRun 'ondrel --help' to see the options.\n");
    }
}

TEST(StartOptions, TheProgramsNameComesFromItsPath) {
    // The count of 2 leaves out the closing null, as in main. Only the last part of the path
    // becomes the name, so a renamed program reports its own name.
    const char* argv[] = {"/opt/ondrel/bin/ondrel-nightly", "--version", nullptr};
    const auto r = read_start_options(2, const_cast<char**>(argv), "1.0");
    EXPECT_EQ(r.text, "ondrel-nightly 1.0\n");
}

// What one run left behind: its exit code, or -1 when there is none, and all it wrote to each
// stream.
struct Run {
    int status;
    std::string out;
    std::string err;
};

// The built program with `args`, without any display and with a home of its own, bounded in time.
Run run_program(const testing::TempDir& dir, const std::string& args) {
    // Each run overwrites these two files, so they are read back before the function returns.
    const auto out = dir / "out.txt";
    const auto err = dir / "err.txt";
    // An empty XDG_DATA_HOME counts as unset, which puts the data folder under the HOME given
    // here. The paths are wrapped in single quotes for the shell, so they must not contain one
    // themselves. The time limit ends a program that hangs, and the closed input keeps it from
    // waiting for typing.
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + dir.path().string() +
                            "' XDG_DATA_HOME= " + "timeout 60 '" ONDREL_BINARY "' " + args + " >'" + out.string() +
                            "' 2>'" + err.string() + "' </dev/null";
    const int status = std::system(cmd.c_str());
    // The call returns a wait status, not an exit code, so the code has to be extracted first: an
    // exit with 2 is stored as 512 on Linux.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing::read_file(out), testing::read_file(err)};
}

TEST(StartOptions, TheProgramAnswersOnTheTerminalWithoutADisplayOrALog) {
    testing::TempDir dir;
    const auto help = run_program(dir, "--help");
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with("Usage:\n  ondrel [OPTION…]")) << help.out;
    // Requested text belongs on standard output alone, so the error stream must be empty. For a
    // usage error below, the two streams change places.
    EXPECT_EQ(help.err, "");

    const auto version = run_program(dir, "--version");
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string("ondrel ") + kAppVersion + "\n");

    const auto unknown = run_program(dir, "--bogus");
    EXPECT_EQ(unknown.status, kUsageExitCode);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "ondrel: unknown option --bogus\nRun 'ondrel --help' to see the options.\n");

    // Nothing was set up: no data folder, no log. (Without a display a start would end with its error.)
    EXPECT_FALSE(std::filesystem::exists(dir / ".local/share/com.ondrel.app"));
    // This run has no printing option and tries a real start, so it comes after the data folder
    // check, which then speaks only for the three runs above.
    const auto plain = run_program(dir, "");
    EXPECT_NE(plain.status, 0);
    EXPECT_NE(plain.err.find("cannot open a display"), std::string::npos) << plain.err;
}

}  // namespace
}  // namespace ondrel
