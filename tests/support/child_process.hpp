#pragma once
// A program started by a test, with its own environment and its output in a file; ended (SIGTERM, then
// SIGKILL) when the object goes.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::testing {

// The test's environment with `changes` applied; an empty value removes the variable.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes);

// What a shell command (a checking tool such as pdftotext) writes to its standard output; empty if it
// could not be started.
std::string output_of_command(const std::string& command);

class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::filesystem::path& output_file, int extra_fd = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit code (128 + signal for a killed one), or nullopt while it still runs after `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    void stop();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace ondrel::testing
