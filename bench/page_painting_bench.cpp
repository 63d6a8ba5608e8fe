// What painting the pages on the CPU costs after the start, where the machine has no GPU device: a long
// conversation scrolled through in the real window, the program as it paints (its own choice) against
// the same program painting as WebKit chooses (WEBKIT_SKIA_ENABLE_CPU_RENDERING=0: Skia through Mesa's
// software GL). Both windows run at once, each on a private X display against one stand-in backend,
// signed in and given the same conversation of Markdown replies (headings, lists, a table, code); then,
// in rounds with the order alternating, the transcript is scrolled from its top to its end, once by a
// wheel's step per animation frame and once by a whole view per frame (every frame new content). Each
// pass reports its frames' intervals on the page's clock (and how many took over 50 ms); per side the
// median interval, the 95th percentile and the pass's time; the ratios (ours / WebKit's choice) last. A
// screenshot of each window halfway down the transcript is saved under test-artifacts/ to be looked at.
//
//   build/bench/page_painting_bench [rounds] [replies]     (default 5 rounds, 24 replies)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sample_statistics.hpp"
#include "support/app_window.hpp"
#include "support/chat_scripts.hpp"
#include "support/sign_in_script.hpp"
#include "support/stand_in_backend.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using ondrel::bench::median;
using ondrel::bench::percentile;
using ondrel::testing::Json;
using namespace std::chrono_literals;

// One reply: about two views of the chat's height, of the kinds of text a reply holds.
std::string reply_text(int n) {
    std::string text = "## Reply " + std::to_string(n) + ": the quarter's documents\n\n";
    text +=
        "The folder holds **invoices**, *receipts* and bank statements; each is named by its date and "
        "its issuer, and the totals below are summed from the extracted fields.\n\n";
    for (int i = 1; i <= 8; ++i) {
        text += "- Item " + std::to_string(i) + ": invoice `INV-" + std::to_string(1000 * n + i) +
                "` from the supplier, checked against the statement line\n";
    }
    text += "\n| Month | Invoices | Receipts | Total |\n|---|---|---|---|\n";
    for (const char* month : {"January", "February", "March", "April", "May", "June"}) {
        text += std::string("| ") + month + " | 12 | 7 | 4,180.50 |\n";
    }
    text += "\n```\n";
    for (int i = 0; i < 10; ++i) text += "total[" + std::to_string(i) + "] = sum(rows[" + std::to_string(i) + "])\n";
    text += "```\n\nThat is all for this part.";
    return text;
}

// arguments[0]: pixels per frame, or 0 for a whole view per frame. Scrolls the transcript from its top
// to its end, one step per animation frame, and answers the frames' intervals (the page's clock).
constexpr const char* kScrollPass = R"JS(
    const [step, done] = [arguments[0], arguments[arguments.length - 1]];
    const box = document.querySelector('.chat-transcript');
    if (!box) return done({problem: 'no transcript'});
    box.scrollTop = 0;
    const intervals = [];
    requestAnimationFrame(() => requestAnimationFrame(() => {
        const start = performance.now();
        let last = start;
        const tick = () => {
            const now = performance.now();
            intervals.push(now - last);
            last = now;
            const end = box.scrollTop + box.clientHeight >= box.scrollHeight - 1;
            if (end || now - start > 20000) return done({intervals, total: now - start, end, height: box.scrollHeight});
            box.scrollTop += step > 0 ? step : box.clientHeight;
            requestAnimationFrame(tick);
        };
        box.scrollTop += step > 0 ? step : box.clientHeight;
        requestAnimationFrame(tick);
    }));
)JS";

constexpr const char* kInputReady = "!!document.querySelector('.chat-view .chat-textarea:not([disabled])')";

int fail(const std::string& what) {
    std::fprintf(stderr, "page_painting_bench: %s\n", what.c_str());
    return 1;
}

struct Pass {
    const char* name;
    int step;  // pixels per frame; 0 for a view per frame
};
constexpr Pass kPasses[] = {{"wheel steps of 120 px", 120}, {"a view per frame", 0}};

struct Side {
    const char* name;
    std::map<std::string, std::string> env;
    std::unique_ptr<ondrel::testing::AppWindow> window;
    std::vector<double> intervals[2], totals[2];
};

// Signs in and gives the open chat `replies` scripted replies, one message each.
std::string make_conversation(Side& side, ondrel::testing::StandInBackend& backend, int replies) {
    auto& s = side.window->session();
    if (!s.wait_for("!!document.getElementById('email')", 60s)) return "the sign-in form did not appear";
    if (s.execute(ondrel::testing::kSignInThroughForm,
                  Json::array({{{"email", backend.demo_email()}, {"password", backend.demo_password()}}})) != Json())
        return "the sign-in form could not be sent";
    if (!s.wait_for(kInputReady, 60s)) return "the chat did not open after signing in";
    const std::string conversation =
        s.execute("return document.querySelector('.chat-view')?.dataset.conversationId ?? '';").get<std::string>();
    Json scripts = Json::array();
    for (int n = 1; n <= replies; ++n) scripts.push_back({{"text", reply_text(n)}});
    backend.control("POST", "model/scripts", {{"conversationId", conversation}, {"scripts", scripts}});
    for (int n = 1; n <= replies; ++n) {
        if (s.execute(ondrel::testing::kTypeInChat, Json::array({"Part " + std::to_string(n) + ", please.", true})) !=
            Json())
            return "the message could not be typed";
        const std::string answered =
            "document.querySelectorAll('.chat-message-assistant').length === " + std::to_string(n) + " && " +
            kInputReady;
        if (!s.wait_for(answered, 60s)) {
            return "reply " + std::to_string(n) + " did not come within 60 s; the page shows: " +
                   s.execute("return document.body.innerText.slice(-600);").get<std::string>();
        }
    }
    return "";
}

void save_screenshot(Side& side) {
    auto& s = side.window->session();
    s.execute("const box = document.querySelector('.chat-transcript'); box.scrollTop = box.scrollHeight / 2;");
    s.execute_async("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
    const fs::path artefacts = fs::path(ONDREL_SOURCE_DIR) / "test-artifacts";
    fs::create_directories(artefacts);
    const fs::path file = artefacts / ("bench-page-painting-" + std::string(side.name) + ".png");
    ondrel::testing::write_file(file, s.screenshot_png());
    std::printf("%s: screenshot %s\n", side.name, file.c_str());
}

int run(int rounds, int replies) {
    const std::string url = ONDREL_PAGE_BACKEND_URL;
    const std::string loopback = "http://127.0.0.1:";
    if (!url.starts_with(loopback)) return fail("the page was not built for the local stand-in backend");
    const bool gpu = fs::exists("/dev/dri") || fs::exists("/dev/nvidiactl");
    std::printf("%s\n", gpu ? "this machine has a GPU device: ours paints as WebKit chooses too"
                            : "no GPU device: ours paints on the CPU");
    ondrel::testing::StandInBackend backend(
        ondrel::testing::StandInOptions{.port = url.substr(loopback.size()),
                                        .publishable_key = ONDREL_PAGE_BACKEND_KEY});
    // An empty value removes the variable, so ours makes its own choice whatever this environment says.
    Side sides[2] = {{"ours", {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", ""}}, nullptr, {}, {}},
                     {"webkit", {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"}}, nullptr, {}, {}}};
    for (Side& side : sides) {
        side.window = std::make_unique<ondrel::testing::AppWindow>(ondrel::testing::AppWindowOptions{.env = side.env});
        if (const std::string problem = make_conversation(side, backend, replies); !problem.empty())
            return fail(std::string(side.name) + ": " + problem);
        std::fprintf(stderr, "page_painting_bench: %s has its conversation of %d replies\n", side.name, replies);
    }
    for (int round = -1; round < rounds; ++round) {  // round -1 paints every part once and is not counted
        for (int k = 0; k < 2; ++k) {
            Side& side = sides[(round + k + 2) % 2];
            for (int p = 0; p < 2; ++p) {
                const Json result = side.window->session().execute_async(kScrollPass, Json::array({kPasses[p].step}));
                if (result.contains("problem")) return fail(std::string(side.name) + ": " + result["problem"].dump());
                if (!result["end"].get<bool>())
                    return fail(std::string(side.name) + ": the end of the transcript was not reached within 20 s");
                if (round < 0) continue;
                std::vector<double> intervals = result["intervals"].get<std::vector<double>>();
                const auto long_frames = std::ranges::count_if(intervals, [](double ms) { return ms > 50; });
                std::printf(
                    "round %d %-6s %-22s: %3zu frames over %6.0f px (%td over 50 ms), median %5.1f ms, p95 %5.1f ms, "
                    "pass %6.0f ms\n",
                    round + 1, side.name, kPasses[p].name, intervals.size(), result["height"].get<double>(),
                    long_frames, median(intervals), percentile(intervals, 0.95), result["total"].get<double>());
                side.intervals[p].insert(side.intervals[p].end(), intervals.begin(), intervals.end());
                side.totals[p].push_back(result["total"].get<double>());
            }
        }
    }
    for (Side& side : sides) save_screenshot(side);
    std::printf("over %d rounds:\n", rounds);
    for (int p = 0; p < 2; ++p) {
        for (const Side& side : sides) {
            std::printf("  %-22s %-6s frame interval median %5.1f ms, p95 %5.1f ms; pass median %6.0f ms\n",
                        kPasses[p].name, side.name, median(side.intervals[p]), percentile(side.intervals[p], 0.95),
                        median(side.totals[p]));
        }
    }
    for (int p = 0; p < 2; ++p) {
        std::printf("ratio ours / WebKit's choice, %s: pass %.2f, p95 frame %.2f\n", kPasses[p].name,
                    median(sides[0].totals[p]) / std::max(0.001, median(sides[1].totals[p])),
                    percentile(sides[0].intervals[p], 0.95) / std::max(0.001, percentile(sides[1].intervals[p], 0.95)));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int replies = argc > 2 ? std::max(1, std::atoi(argv[2])) : 24;
    try {
        return run(rounds, replies);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
