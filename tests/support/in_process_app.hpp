#pragma once
// The application run inside the test on a fake clock, with the file bank's shared state and one
// granted folder; events are kept as the headless shell writes them.

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/app.hpp"
#include "platform/shell/headless/headless_shell.hpp"
#include "services/fs/grant_registry.hpp"
#include "support/fake_clock.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::testing {

class InProcessApp {
public:
    InProcessApp();

    // A file in the granted folder "Docs"; answers its path.
    std::string file(const std::string& name, const std::string& bytes) const;
    // The payloads of the events of that name, in the order sent.
    std::vector<nlohmann::json> events(const std::string& name) const;

    TempDir tmp;
    std::filesystem::path docs;
    FakeClock clock;
    std::ostringstream shell_out;
    HeadlessShell shell{shell_out};
    App app;
    std::shared_ptr<FileBankGrantRegistry> grants = std::make_shared<FileBankGrantRegistry>();
    std::string token;  // the grant of "Docs" to conversation "c1"
};

}  // namespace ondrel::testing
