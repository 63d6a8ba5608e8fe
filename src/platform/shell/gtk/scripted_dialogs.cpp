// Window tests answer file and folder pickers from a queue instead of a person: with automation on, the
// file named by ONDREL_TEST_DIALOG_ANSWERS holds one answer a line (a JSON list of paths, or null for a
// cancel), taken from the front. Without the file, or once it is empty, the real chooser opens.

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "platform/shell/gtk/gtk_shell.hpp"

namespace ondrel::gtk {

std::optional<std::optional<std::vector<std::string>>> take_scripted_dialog_answer() {
    static std::mutex mutex;
    const char* queue = std::getenv("ONDREL_TEST_DIALOG_ANSWERS");
    if (queue == nullptr || *queue == '\0') return std::nullopt;
    const std::lock_guard lock(mutex);
    std::ifstream in(queue);
    if (!in) return std::nullopt;
    std::string first, line;
    std::ostringstream rest;
    while (first.empty() && std::getline(in, line)) first = line;
    while (std::getline(in, line)) rest << line << '\n';
    in.close();
    if (first.empty()) return std::nullopt;
    std::ofstream(queue, std::ios::trunc) << rest.str();

    const auto answer = nlohmann::json::parse(first, nullptr, false);
    if (answer.is_null()) return std::optional<std::vector<std::string>>{};
    std::vector<std::string> paths;
    if (answer.is_array()) {
        for (const auto& p : answer) {
            if (p.is_string()) paths.push_back(p.get<std::string>());
        }
    } else {
        spdlog::warn("scripted dialog answer is neither a list nor null; answering a cancel");
        return std::optional<std::vector<std::string>>{};
    }
    return std::optional<std::vector<std::string>>{std::move(paths)};
}

}  // namespace ondrel::gtk
