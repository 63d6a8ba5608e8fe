#pragma once
// An in-process application for the file-bank benchmarks: the headless shell writing to nowhere, the
// shared state start-up registers, and commands run through the real dispatcher wrapper.

#include <fstream>
#include <future>
#include <memory>
#include <ostream>
#include <string>

#include "app/dispatcher.hpp"
#include "commands/app.hpp"
#include "platform/shell/headless/headless_shell.hpp"
#include "services/fs/grant_registry.hpp"
#include "services/sidecar_store/registry.hpp"
#include "types/file_bank.hpp"

namespace ondrel::bench {

class BenchApp {
public:
    explicit BenchApp(const std::filesystem::path& root)
        : app_(shell_, AppPaths{root / "data", root / "cache", root / "logs", root / "tmp"}) {
        app_.state().manage(std::make_shared<UploadCancelRegistry>());
        app_.state().manage(std::make_shared<FileBankGrantRegistry>());
        app_.state().manage(std::make_shared<SidecarRegistry>());
        app_.state().manage(std::make_shared<SidecarCachePolicy>());
    }

    App& app() { return app_; }

    // A grant token for the folder, as the picker would have made it.
    std::string grant(const std::filesystem::path& folder) {
        return app_.get<FileBankGrantRegistry>().grant_paths("bench", {folder}).value().token;
    }

    // Runs the command on the calling thread and answers what the page would receive.
    CommandAnswer call(const std::string& command, const nlohmann::ordered_json& args) {
        return call_with_text(command, args.dump());
    }
    // The same with the arguments' text as the page sends it, for a benchmark that times only our side.
    CommandAnswer call_with_text(const std::string& command, std::string args_text) {
        std::promise<CommandAnswer> answer;
        const auto done = [&](CommandAnswer a) { answer.set_value(std::move(a)); };
        run_command(app_, *find_command(command), CommandCall{command, std::move(args_text), "main", done});
        return answer.get_future().get();
    }

private:
    std::ofstream nowhere_{"/dev/null"};
    HeadlessShell shell_{nowhere_};
    App app_;
};

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS"); 0 when missing.
inline std::uint64_t proc_status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1));
    }
    return 0;
}

// Lets VmHWM restart from the current resident size, so a peak can be measured around one run.
inline bool reset_peak_resident_size() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

}  // namespace ondrel::bench
