// The plan review screen with a plan of 2,000 renames, in the real window under a private X display
// against the stand-in backend: the time from handing the plan to the view until its rows are painted,
// the keystroke-to-paint latency of moving through the rows with "j", the time from Apply to the end of
// the native run as the screen reports it, and the web process's resident size before and after. The
// peer of the opening is a plain list of the same 2,000 names built in the same page by innerHTML; the
// two are interleaved and the ratio (ours / plain list) is printed last.
//
//   build/bench/organize_review_bench [rounds]     (default 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/app_window.hpp"
#include "support/sign_in_script.hpp"
#include "support/stand_in_backend.hpp"

namespace {

namespace fs = std::filesystem;
using ondrel::testing::Json;
using namespace std::chrono_literals;

constexpr int kOperations = 2000;

// Grants the folder to the organize scope through the native command, as the page's picker does.
constexpr const char* kGrant = R"JS(
    const [scope, done] = [arguments[0], arguments[arguments.length - 1]];
    window.webkit.messageHandlers.ondrel.postMessage({key: 'grant_file_bank_paths',
        args: JSON.stringify({request: {conversationId: scope, selectionKind: 'folder', extensions: []}})})
      .then((reply) => {
        const envelope = typeof reply === 'string' ? JSON.parse(reply) : reply;
        if (!envelope.ok) return done('grant failed: ' + JSON.stringify(envelope.error));
        sessionStorage.setItem('ondrel:fb-grant-token:' + scope, envelope.value.grantToken);
        done(null);
      }, (e) => done(String(e)));
)JS";

// Hands the plan to the view as a navigation that carries it, and answers once its rows are painted.
constexpr const char* kOpenPlan = R"JS(
    const [payload, key, done] = arguments;
    const start = performance.now();
    history.pushState({usr: {organizePlan: payload}, key, idx: history.length}, '', '/organize-files');
    dispatchEvent(new PopStateEvent('popstate', {state: history.state}));
    const poll = () => {
        if (document.querySelectorAll('[data-testid=organize-row]').length > 0 && document.querySelector('.review-counters')?.innerText.includes('2000 total'))
            requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - start)));
        else setTimeout(poll, 5);
    };
    poll();
)JS";

// The peer: the same names as a plain list, built and painted.
constexpr const char* kPlainList = R"JS(
    const [names, done] = arguments;
    const start = performance.now();
    const host = document.createElement('ol');
    host.style.cssText = 'position:fixed;inset:0;overflow:auto;background:white;z-index:99';
    host.innerHTML = names.map((n) => '<li><input type=checkbox> ' + n + ' <button>Accept</button></li>').join('');
    document.body.appendChild(host);
    requestAnimationFrame(() => requestAnimationFrame(() => { const t = performance.now() - start; host.remove(); done(t); }));
)JS";

// One "j" on the list and the time until the frame after the current row moved.
constexpr const char* kKeystroke = R"JS(
    const done = arguments[arguments.length - 1];
    const list = document.querySelector('.review-list');
    const before = document.querySelector('.review-row-current')?.dataset.rowId;
    const start = performance.now();
    list.dispatchEvent(new KeyboardEvent('keydown', {key: 'j', bubbles: true, cancelable: true}));
    const poll = () => {
        const now = document.querySelector('.review-row-current')?.dataset.rowId;
        if (now !== undefined && now !== before) requestAnimationFrame(() => done(performance.now() - start));
        else requestAnimationFrame(poll);
    };
    poll();
)JS";

constexpr const char* kApply = R"JS(
    const done = arguments[arguments.length - 1];
    const start = performance.now();
    let lastStep = null;
    document.querySelector('[data-testid=organize-apply]').click();
    const poll = () => {
        const text = document.body.innerText;
        const step = /Step (\d+) of/.exec(text);
        if (step) lastStep = Number(step[1]);
        if (text.includes('2000 file operations applied successfully.')) done({ms: performance.now() - start, lastStep});
        else if (text.includes('rolled back') || text.includes('Failed to apply')) done({ms: -1, lastStep, text: text.slice(0, 400)});
        else setTimeout(poll, 10);
    };
    poll();
)JS";

long web_process_rss_kib() {
    long total = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (!(comm >> name) || name.rfind("WebKitWebProces", 0) != 0) continue;
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmRSS:", 0) == 0) total = std::max(total, std::atol(line.c_str() + 6));
        }
    }
    return total;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string url = ONDREL_PAGE_BACKEND_URL;
    const std::string loopback = "http://127.0.0.1:";
    if (!url.starts_with(loopback)) {
        std::fprintf(stderr, "the page was not built for the local stand-in backend\n");
        return 1;
    }
    ondrel::testing::StandInBackend backend(ondrel::testing::StandInOptions{.port = url.substr(loopback.size()), .publishable_key = ONDREL_PAGE_BACKEND_KEY});
    ondrel::testing::AppWindow window;
    auto& s = window.session();
    if (!s.wait_for("!!document.getElementById('email')", 30s)) return 1;
    if (s.execute(ondrel::testing::kSignInThroughForm, Json::array({{{"email", backend.demo_email()}, {"password", backend.demo_password()}}})) != Json()) return 1;
    if (!s.wait_for("!!document.querySelector('.sidebar .account-trigger')", 30s)) return 1;
    const std::string scope = "organize:" + backend.org_id();

    std::vector<double> ours, peer, keys, applies;
    long rss_before = 0, rss_open = 0, rss_after = 0;
    for (int round = 0; round < rounds; ++round) {
        const fs::path folder = window.root().path() / ("plan-" + std::to_string(round));
        fs::create_directories(folder);
        Json operations = Json::array();
        Json names = Json::array();
        for (int i = 0; i < kOperations; ++i) {
            char source[32], destination[48];
            std::snprintf(source, sizeof source, "scan-%04d.pdf", i);
            std::snprintf(destination, sizeof destination, "Invoice-%04d-2024_03_05.pdf", i);
            std::ofstream(folder / source) << "%PDF-1.4\n% bench " << i << "\n";
            operations.push_back({{"operationType", "rename"}, {"sourcePath", (folder / source).string()}, {"destinationPath", (folder / destination).string()}});
            names.push_back(destination);
        }
        window.queue_dialog_answer(std::vector<std::string>{folder.string()});
        if (s.execute_async(kGrant, Json::array({scope})) != Json()) return 1;
        const Json payload = {{"input", {{"operations", operations}, {"pickedRoot", folder.string()}}},
                              {"pickedRoot", folder.string()},
                              {"toolCallId", "bench-" + std::to_string(round)},
                              {"grantConversationId", scope}};

        rss_before = web_process_rss_kib();
        peer.push_back(s.execute_async(kPlainList, Json::array({names})).get<double>());
        ours.push_back(s.execute_async(kOpenPlan, Json::array({payload, "bench-" + std::to_string(round)})).get<double>());
        rss_open = web_process_rss_kib();

        s.execute("document.querySelector('[data-testid=organize-row]').click();");
        for (int k = 0; k < 60; ++k) keys.push_back(s.execute_async(kKeystroke).get<double>());

        s.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Accept All').click();");
        if (!s.wait_for("document.querySelector('[data-testid=organize-apply]')?.textContent === 'Apply (2000)'", 30s)) return 1;
        const Json applied = s.execute_async(kApply);
        applies.push_back(applied["ms"].get<double>());
        rss_after = web_process_rss_kib();
        std::printf("round %d: open %.1f ms (plain list %.1f ms), apply to done %.1f ms, last progress row seen: step %s\n", round + 1, ours.back(),
                    peer.back(), applies.back(), applied["lastStep"].dump().c_str());
        s.wait_for("location.pathname === '/'", 30s);
    }
    std::printf("keystroke to paint (j, %zu presses): median %.1f ms, p95 %.1f ms\n", keys.size(), median(keys), percentile(keys, 0.95));
    std::printf("web process resident size: %ld KiB before opening, %ld KiB with the plan open, %ld KiB after the run\n", rss_before, rss_open, rss_after);
    std::printf("open the review screen with %d operations: median %.1f ms\n", kOperations, median(ours));
    std::printf("Apply to the end of the run: median %.1f ms\n", median(applies));
    std::printf("ratio open (ours / plain list of the same names): %.2f\n", median(ours) / std::max(0.001, median(peer)));
    return 0;
}
