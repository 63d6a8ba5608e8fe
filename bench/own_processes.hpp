#pragma once
// The processes a benchmark started (its program, the program's web processes), told apart from those of
// other runs on the same machine: a figure read from a process of another run says nothing of this one.

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ondrel::bench {

struct OwnProcess {
    pid_t pid;
    std::string comm;
};

// Every process descending from this one, with its command name.
inline std::vector<OwnProcess> own_processes() {
    namespace fs = std::filesystem;
    std::map<pid_t, std::pair<pid_t, std::string>> all;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // The name may hold spaces and parentheses: the parent's id follows the last ')' and the state.
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > line.size()) continue;
        all[std::atoi(name.c_str())] = {std::atoi(line.c_str() + close + 4), line.substr(open + 1, close - open - 1)};
    }
    std::vector<OwnProcess> out;
    const pid_t self = ::getpid();
    for (const auto& [pid, info] : all) {
        // Bounded by the number of processes, so a loop in a table read while processes come and go ends.
        std::size_t steps = 0;
        for (pid_t up = info.first; up > 1 && steps <= all.size(); ++steps) {
            if (up == self) {
                out.push_back({pid, info.second});
                break;
            }
            const auto it = all.find(up);
            if (it == all.end()) break;
            up = it->second.first;
        }
    }
    return out;
}

// A field of /proc/PID/status in KiB (VmRSS, VmHWM…); 0 when the process or the field is gone.
inline long status_kib(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return std::atol(line.c_str() + field.size() + 1);
    }
    return 0;
}

// The largest resident size among this run's processes whose name starts with `prefix`, in KiB.
inline long largest_own_rss_kib(const std::string& prefix) {
    long largest = 0;
    for (const auto& process : own_processes()) {
        if (process.comm.starts_with(prefix)) largest = std::max(largest, status_kib(process.pid, "VmRSS"));
    }
    return largest;
}

}  // namespace ondrel::bench
