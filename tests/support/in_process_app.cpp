/*
 * Runs the application over a temporary folder, with its shared state registered and one folder
 * already granted. Tests put files in through that folder and read events back by parsing what the
 * shell wrote.
 */
#include "support/in_process_app.hpp"

#include "services/sidecar_store/registry.hpp"
#include "types/file_bank.hpp"

namespace ondrel::testing {

InProcessApp::InProcessApp()
    : docs(tmp.path() / "Docs"),
      app(shell, AppPaths{tmp.path() / "data", tmp.path() / "cache", tmp.path() / "data/logs", tmp.path() / "tmp"},
          clock) {
    std::filesystem::create_directories(docs);
    app.state().manage(std::make_shared<UploadCancelRegistry>());
    // The application gets the same registry that issues the token below.
    app.state().manage(grants);
    app.state().manage(std::make_shared<SidecarRegistry>());
    token = grants->grant_paths("c1", {docs}).value().token;
}

std::string InProcessApp::file(const std::string& name, const std::string& bytes) const {
    write_file(docs / name, bytes);
    return (docs / name).string();
}

std::vector<nlohmann::json> InProcessApp::events(const std::string& name) const {
    std::vector<nlohmann::json> out;
    std::istringstream lines(shell_out.str());
    for (std::string line; std::getline(lines, line);) {
        // Each line must be whole JSON; parse throws on anything else, even a blank line.
        const auto msg = nlohmann::json::parse(line);
        if (msg.value("event", "") == name) out.push_back(msg["payload"]);
    }
    return out;
}

}  // namespace ondrel::testing
