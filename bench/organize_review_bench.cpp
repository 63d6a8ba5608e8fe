// The plan review screen with plans of 2,000 and of 10,000 renames, in the real window under a private X
// display against the stand-in backend: the time from handing the plan to the view until its rows are
// painted, the keystroke-to-paint latency of moving through the rows with "j", the time from Apply to the
// end of the native run as the screen reports it, the highest step the progress row showed while the
// run went on, the resident size of this run's own web process before opening, with the plan open, after
// the run and once the screen is closed, and the page's heap after the collector's last full collection
// before opening and once closed. The peer of the opening is a plain list of the same names built in the
// same page by innerHTML, once per round after the rounds of each size so that its nodes are no part of
// the sizes; the ratio (ours / plain list) is printed per size.
//
// Every wait is bounded: the page records its own times and the benchmark polls them against a deadline,
// so a slow machine gives a clear failure line instead of a WebDriver script time-out and no figures.
//
// With `events` first, no review is opened: each round starts a run of the plan through the native command
// as the review would, so that only the run's events reach the page, and prints the web process's size and
// the page's heap after it; what grows over the rounds is what delivering the events leaves behind.
//
//   build/bench/organize_review_bench [rounds] [count ...]     (default 3 rounds of 2000 and of 10000)
//   build/bench/organize_review_bench events [rounds] [count]  (default 6 rounds of 10000)
//   ONDREL_BENCH_BINARY=path runs that build of the program instead of this build's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "own_processes.hpp"
#include "sample_statistics.hpp"
#include "support/app_window.hpp"
#include "support/sign_in_script.hpp"
#include "support/stand_in_backend.hpp"

namespace {

namespace fs = std::filesystem;
using ondrel::bench::median;
using ondrel::bench::percentile;
using ondrel::testing::Json;
using namespace std::chrono_literals;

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

// Hands the plan to the view as a navigation that carries it; `window.__benchOpen` gets the time until
// its rows are painted.
constexpr const char* kOpenPlan = R"JS(
    const [payload, key, total] = arguments;
    window.__benchOpen = null;
    const start = performance.now();
    // After this script has answered, so that a long render does not hold the WebDriver request.
    setTimeout(() => {
        history.pushState({usr: {organizePlan: payload}, key, idx: history.length}, '', '/organize-files');
        dispatchEvent(new PopStateEvent('popstate', {state: history.state}));
        poll();
    }, 0);
    const poll = () => {
        if (document.querySelectorAll('[data-testid=organize-row]').length > 0 && document.querySelector('.review-counters')?.innerText.includes(total + ' total'))
            requestAnimationFrame(() => requestAnimationFrame(() => { window.__benchOpen = performance.now() - start; }));
        else setTimeout(poll, 5);
    };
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

// One "j" on the list and the time until the frame after the current row moved; -1 when it did not move
// within the page's limit (well inside WebDriver's own script time-out).
constexpr const char* kKeystroke = R"JS(
    const done = arguments[arguments.length - 1];
    const list = document.querySelector('.review-list');
    const before = document.querySelector('.review-row-current')?.dataset.rowId;
    const start = performance.now();
    list.dispatchEvent(new KeyboardEvent('keydown', {key: 'j', bubbles: true, cancelable: true}));
    const poll = () => {
        const now = document.querySelector('.review-row-current')?.dataset.rowId;
        if (now !== undefined && now !== before) requestAnimationFrame(() => done(performance.now() - start));
        else if (performance.now() - start > 10000) done(-1);
        else requestAnimationFrame(poll);
    };
    poll();
)JS";

// Clicks Apply; `window.__benchApply` follows the progress rows and gets the time until the screen
// reports the end of the run (or the failure it reports).
constexpr const char* kApply = R"JS(
    const total = arguments[0];
    const state = window.__benchApply = {ms: null, lastStep: null, text: null};
    // The notice of an earlier round may still be shown: only a new one ends this run.
    const notices = (text) => text.split(total + ' file operations applied successfully.').length - 1;
    const before = notices(document.body.innerText);
    const start = performance.now();
    setTimeout(() => { document.querySelector('[data-testid=organize-apply]').click(); poll(); }, 0);
    const poll = () => {
        const text = document.body.innerText;
        const step = /Step (\d+) of/.exec(text);
        if (step) state.lastStep = Number(step[1]);
        if (notices(text) > before) state.ms = performance.now() - start;
        else if (text.includes('rolled back') || text.includes('Failed to apply') || text.includes('timed out')) { state.ms = -1; state.text = text.slice(0, 400); }
        else setTimeout(poll, 10);
    };
)JS";

// Starts the plan's run through the native command with no review open, and counts in
// `window.__benchRun` the events that reach the page until the run's own completion: the page's entry
// is wrapped once, and each event still goes on to it.
constexpr const char* kRunWithoutReview = R"JS(
    const [request, scope] = arguments;
    if (!window.__benchRun) {
        const pageEntry = window.__ONDREL_EVENT__;
        window.__ONDREL_EVENT__ = (event, payload) => {
            const run = window.__benchRun;
            run.events += 1;
            if (event === 'organize-execution-completed' && payload?.toolCallId === run.toolCallId) run.done = true;
            if (pageEntry) pageEntry(event, payload);
        };
    }
    window.__benchRun = {toolCallId: request.toolCallId, events: 0, done: null, error: null};
    const grantToken = sessionStorage.getItem('ondrel:fb-grant-token:' + scope);
    window.webkit.messageHandlers.ondrel.postMessage({key: 'start_organize_execution',
        args: JSON.stringify({request, grantToken})})
      .then((reply) => {
        const envelope = typeof reply === 'string' ? JSON.parse(reply) : reply;
        if (!envelope.ok) window.__benchRun.error = JSON.stringify(envelope.error);
      }, (e) => { window.__benchRun.error = String(e); });
    return null;
)JS";

// The resident size of this run's own web process: the machine may run other windows of the program.
long web_process_rss_kib() { return ondrel::bench::largest_own_rss_kib("WebKitWebProces"); }

// The page's JavaScript heap as JavaScriptCore's collector reports it when asked to (JSC_logGC, read
// from the program's log): the live size after the last full collection of the largest heap, and how many
// full collections there were. Resident size alone mixes what the page keeps with garbage not yet
// collected and memory the allocator holds for reuse; this figure is what the page keeps.
struct HeapFigure {
    long live_kib = -1;
    int full_collections = 0;
};

HeapFigure page_heap(const fs::path& log) {
    std::ifstream in(log);
    std::map<std::string, HeapFigure> heaps;
    std::map<std::string, bool> full_running;
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("[GC<")) continue;
        const auto close = line.find('>');
        if (close == std::string::npos) continue;
        const std::string heap = line.substr(4, close - 4);
        if (line.find(" START ") != std::string::npos)
            full_running[heap] = line.find("=> FullCollection") != std::string::npos;
        const auto end = line.rfind(" END]");
        if (end == std::string::npos || !full_running[heap]) continue;
        // "... => 24417kb, p=… END]": the size left after the collection.
        const auto arrow = line.rfind("=> ", end);
        if (arrow == std::string::npos) continue;
        heaps[heap].live_kib = std::atol(line.c_str() + arrow + 3);
        ++heaps[heap].full_collections;
        full_running[heap] = false;
    }
    HeapFigure largest;
    for (const auto& [heap, figure] : heaps) {
        if (figure.live_kib > largest.live_kib) largest = figure;
    }
    return largest;
}

std::string heap_text(const HeapFigure& figure) {
    if (figure.live_kib < 0) return "no full collection logged yet";
    return std::to_string(figure.live_kib) + " KiB live after full collection " +
           std::to_string(figure.full_collections);
}

// Polls a page value until it is set or `limit` passes on the real clock.
std::optional<Json> await_page_value(ondrel::testing::WebDriverSession& s, const std::string& expression,
                                     std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            Json value = s.execute("return " + expression + " ?? null;");
            if (!value.is_null()) return value;
        } catch (const std::exception& error) {
            // A page busy past the client's own request limit: ask again until the deadline.
            std::fprintf(stderr, "organize_review_bench: still waiting for %s (%s)\n", expression.c_str(),
                         error.what());
        }
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

void phase(const std::string& what) { std::fprintf(stderr, "organize_review_bench: %s\n", what.c_str()); }

int fail(const std::string& what) {
    std::fprintf(stderr, "organize_review_bench: %s\n", what.c_str());
    return 1;
}

}  // namespace

int run(int rounds, const std::vector<int>& counts, bool events_only);

int main(int argc, char** argv) {
    // Figures are printed as they are measured; line buffering keeps them when a later step fails.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool events_only = argc > 1 && std::string(argv[1]) == "events";
    const int first = events_only ? 2 : 1;
    const int rounds = argc > first ? std::max(1, std::atoi(argv[first])) : (events_only ? 6 : 3);
    std::vector<int> counts;
    for (int i = first + 1; i < argc; ++i) counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty()) counts = events_only ? std::vector<int>{10000} : std::vector<int>{2000, 10000};
    try {
        return run(rounds, counts, events_only);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}

int run_size(ondrel::testing::AppWindow& window, const std::string& scope, int rounds, int operations_count);
int run_events(ondrel::testing::AppWindow& window, const std::string& scope, int rounds, int operations_count);

int run(int rounds, const std::vector<int>& counts, bool events_only) {
    const std::string url = ONDREL_PAGE_BACKEND_URL;
    const std::string loopback = "http://127.0.0.1:";
    if (!url.starts_with(loopback)) {
        std::fprintf(stderr, "the page was not built for the local stand-in backend\n");
        return 1;
    }
    ondrel::testing::StandInBackend backend(
        ondrel::testing::StandInOptions{.port = url.substr(loopback.size()),
                                        .publishable_key = ONDREL_PAGE_BACKEND_KEY});
    // The collector's log gives the page's heap: WebKit gives the page no heap figure of its own.
    // ONDREL_BENCH_BINARY runs another build of the program, for a before and after on the same machine.
    const char* other = std::getenv("ONDREL_BENCH_BINARY");
    ondrel::testing::AppWindow window(
        ondrel::testing::AppWindowOptions{.binary = other != nullptr && *other != '\0' ? other : ONDREL_BINARY,
                                          .env = {{"JSC_logGC", "1"}}});
    auto& s = window.session();
    if (!s.wait_for("!!document.getElementById('email')", 60s)) return fail("the sign-in form did not appear");
    if (s.execute(ondrel::testing::kSignInThroughForm,
                  Json::array({{{"email", backend.demo_email()}, {"password", backend.demo_password()}}})) != Json())
        return fail("the sign-in form could not be sent");
    if (!s.wait_for("!!document.querySelector('.sidebar .account-trigger')", 60s))
        return fail("signing in did not finish");
    const std::string scope = "organize:" + backend.org_id();
    phase("signed in");
    for (const int count : counts) {
        const int failed =
            events_only ? run_events(window, scope, rounds, count) : run_size(window, scope, rounds, count);
        if (failed != 0) return failed;
    }
    return 0;
}

// One round's folder of files to rename, granted to the organize scope: the renames as full paths, and the
// new names alone.
struct PlanFolder {
    int plan = 0;
    fs::path folder;
    std::vector<std::pair<std::string, std::string>> renames;
    Json names = Json::array();
};

std::optional<PlanFolder> granted_plan_folder(ondrel::testing::AppWindow& window, const std::string& scope, int round,
                                              int operations_count) {
    static int plan_number = 0;
    PlanFolder out;
    out.plan = plan_number++;
    out.folder = window.root().path() / ("plan-" + std::to_string(out.plan));
    fs::create_directories(out.folder);
    for (int i = 0; i < operations_count; ++i) {
        char source[32], destination[48];
        std::snprintf(source, sizeof source, "scan-%05d.pdf", i);
        std::snprintf(destination, sizeof destination, "Invoice-%05d-2024_03_05.pdf", i);
        std::ofstream(out.folder / source) << "%PDF-1.4\n% bench " << i << "\n";
        out.renames.emplace_back((out.folder / source).string(), (out.folder / destination).string());
        out.names.push_back(destination);
    }
    window.queue_dialog_answer(std::vector<std::string>{out.folder.string()});
    phase("round " + std::to_string(round + 1) + ": files written, granting the folder");
    if (const Json granted = window.session().execute_async(kGrant, Json::array({scope})); granted != Json()) {
        fail("granting the folder: " + granted.dump());
        return std::nullopt;
    }
    return out;
}

int run_size(ondrel::testing::AppWindow& window, const std::string& scope, int rounds, int operations_count) {
    auto& s = window.session();
    const std::string total = std::to_string(operations_count);

    std::vector<double> ours, peer, keys, applies;
    std::vector<double> steps_seen;
    long rss_before = 0, rss_open = 0, rss_after = 0, rss_closed = 0;
    HeapFigure heap_before, heap_closed;
    std::vector<double> growth;
    std::vector<Json> peer_names;
    const fs::path log = window.root().path() / "webdriver.log";
    for (int round = 0; round < rounds; ++round) {
        auto granted = granted_plan_folder(window, scope, round, operations_count);
        if (!granted) return 1;
        const int plan = granted->plan;
        const fs::path& folder = granted->folder;
        Json operations = Json::array();
        for (const auto& [source, destination] : granted->renames)
            operations.push_back(
                {{"operationType", "rename"}, {"sourcePath", source}, {"destinationPath", destination}});
        Json names = std::move(granted->names);
        const Json payload = {{"input", {{"operations", operations}, {"pickedRoot", folder.string()}}},
                              {"pickedRoot", folder.string()},
                              {"toolCallId", "bench-" + std::to_string(plan)},
                              {"grantConversationId", scope}};

        rss_before = web_process_rss_kib();
        if (rss_before == 0) return fail("no web process of this run's program was found");
        heap_before = page_heap(log);
        phase("opening the plan");
        s.execute(kOpenPlan, Json::array({payload, "bench-" + std::to_string(plan), operations_count}));
        const auto opened = await_page_value(s, "window.__benchOpen", 120s);
        if (!opened) return fail("the review screen did not paint its " + total + " rows within 120 s");
        ours.push_back(opened->get<double>());
        rss_open = web_process_rss_kib();
        std::printf("%d operations, round %d: open %.1f ms, web process %ld KiB with the plan open\n", operations_count,
                    round + 1, ours.back(), rss_open);

        phase("opened; moving through the rows");
        s.execute("document.querySelector('[data-testid=organize-row]').click();");
        int missed = 0;
        for (int k = 0; k < 60; ++k) {
            const double ms = s.execute_async(kKeystroke).get<double>();
            if (ms < 0) ++missed;
            else keys.push_back(ms);
        }
        if (missed > 0) std::printf("round %d: %d of 60 presses of j moved no row within 10 s\n", round + 1, missed);
        std::printf("round %d: keystroke to paint so far: median %.1f ms, p95 %.1f ms\n", round + 1, median(keys),
                    percentile(keys, 0.95));

        s.execute(
            "[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Accept All').click();");
        if (!s.wait_for(
                "document.querySelector('[data-testid=organize-apply]')?.textContent === 'Apply (" + total + ")'", 60s))
            return fail("Accept All did not make Apply (" + total + ") within 60 s");
        phase("applying");
        s.execute(kApply, Json::array({operations_count}));
        const auto applied = await_page_value(s, "window.__benchApply?.ms", 900s);
        const Json seen = s.execute("return window.__benchApply;");
        if (!applied)
            return fail("the run did not end within 900 s; last progress row: step " + seen["lastStep"].dump());
        if (applied->get<double>() < 0) return fail("the run failed: " + seen["text"].dump());
        applies.push_back(applied->get<double>());
        rss_after = web_process_rss_kib();
        steps_seen.push_back(seen["lastStep"].is_number() ? seen["lastStep"].get<double>() : 0);
        std::printf("%d operations, round %d: apply to done %.1f ms, last progress row seen: step %s\n",
                    operations_count, round + 1, applies.back(), seen["lastStep"].dump().c_str());
        s.wait_for("location.pathname === '/'", 30s);
        // What the closed screen leaves behind, once the page has had the time to let it go.
        std::this_thread::sleep_for(3s);
        rss_closed = web_process_rss_kib();
        heap_closed = page_heap(log);
        std::printf(
            "%d operations, round %d: web process %ld KiB once the screen is closed; page heap before %s, "
            "once closed %s\n",
            operations_count, round + 1, rss_closed, heap_text(heap_before).c_str(), heap_text(heap_closed).c_str());
        growth.push_back(static_cast<double>(rss_closed - rss_before));
        peer_names.push_back(std::move(names));
    }
    // The peer's lists come after the rounds of the size, so that their nodes (garbage until the collector
    // meets them) are no part of any round's sizes.
    for (int round = 0; round < rounds; ++round) {
        peer.push_back(s.execute_async(kPlainList, Json::array({peer_names[round]})).get<double>());
        std::printf("%d operations, plain list %d: %.1f ms\n", operations_count, round + 1, peer.back());
    }
    std::printf("%d operations: keystroke to paint (j, %zu presses): median %.1f ms, p95 %.1f ms\n", operations_count,
                keys.size(), median(keys), percentile(keys, 0.95));
    std::printf(
        "%d operations: web process resident size: %ld KiB before opening, %ld KiB with the plan open, %ld KiB "
        "after the run, %ld KiB once closed (%+ld KiB against before)\n",
        operations_count, rss_before, rss_open, rss_after, rss_closed, rss_closed - rss_before);
    std::printf("%d operations: once closed against before opening, median of the rounds: %+.0f KiB\n",
                operations_count, median(growth));
    std::printf("%d operations: page heap (last round): before opening %s; once closed %s\n", operations_count,
                heap_text(heap_before).c_str(), heap_text(heap_closed).c_str());
    std::printf("%d operations: open the review screen: median %.1f ms\n", operations_count, median(ours));
    std::printf("%d operations: Apply to the end of the run: median %.1f ms, highest step shown: median %.0f\n",
                operations_count, median(applies), median(steps_seen));
    std::printf("%d operations: ratio open (ours / plain list of the same names): %.2f\n", operations_count,
                median(ours) / std::max(0.001, median(peer)));
    return 0;
}

int run_events(ondrel::testing::AppWindow& window, const std::string& scope, int rounds, int operations_count) {
    auto& s = window.session();
    const fs::path log = window.root().path() / "webdriver.log";
    const long rss_start = web_process_rss_kib();
    if (rss_start == 0) return fail("no web process of this run's program was found");
    std::printf("%d operations, no review open: web process %ld KiB before the first run; page heap %s\n",
                operations_count, rss_start, heap_text(page_heap(log)).c_str());
    std::vector<double> growth;
    long rss_previous = rss_start;
    for (int round = 0; round < rounds; ++round) {
        auto granted = granted_plan_folder(window, scope, round, operations_count);
        if (!granted) return 1;
        Json operations = Json::array();
        int id = 0;
        for (const auto& [source, destination] : granted->renames)
            operations.push_back({{"id", "op-" + std::to_string(id++)},
                                  {"operation", "rename"},
                                  {"sourcePath", source},
                                  {"destinationPath", destination}});
        const Json request = {{"pickedRoot", granted->folder.string()},
                              {"toolCallId", "bench-events-" + std::to_string(granted->plan)},
                              {"operations", std::move(operations)},
                              {"delimiter", "-"}};
        phase("running without a review");
        s.execute(kRunWithoutReview, Json::array({request, scope}));
        const auto done = await_page_value(s, "(window.__benchRun.done || window.__benchRun.error)", 900s);
        const Json run = s.execute("return window.__benchRun;");
        if (!done) return fail("the run's completion did not reach the page within 900 s: " + run.dump());
        if (!run["error"].is_null()) return fail("the run did not start: " + run["error"].dump());
        // Settled as the review's rounds are once closed.
        std::this_thread::sleep_for(3s);
        const long rss = web_process_rss_kib();
        growth.push_back(static_cast<double>(rss - rss_previous));
        std::printf(
            "%d operations, no review open, round %d: %s events reached the page; web process %ld KiB (%+ld KiB "
            "against the round before, %+ld KiB against the start); page heap %s\n",
            operations_count, round + 1, run["events"].dump().c_str(), rss, rss - rss_previous, rss - rss_start,
            heap_text(page_heap(log)).c_str());
        rss_previous = rss;
    }
    std::printf("%d operations, no review open: growth a round: median %+.0f KiB; after %d rounds %+ld KiB\n",
                operations_count, median(growth), rounds, rss_previous - rss_start);
    return 0;
}
