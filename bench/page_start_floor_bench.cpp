// The page's start against the stack's floor: the real program, and a minimal program of GTK and
// WebKitGTK alone (page_start_floor) on a static page with the same sign-in form and style sheet, each
// from its exec to the form painted. Both run directly on a private X display with a session bus of their
// own and a warm profile; both report the paint on standard output (the real page through its console,
// written out with ONDREL_PAGE_CONSOLE; the floor page through its title), with the wall-clock time the
// entry page arrived, so the page's own part (entry page received to form painted) shows apart from the
// rest. Both are timed from just before their spawn. Runs are interleaved, the order alternating; the
// first of each is not counted.
//
// Both make the program's one choice for its web processes, from the same code: where the machine has no
// GPU device, Skia paints on the CPU (WEBKIT_SKIA_ENABLE_CPU_RENDERING=1); a value of that variable in
// this benchmark's environment is left to both, so WEBKIT_SKIA_ENABLE_CPU_RENDERING=0 measures WebKit's
// own choice. The settings the program gives its view (no developer tools, no windows opened by scripts,
// the console written out) do not touch the paint, and the floor leaves them as they are.
//
//   build/bench/page_start_floor_bench [rounds]     (the last line is the ratio ours / floor to the paint)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sample_statistics.hpp"
#include "support/child_process.hpp"
#include "support/session_bus.hpp"
#include "support/temp_dir.hpp"
#include "support/virtual_display.hpp"
#include "support/webdriver_client.hpp"

namespace {

namespace fs = std::filesystem;
using ondrel::bench::median;
using ondrel::testing::Json;

constexpr const char* kPaintedLine = "[start] sign-in form painted ";

// The floor page's own report: the moments of the real page's console line. Its script follows the
// form, so it runs once the form is in the document.
constexpr const char* kFloorScript = R"JS(
const built = performance.now();
requestAnimationFrame(() => requestAnimationFrame(() => {
  const nav = performance.getEntriesByType('navigation')[0];
  const origin = performance.timeOrigin;
  document.title = JSON.stringify({
    response: nav && nav.responseEnd > 0 ? origin + nav.responseEnd : null,
    built: origin + built,
    painted: origin + performance.now(),
  });
}));
)JS";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The entry page's styles: those in its head and any sheet it links, each as a style element.
std::string entry_page_styles(const fs::path& dist, const std::string& index) {
    std::string styles;
    // Found by hand: a regular expression recurses once per character of a long block.
    for (auto at = index.find("<style>"); at != std::string::npos; at = index.find("<style>", at)) {
        const auto end = index.find("</style>", at);
        if (end == std::string::npos) break;
        styles += index.substr(at, end + std::string_view("</style>").size() - at);
        at = end;
    }
    const std::regex sheet(R"re(<link rel="stylesheet"[^>]*href="/(assets/[^"]+\.css)")re");
    for (auto it = std::sregex_iterator(index.begin(), index.end(), sheet); it != std::sregex_iterator(); ++it) {
        styles += "<style>" + read_file(dist / (*it)[1].str()) + "</style>";
    }
    return styles;
}

// The static page: the entry page's styles, the form as the first script paints it (printed by the
// page's code itself), and the paint report.
std::optional<std::string> floor_page(std::string& problem) {
    const fs::path dist = ONDREL_UI_DIST;
    const std::string styles = entry_page_styles(dist, read_file(dist / "index.html"));
    if (styles.find(".auth-card") == std::string::npos) {
        problem = "no style of the sign-in form in " + (dist / "index.html").string() + " or the sheets it links";
        return std::nullopt;
    }
    const std::string form = ondrel::testing::output_of_command(
        "cd '" ONDREL_SOURCE_DIR "/ui' && npx vite-node ../bench/page_start/static_form.ts 2>/dev/null");
    if (form.find("id=\"email\"") == std::string::npos) {
        problem = "the form's markup could not be made (npx vite-node ../bench/page_start/static_form.ts in ui/)";
        return std::nullopt;
    }
    return "<!doctype html><html lang=\"en\" class=\"light\"><head><meta charset=\"UTF-8\" />"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\" /><title>Ondrel Desktop</title>" +
           styles + "</head><body><div id=\"root\">" + form + "</div><script>" + kFloorScript +
           "</script></body></html>";
}

constexpr double kNotSaid = std::numeric_limits<double>::quiet_NaN();

// Milliseconds as a column, or a dash for a moment the page did not say.
std::string shown(double ms) {
    char text[16];
    if (std::isnan(ms)) return "   -";
    std::snprintf(text, sizeof text, "%4.0f", ms);
    return text;
}

struct Start {
    double response_ms = kNotSaid;  // the entry page received, after exec
    double script_ms = kNotSaid;    // the real page's first script started
    double built_ms = kNotSaid;     // the form in the document
    double painted_ms = 0;          // the form painted, after exec
};

double wall_clock_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Starts `argv` and waits up to 60 s for the paint line in its output. The start is timed from just
// before the spawn, the same for both programs.
std::optional<Start> run_once(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                              const fs::path& output) {
    fs::remove(output);
    const double exec_ms = wall_clock_ms();
    ondrel::testing::ChildProcess child(argv, env, output);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (bool ended = false;;) {
        // Read after the end too: the floor prints its line and ends at once.
        const std::string text = read_file(output);
        if (const auto at = text.find(kPaintedLine); at != std::string::npos) {
            const auto end = text.find('\n', at);
            if (end != std::string::npos) {
                const auto times = Json::parse(
                    text.substr(at + std::string(kPaintedLine).size(), end - at - std::string(kPaintedLine).size()),
                    nullptr, false);
                if (times.is_discarded() || !times["painted"].is_number()) {
                    std::fprintf(stderr, "unreadable paint line: %s\n", text.substr(at, end - at).c_str());
                    return std::nullopt;
                }
                Start s;
                s.painted_ms = times["painted"].get<double>() - exec_ms;
                const auto moment = [&](const char* name) {
                    return times[name].is_number() ? times[name].get<double>() - exec_ms : kNotSaid;
                };
                s.response_ms = moment("response");
                s.script_ms = moment("script");
                s.built_ms = moment("built");
                return s;
            }
        }
        if (ended || std::chrono::steady_clock::now() > deadline) return std::nullopt;
        ended = child.wait(std::chrono::milliseconds(20)).has_value();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    ondrel::testing::TempDir root;
    for (const char* dir : {"data", "cache", "tmp"}) fs::create_directories(root / dir);
    std::string problem;
    const auto page = floor_page(problem);
    if (!page) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    const fs::path page_file = root / "floor.html";
    std::ofstream(page_file) << *page;

    ondrel::testing::VirtualDisplay display(root.path());
    // Started once, before the first start, so that no start counts a bus of its own as its time.
    const ondrel::testing::SessionBus session_bus(root.path());
    if (!session_bus.started()) {
        std::fprintf(stderr, "the session bus did not start within 10 s\n");
        return 1;
    }
    const auto env = ondrel::testing::environment_with({{"DISPLAY", display.name()},
                                                        {"DBUS_SESSION_BUS_ADDRESS", session_bus.address()},
                                                        {"WAYLAND_DISPLAY", ""},
                                                        {"XDG_DATA_HOME", (root / "data").string()},
                                                        {"XDG_CACHE_HOME", (root / "cache").string()},
                                                        {"TMPDIR", (root / "tmp").string()},
                                                        {"NO_AT_BRIDGE", "1"},
                                                        {"ONDREL_PAGE_CONSOLE", "1"}});
    struct Side {
        const char* name;
        std::vector<std::string> argv;
        std::vector<double> painted, response, own, script, built;  // the last two after the entry page
    };
    Side sides[2] = {{"ours", {ONDREL_BINARY}, {}, {}, {}, {}, {}},
                     {"floor", {PAGE_START_FLOOR_BINARY, page_file.string(), "1200", "800"}, {}, {}, {}, {}, {}}};

    for (int r = -1; r < rounds; ++r) {  // round -1 makes both profiles warm and is not counted
        for (int k = 0; k < 2; ++k) {
            Side& side = sides[(r + k + 2) % 2];
            const auto start = run_once(side.argv, env, root / (std::string(side.name) + ".out"));
            if (!start) {
                std::fprintf(stderr, "%s: no paint line within 60 s; its output:\n%s\n", side.name,
                             read_file(root / (std::string(side.name) + ".out")).c_str());
                return 1;
            }
            if (r < 0) continue;
            side.painted.push_back(start->painted_ms);
            const bool received = !std::isnan(start->response_ms);
            const auto after_entry = [&](double ms) { return ms - start->response_ms; };
            if (received) {
                side.response.push_back(start->response_ms);
                side.own.push_back(start->painted_ms - start->response_ms);
                if (!std::isnan(start->script_ms)) side.script.push_back(after_entry(start->script_ms));
                if (!std::isnan(start->built_ms)) side.built.push_back(after_entry(start->built_ms));
            }
            std::printf(
                "round %d %-5s: entry page received %6.0f ms, form painted %6.0f ms after exec (page's own %s ms: "
                "first script %s, form in the document %s)\n",
                r + 1, side.name, start->response_ms, start->painted_ms, shown(after_entry(start->painted_ms)).c_str(),
                shown(after_entry(start->script_ms)).c_str(), shown(after_entry(start->built_ms)).c_str());
            std::fflush(stdout);
        }
    }
    std::printf("medians of %d rounds (ms after exec):\n", rounds);
    for (const Side& side : sides) {
        std::printf("  %-5s entry page received %6.0f, form painted %6.0f, page's own (received to painted) %4.0f",
                    side.name, median(side.response), median(side.painted), median(side.own));
        if (!side.script.empty()) std::printf(", of it to the first script %4.0f", median(side.script));
        if (!side.built.empty()) std::printf(", to the form in the document %4.0f", median(side.built));
        std::printf("\n");
    }
    std::printf("page's own part, ours: %.0f ms (goal <= 150), floor: %.0f ms\n", median(sides[0].own),
                median(sides[1].own));
    std::printf("ratio ours / floor, exec to form painted: %.2f\n",
                median(sides[0].painted) / median(sides[1].painted));
    return 0;
}
