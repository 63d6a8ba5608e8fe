#include "support/axe_audit.hpp"

#include <filesystem>

#include "support/temp_dir.hpp"

namespace ondrel::testing {

namespace {

// The page's own copy of the library, installed with its development tools.
const std::string& axe_source() {
    static const std::string source =
        read_file(std::filesystem::path(ONDREL_SOURCE_DIR) / "ui" / "node_modules" / "axe-core" / "axe.min.js");
    return source;
}

constexpr const char* kRun = R"(
const done = arguments[arguments.length - 1];
window.axe.run(document, { resultTypes: ['violations'] }).then(
  (result) => done(result.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 4).map((n) => n.target.join(' ')).join(', ')}`)),
  (error) => done([`axe did not run: ${error}`]));
)";

}  // namespace

std::vector<std::string> grave_axe_violations(WebDriverSession& session) {
    // The library comes as the script's own text: the page's policy runs no text it is handed as data.
    session.execute(axe_source() + "\n;return null;");
    const Json found = session.execute_async(kRun);
    std::vector<std::string> out;
    for (const auto& v : found) out.push_back(v.get<std::string>());
    return out;
}

}  // namespace ondrel::testing
