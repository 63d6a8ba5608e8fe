#pragma once
// The last words of a process that a fatal signal or std::terminate ends: one line in the log file (and on
// the log's console target) and one report file that the crash-report client sends at the
// next start. Everything the moment of the crash needs is prepared beforehand, so the recording itself
// makes only async-signal-safe calls: no allocation, no lock, no stdio.

#include <filesystem>
#include <string>
#include <string_view>

namespace ondrel {

struct FatalRecordTargets {
    std::filesystem::path log_file;    // the line is appended here (opened at the crash, so rotation is followed)
    std::filesystem::path report_dir;  // a file "crash-<seconds>-<pid>.json" is written here
    std::string release;               // the program's release, e.g. "ondrel-desktop@1.1.0"
    int console_fd = 1;                // the log's console target (standard error in headless mode)
};

// Installs the recording handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and SIGTRAP, once per
// process (later calls change nothing). After recording, the handler puts back the handler that was there
// before and lets the signal take its course, so the exit status and a core dump stay what they were.
void install_fatal_signal_record(const FatalRecordTargets& targets);

// Records an end by std::terminate: `type` and `value` (already scrubbed) name what ended it. Returns the
// path of the report written, or empty when none was (not installed, or an end already recorded).
// A fatal signal that follows (the abort) records nothing more.
std::filesystem::path record_fatal_termination(std::string_view type, std::string_view value);

// Whether the handler is installed: the report directory of this process, or empty.
const std::filesystem::path& fatal_report_dir();

}  // namespace ondrel
