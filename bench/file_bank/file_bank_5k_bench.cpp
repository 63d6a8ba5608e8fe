// A folder of 5,000 small documents (PDFs and plain texts, one in ten already held by the backend) added
// to a chat tab of the real window under a private X display against the stand-in backend: the time from
// the picker's answer until the file bank holds every file recognised or uploaded, the peak resident size
// of the program and of its web process, the page's JS heap where WebKit gives one, and the frames the
// page dropped while its panel updated. The peer is the same folder through the native commands alone,
// as the page calls them (scan, content lookup, upload of the rest), in process. Each side works in an
// organisation of its own made for the round; the sides are interleaved and the ratio (ours / peer) is
// printed last.
//
//   build/bench/file_bank_5k_bench [rounds] [documents[,documents...]]     (default 2 rounds of 5,000
//   documents; the documents are made once under ONDREL_FILE_BANK_BENCH_DIR, else
//   $TMPDIR/ondrel-file-bank-5k-bench, and reused; a smaller folder is for trying the benchmark out).
//   Several sizes ("1000,5000") run one after another, each with its folder and rounds, and end with the
//   time per document and the peaks at each size beside those of the smallest: growth that is linear
//   keeps the time per document.
//
// The stand-in's job pipeline is kept still: processing is not part of recognising or uploading.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/file_bank/bench_app.hpp"
#include "bench/own_processes.hpp"
#include "support/app_window.hpp"
#include "support/chat_scripts.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/sign_in_script.hpp"
#include "support/stand_in_backend.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using ondrel::testing::Json;
using namespace std::chrono_literals;

int documents_in_folder = 5000;       // a smaller folder may be asked for, to try the benchmark out
constexpr int kHeldEvery = 10;        // every tenth document is in the backend before the folder is added
constexpr auto kSettleBound = 60min;  // the page took about 25 minutes on a loaded machine

// --- The documents -------------------------------------------------------------------------------

fs::path bench_base() {
    if (const char* dir = std::getenv("ONDREL_FILE_BANK_BENCH_DIR"); dir != nullptr && *dir != '\0') return dir;
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / "ondrel-file-bank-5k-bench";
}

std::string document_name(int i) {
    static constexpr const char* kKinds[] = {"Invoice", "W-2",           "1099-INT", "Bank Statement",
                                             "Receipt", "1098 Mortgage", "K-1"};
    switch (i % 10) {
        case 3: return fmt::format("notes-{:04}.txt", i);
        case 6: return fmt::format("ledger-{:04}.csv", i);
        case 9: return fmt::format("memo-{:04}.md", i);
        default: return fmt::format("{} client {:03} {:04}.pdf", kKinds[i % 7], i % 137, i);
    }
}

// Makes the documents once in a folder this benchmark owns (its marker says so) and reuses them after.
fs::path ensure_documents() {
    const fs::path base = bench_base();
    const std::string name =
        documents_in_folder == 5000 ? "Clients 2024" : fmt::format("Clients 2024 ({})", documents_in_folder);
    const fs::path folder = base / name;
    const fs::path marker = base / ("made-by-file-bank-5k-bench " + name);
    if (fs::exists(marker)) {
        int count = 0;
        for (const auto& e : fs::directory_iterator(folder)) count += e.is_regular_file() ? 1 : 0;
        if (count == documents_in_folder) return folder;
        throw std::runtime_error(fmt::format("{} holds {} files, not {}: remove {} to have them made again",
                                             folder.string(), count, documents_in_folder, base.string()));
    }
    if (fs::exists(base) && !fs::is_empty(base) && !fs::exists(base / "made-by-file-bank-5k-bench Clients 2024") &&
        std::none_of(fs::directory_iterator(base), fs::directory_iterator(), [](const auto& e) {
            return e.path().filename().string().starts_with("made-by-file-bank-5k-bench");
        })) {
        throw std::runtime_error(base.string() +
                                 " exists and was not made by this benchmark; set ONDREL_FILE_BANK_BENCH_DIR");
    }
    fs::create_directories(folder);
    for (int i = 0; i < documents_in_folder; ++i) {
        const fs::path path = folder / document_name(i);
        const std::string name = path.filename().string();
        if (name.ends_with(".pdf")) {
            // Distinct contents: a page count of 1 to 3 and a width per document.
            std::vector<int> widths(1 + i % 3, 200 + i);
            ondrel::testing::write_pdf(path, widths);
        } else if (name.ends_with(".csv")) {
            ondrel::testing::write_file(path, fmt::format("date,payee,amount\n2024-03-{:02},Payee {},{}.{:02}\n",
                                                          1 + i % 28, i, i * 7 % 5000, i % 100));
        } else {
            ondrel::testing::write_file(
                path, fmt::format("# Client {}\n\nCall about document {} before the filing deadline.\n", i % 137, i));
        }
    }
    ondrel::testing::write_file(marker, "documents of build/bench/file_bank_5k_bench\n");
    return folder;
}

// --- Processes of this run -----------------------------------------------------------------------

std::optional<pid_t> descendant_named(const std::string& prefix) {
    for (const auto& p : ondrel::bench::own_processes()) {
        if (p.comm.starts_with(prefix)) return p.pid;
    }
    return std::nullopt;
}

using ondrel::bench::status_kib;

// Processor time a process has used so far (user and system, its threads included), in seconds.
double cpu_seconds(pid_t pid) {
    std::ifstream stat(fmt::format("/proc/{}/stat", pid));
    std::string line;
    if (!std::getline(stat, line)) return 0;
    const auto close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && rest >> field; ++index) {
        if (index == 14) utime = std::stoull(field);
        if (index == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

bool reset_peak(pid_t pid) {
    std::ofstream clear(fmt::format("/proc/{}/clear_refs", pid));
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// Samples the resident size of the program and of its web process until stopped, beside their own peaks.
class ResidentSampler {
public:
    ResidentSampler(pid_t program, pid_t web) : program_(program), web_(web) {
        peaks_reset_ = reset_peak(program_) && reset_peak(web_);
        thread_ = std::thread([this] {
            while (!stop_) {
                program_max_ = std::max(program_max_.load(), status_kib(program_, "VmRSS"));
                web_max_ = std::max(web_max_.load(), status_kib(web_, "VmRSS"));
                std::this_thread::sleep_for(50ms);
            }
        });
    }
    ~ResidentSampler() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // The kernel's peak since the reset, or the sampled peak when the reset was refused.
    long program_peak() const { return peaks_reset_ ? status_kib(program_, "VmHWM") : program_max_.load(); }
    long web_peak() const { return peaks_reset_ ? status_kib(web_, "VmHWM") : web_max_.load(); }
    long program_sampled() const { return program_max_; }
    long web_sampled() const { return web_max_; }
    bool peaks_reset() const { return peaks_reset_; }

private:
    pid_t program_, web_;
    bool peaks_reset_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<long> program_max_{0}, web_max_{0};
    std::thread thread_;
};

// --- The page ------------------------------------------------------------------------------------

// Watches the file bank from before the folder is added: every animation frame's time, the review
// dialog (its "Process" pressed as soon as it can be), and the panel's state until every file has left
// "pending" and "uploading". The state is the one the panel was last rendered with: the props of the
// panel in the tree React last committed.
constexpr const char* kWatch = R"JS(
    const [expected, ingestsExpected] = arguments;
    const w = window.__fileBankBench = {expected, frames: [], t0: null, reviewShown: null, settled: null, routed: null, last: null,
                                        heapPeak: null, stop: false};
    // Backend requests (from the resource timeline) and native commands, each as [start, end]: the time
    // with none in flight is the page's own work.
    w.io = {requests: [], natives: [], nativeTracked: false};
    new PerformanceObserver((list) => {
        for (const e of list.getEntries()) w.io.requests.push([e.startTime, e.responseEnd, new URL(e.name).pathname.replace(/\/object\/files\/.*/, '/object/files')]);
    }).observe({type: 'resource'});
    const handler = window.webkit?.messageHandlers?.ondrel;
    if (handler) {
        const postBefore = handler.postMessage.bind(handler);
        try {
            handler.postMessage = (message) => {
                const span = [performance.now(), null, message?.key ?? '?'];
                w.io.natives.push(span);
                const reply = postBefore(message);
                Promise.resolve(reply).finally(() => { span[1] = performance.now(); });
                return reply;
            };
            w.io.nativeTracked = window.webkit.messageHandlers.ondrel.postMessage !== postBefore;
        } catch {}
    }
    const tick = (t) => { w.frames.push(t); if (!w.stop) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    const panelState = () => {
        const container = document.getElementById('root');
        const key = container && Object.keys(container).find((k) => k.startsWith('__reactContainer$'));
        const stack = key ? [container[key].stateNode.current] : [];
        while (stack.length > 0) {
            const fiber = stack.pop();
            const props = fiber.memoizedProps;
            if (props && typeof props.onCancelOutstanding === 'function' && Array.isArray(props.state?.entries)) return props.state;
            if (fiber.sibling) stack.push(fiber.sibling);
            if (fiber.child) stack.push(fiber.child);
        }
        return null;
    };
    const watch = () => {
        if (performance.memory) w.heapPeak = Math.max(w.heapPeak ?? 0, performance.memory.usedJSHeapSize);
        if (w.reviewShown === null) {
            const process = document.querySelector('.folder-review .dialog-actions button.primary');
            if (process && !process.disabled) {
                w.reviewShown = performance.now();
                process.click();
            }
        }
        const state = panelState();
        if (state) {
            const counts = {};
            let total = 0, discovering = false, rehydrating = 0;
            for (const entry of state.entries) {
                if (entry.status === 'discovering') discovering = true;
                for (const file of entry.files) {
                    counts[file.status] = (counts[file.status] ?? 0) + 1;
                    total += 1;
                    if (file.substatus === 'rehydrating') rehydrating += 1;
                }
            }
            w.last = {counts, total, discovering, rehydrating, summary: document.querySelector('.file-bank-summary')?.innerText ?? ''};
            if (w.settled === null && total === expected && !discovering && !counts.pending && !counts.uploading) w.settled = performance.now();
            // Then until every text file's ingest has answered and no rehydration is left running. The
            // answers are counted at the bridge where this script could wrap it; else from the panel, where
            // an answered ingest leaves its text file completed (or failed). A text whose ingest failed
            // goes on to classification and is never counted: once nothing has changed for the quiet
            // time the wait ends too, with the count it saw.
            const bridgeIngests = w.io.natives.filter(([, end, key]) => key === 'ingest_simple_text_file' && end !== null).length;
            let panelIngests = 0;
            for (const entry of state.entries) {
                for (const file of entry.files) {
                    const path = String(file.localPath ?? file.path ?? file.name ?? '');
                    if (!path.toLowerCase().endsWith('.pdf') && (file.status === 'completed' || file.status === 'failed')) panelIngests += 1;
                }
            }
            const ingested = w.io.nativeTracked ? bridgeIngests : panelIngests;
            const seen = JSON.stringify([ingested, rehydrating, counts]);
            if (seen !== w.lastSeen) { w.lastSeen = seen; w.lastChange = performance.now(); }
            const quiet = performance.now() - w.lastChange >= 20000;
            if (w.settled !== null && rehydrating === 0 && (ingested >= ingestsExpected || quiet)) {
                w.routed = performance.now();
                w.ingests = {seen: ingested, expected: ingestsExpected, counter: w.io.nativeTracked ? 'bridge' : 'panel', endedQuiet: ingested < ingestsExpected};
                w.stop = true;
                return;
            }
        }
        setTimeout(watch, 100);
    };
    setTimeout(watch, 100);
    return null;
)JS";

constexpr const char* kAddFolder = R"JS(
    const target = [...document.querySelectorAll('button, [role=menuitem]')].find((b) => b.textContent.trim() === arguments[0]);
    if (!target) return 'no button ' + arguments[0];
    window.__fileBankBench.t0 = performance.now();
    target.click();
    return null;
)JS";

// What the watch saw, with the frames of the update: gaps longer than two frames, and the frames lost in them.
constexpr const char* kWatchResult = R"JS(
    const w = window.__fileBankBench;
    const end = w.settled ?? performance.now();
    const frames = w.frames.filter((t) => t >= w.t0 && t <= end);
    const gaps = frames.slice(1).map((t, i) => t - frames[i]);
    const sorted = [...gaps].sort((a, b) => a - b);
    const frame = 1000 / 60;
    const long = gaps.filter((g) => g > 2 * frame);
    return {
        t0: w.t0, reviewShown: w.reviewShown, settled: w.settled, routed: w.routed, last: w.last, ingests: w.ingests ?? null,
        frames: frames.length,
        medianGap: sorted.length ? sorted[Math.floor(sorted.length / 2)] : null,
        longGaps: long.length,
        dropped: long.reduce((sum, g) => sum + Math.round(g / frame) - 1, 0),
        longest: sorted.length ? sorted[sorted.length - 1] : null,
        heapPeak: w.heapPeak,
        io: (() => {
            const spans = [...w.io.requests, ...w.io.natives.map(([a, b]) => [a, b ?? end])]
                .filter(([a, b]) => b >= w.t0 && a <= end).map(([a, b]) => [Math.max(a, w.t0), Math.min(b, end)])
                .sort((x, y) => x[0] - y[0]);
            let busy = 0, from = -Infinity, to = -Infinity;
            for (const [a, b] of spans) {
                if (a > to) { busy += to - from > 0 ? to - from : 0; from = a; to = b; } else to = Math.max(to, b);
            }
            busy += to - from > 0 ? to - from : 0;
            const within = (list) => list.filter(([a]) => a >= w.t0 && a <= end);
            // Per kind: how many, and their median and total time.
            const kinds = (list) => {
                const by = {};
                for (const [a, b, kind] of within(list)) (by[kind] ??= []).push((b ?? end) - a);
                return Object.entries(by).map(([kind, ds]) => {
                    ds.sort((x, y) => x - y);
                    return `${kind} ${ds.length}x median ${ds[Math.floor(ds.length / 2)].toFixed(0)} ms total ${ds.reduce((x, y) => x + y, 0).toFixed(0)} ms`;
                }).join('; ');
            };
            return {fetches: within(w.io.requests).length, natives: within(w.io.natives).length, busy, nativeTracked: w.io.nativeTracked,
                    requestKinds: kinds(w.io.requests), nativeKinds: kinds(w.io.natives)};
        })(),
        heapAvailable: !!performance.memory,
    };
)JS";

struct OursFigures {
    double picker_to_settled_ms = 0, picker_to_review_ms = 0, picker_to_routed_ms = -1;
    long program_peak_kib = 0, web_peak_kib = 0;
    long web_before_kib = 0;  // the web process's resident size as the folder was added: the page at rest
    int frames = 0, long_gaps = 0, dropped = 0;
    double median_gap_ms = 0, longest_gap_ms = 0;
    double program_cpu_s = 0, web_cpu_s = 0;
    Json last, io;
    std::optional<double> heap_peak;
};

struct PeerFigures {
    double ms = 0;
    long peak_kib = 0;
    std::size_t recognised = 0, uploaded = 0;
};

struct Organisation {
    std::string id;
    std::string email, password;  // of its owner, for the page
};

class Bench {
public:
    Bench(ondrel::testing::StandInBackend& backend, ondrel::testing::AppWindow& window, const fs::path& folder)
        : backend_(backend), window_(window), folder_(folder), app_(seed_root_.path()), grant_(app_.grant(folder)) {
        for (int i = 0; i < documents_in_folder; i += kHeldEvery) held_.push_back((folder / document_name(i)).string());
        demo_user_ = backend_.rest("GET", "org_members?org_id=eq." + backend_.org_id() + "&select=user_id")
                         .at(0)
                         .at("user_id")
                         .get<std::string>();
    }

    // A fresh organisation holding the held share, with the demo user in it (for the native side) and,
    // for the page, an owner of its own.
    Organisation organisation(const std::string& label) {
        Organisation org;
        org.email = fmt::format("bench-{}-{}@example.test", ::getpid(), label);
        org.password = "bench-password-" + label;
        using Plain = nlohmann::json;
        const auto owner = backend_.control("POST", "users", Plain{{"email", org.email}, {"password", org.password}})
                               .at("userId")
                               .get<std::string>();
        org.id = backend_
                     .control("POST", "orgs",
                              Plain{{"name", "Bench " + label},
                                    {"members", Plain::array({Plain{{"userId", owner}, {"role", "owner"}},
                                                              Plain{{"userId", demo_user_}, {"role", "member"}}})}})
                     .at("orgId")
                     .get<std::string>();
        const auto answer = app_.call("upload_files_to_storage", {{"request", access(org.id, held_)}});
        if (!answer.ok || answer.value["uploaded"].size() != held_.size()) {
            throw std::runtime_error("seeding the held share failed: " + answer.value.dump().substr(0, 500));
        }
        return org;
    }

    PeerFigures peer(const Organisation& org) {
        if (!ondrel::bench::reset_peak_resident_size())
            throw std::runtime_error("cannot restart this process's peak (/proc/self/clear_refs)");
        const auto start = std::chrono::steady_clock::now();
        const auto scan = app_.call(
            "scan_directory_for_file_bank",
            {{"request", {{"path", folder_.string()}, {"includeSubfolders", false}, {"grantToken", grant_}}}});
        if (!scan.ok) throw std::runtime_error("scan failed: " + scan.value.dump());
        std::vector<std::string> included;
        for (const auto& row : scan.value["includedFiles"]) included.push_back(row["path"].get<std::string>());
        const auto lookup = app_.call("find_existing_files_by_content", {{"request", access(org.id, included)}});
        if (!lookup.ok) throw std::runtime_error("content lookup failed: " + lookup.value.dump());
        std::vector<std::string> rest;
        for (const auto& path : included) {
            if (!lookup.value["matches"].contains(path)) rest.push_back(path);
        }
        auto request = access(org.id, rest);
        request["cancelKey"] = "bench-peer-" + org.id;
        const auto upload = app_.call("upload_files_to_storage", {{"request", request}});
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!upload.ok) throw std::runtime_error("upload failed: " + upload.value.dump().substr(0, 500));
        PeerFigures out{ms, static_cast<long>(ondrel::bench::proc_status_kib("VmHWM")), lookup.value["matches"].size(),
                        upload.value["uploaded"].size()};
        if (included.size() != static_cast<std::size_t>(documents_in_folder) || out.recognised != held_.size() ||
            out.uploaded != rest.size() || !upload.value["failed"].empty()) {
            throw std::runtime_error(fmt::format("native commands: {} scanned, {} recognised, {} uploaded, failed {}",
                                                 included.size(), out.recognised, out.uploaded,
                                                 upload.value["failed"].dump().substr(0, 300)));
        }
        return out;
    }

    OursFigures ours(const Organisation& org) {
        auto& s = window_.session();
        sign_out_if_signed_in();
        must(s.wait_for("!!document.getElementById('email')", 30s), "no sign-in form");
        must(s.execute(ondrel::testing::kSignInThroughForm,
                       Json::array({{{"email", org.email}, {"password", org.password}}})) == Json(),
             "sign-in form not filled");
        must(s.wait_for("!!document.querySelector('.chat-view .chat-textarea:not([disabled])') && "
                        "!!document.querySelector('.attach-menu button')",
                        60s),
             "the chat tab did not become ready");
        const auto program = descendant_named("ondrel");
        const auto web = descendant_named("WebKitWebProces");
        must(program.has_value() && web.has_value(),
             "the program or its web process was not found among this run's processes");

        window_.queue_dialog_answer(std::vector<std::string>{folder_.string()});
        int texts = 0;  // none of them is among the held share
        for (int i = 0; i < documents_in_folder; ++i) texts += document_name(i).ends_with(".pdf") ? 0 : 1;
        must(s.execute(kWatch, Json::array({documents_in_folder, texts})) == Json(), "watch not installed");
        const long web_before_kib = status_kib(*web, "VmRSS");
        ResidentSampler sampler(*program, *web);
        const double program_cpu_before = cpu_seconds(*program), web_cpu_before = cpu_seconds(*web);
        s.click(s.find_css(".attach-menu button"));
        must(s.wait_for("[...document.querySelectorAll('button, [role=menuitem]')].some((b) => b.textContent.trim() "
                        "=== 'Add Folder')",
                        10s),
             "no Add Folder in the attach menu");
        must(s.execute(kAddFolder, Json::array({"Add Folder"})) == Json(), "Add Folder not clicked");

        const auto deadline = std::chrono::steady_clock::now() + kSettleBound;
        Json result;
        for (;;) {
            std::this_thread::sleep_for(500ms);
            result = s.execute(kWatchResult);
            if (!result["routed"].is_null()) break;
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("the file bank did not settle within the bound; last seen: " +
                                         result["last"].dump());
            }
        }
        sampler.stop();
        OursFigures out;
        out.program_cpu_s = cpu_seconds(*program) - program_cpu_before;
        out.web_cpu_s = cpu_seconds(*web) - web_cpu_before;
        out.picker_to_settled_ms = result["settled"].get<double>() - result["t0"].get<double>();
        out.picker_to_routed_ms = result["routed"].get<double>() - result["t0"].get<double>();
        out.picker_to_review_ms =
            result["reviewShown"].is_null() ? -1 : result["reviewShown"].get<double>() - result["t0"].get<double>();
        out.program_peak_kib = sampler.program_peak();
        out.web_peak_kib = sampler.web_peak();
        out.web_before_kib = web_before_kib;
        out.frames = result["frames"].get<int>();
        out.long_gaps = result["longGaps"].get<int>();
        out.dropped = result["dropped"].get<int>();
        out.median_gap_ms = result["medianGap"].is_null() ? 0 : result["medianGap"].get<double>();
        out.longest_gap_ms = result["longest"].is_null() ? 0 : result["longest"].get<double>();
        out.last = result["last"];
        out.io = result["io"];
        if (!result["heapPeak"].is_null()) out.heap_peak = result["heapPeak"].get<double>();
        // Signed out, the page stops following the files, so its polls do not run beside the native commands.
        sign_out_if_signed_in();
        if (!sampler.peaks_reset()) std::printf("  (peaks sampled every 50 ms: /proc/PID/clear_refs refused)\n");
        const Json counts = out.last["counts"];
        const int failed = counts.value("failed", 0);
        if (failed > 0) std::printf("  %d file(s) failed in the page: %s\n", failed, out.last.dump().c_str());
        return out;
    }

private:
    static void must(bool ok, const std::string& what) {
        if (!ok) throw std::runtime_error(what);
    }

    nlohmann::ordered_json access(const std::string& org_id, const std::vector<std::string>& files) const {
        return {{"files", files},
                {"supabaseUrl", backend_.url()},
                {"publishableKey", backend_.publishable_key()},
                {"authToken", backend_.access_token()},
                {"orgId", org_id},
                {"grantToken", grant_}};
    }

    void sign_out_if_signed_in() {
        auto& s = window_.session();
        if (!s.execute("return !!document.querySelector('.sidebar .account-trigger');").get<bool>()) return;
        s.click(s.find_css(".sidebar .account-trigger"));
        must(s.wait_for("!!document.querySelector('[role=menuitem].menu-item-warning')", 10s),
             "no Sign Out in the account menu");
        // Signing out ends in a fresh load of the sign-in page: wait for that document, not the one before it.
        s.execute("window.__beforeSignOut = true; return null;");
        s.click(s.find_css("[role=menuitem].menu-item-warning"));
        must(s.wait_for(
                 "!window.__beforeSignOut && document.readyState === 'complete' && !!document.getElementById('email')",
                 30s),
             "signing out did not end on the sign-in form");
    }

    ondrel::testing::StandInBackend& backend_;
    ondrel::testing::AppWindow& window_;
    fs::path folder_;
    ondrel::testing::TempDir seed_root_;
    ondrel::bench::BenchApp app_;
    std::string grant_;
    std::vector<std::string> held_;
    std::string demo_user_;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

}  // namespace

// What one folder size gave: the medians of its rounds and the peaks over them.
struct SizeFigures {
    int documents = 0;
    double page_ms = 0, native_ms = 0;
    long program_peak_kib = 0, web_peak_kib = 0;
};

// The rounds at the size `documents_in_folder` names, each printed as it ends, then their summary.
SizeFigures run_size(Bench& bench, int rounds) {
    std::vector<double> ours_ms, peer_ms;
    std::vector<OursFigures> ours_all;
    std::vector<PeerFigures> peer_all;
    for (int round = 0; round < rounds; ++round) {
        const auto run_ours = [&] {
            const auto org = bench.organisation(fmt::format("page-{}-{}", documents_in_folder, round));
            ours_all.push_back(bench.ours(org));
            const auto& o = ours_all.back();
            ours_ms.push_back(o.picker_to_settled_ms);
            std::printf(
                "round %d page:   %.0f ms from the picker's answer to every file recognised or uploaded (review "
                "dialog after %.0f ms); "
                "program peak %.0f MiB, web process peak %.0f MiB; %d frames, %d gaps over two frames, %d frames "
                "dropped, "
                "longest gap %.0f ms; files %s\n"
                "                %.0f backend requests and %.0f native commands (%s), something in flight for %.0f "
                "ms of it\n",
                round + 1, o.picker_to_settled_ms, o.picker_to_review_ms, mib(o.program_peak_kib), mib(o.web_peak_kib),
                o.frames, o.long_gaps, o.dropped, o.longest_gap_ms, o.last["counts"].dump().c_str(),
                o.io["fetches"].get<double>(), o.io["natives"].get<double>(),
                o.io["nativeTracked"].get<bool>() ? "counted" : "not seen by the page script",
                o.io["busy"].get<double>());
            std::printf("                every text ingest and rehydration ended %.0f ms after the picker's answer\n",
                        o.picker_to_routed_ms);
            std::printf("                processor time meanwhile: program %.1f s, web process %.1f s\n",
                        o.program_cpu_s, o.web_cpu_s);
            std::printf("                web process resident as the folder was added %.0f MiB, peak %.0f MiB after\n",
                        mib(o.web_before_kib), mib(o.web_peak_kib));
            std::printf("                requests: %s\n                native commands: %s\n",
                        o.io["requestKinds"].get<std::string>().c_str(),
                        o.io["nativeKinds"].get<std::string>().c_str());
        };
        const auto run_peer = [&] {
            const auto org = bench.organisation(fmt::format("native-{}-{}", documents_in_folder, round));
            peer_all.push_back(bench.peer(org));
            const auto& p = peer_all.back();
            peer_ms.push_back(p.ms);
            std::printf(
                "round %d native: %.0f ms for scan, content lookup and upload (%zu recognised, %zu uploaded); peak "
                "%.0f MiB\n",
                round + 1, p.ms, p.recognised, p.uploaded, mib(p.peak_kib));
        };
        if (round % 2 == 0) {
            run_ours();
            run_peer();
        } else {
            run_peer();
            run_ours();
        }
        std::fflush(stdout);
    }
    long program_peak = 0, web_peak = 0, peer_peak = 0;
    int dropped = 0, long_gaps = 0;
    double longest = 0;
    std::optional<double> heap;
    for (const auto& o : ours_all) {
        program_peak = std::max(program_peak, o.program_peak_kib);
        web_peak = std::max(web_peak, o.web_peak_kib);
        dropped = std::max(dropped, o.dropped);
        long_gaps = std::max(long_gaps, o.long_gaps);
        longest = std::max(longest, o.longest_gap_ms);
        if (o.heap_peak) heap = std::max(heap.value_or(0), *o.heap_peak);
    }
    for (const auto& p : peer_all) peer_peak = std::max(peer_peak, p.peak_kib);
    std::printf("peak resident size: program %.0f MiB, its web process %.0f MiB; native commands in process %.0f MiB\n",
                mib(program_peak), mib(web_peak), mib(peer_peak));
    if (heap) std::printf("page JS heap peak: %.0f MiB\n", *heap / 1048576.0);
    else
        std::printf(
            "page JS heap: WebKit gives the page no heap figure (performance.memory is absent); the web process's "
            "resident size stands for it\n");
    std::printf(
        "frames while the panel updated (worst round): %d gaps over two frames, %d frames dropped, longest gap "
        "%.0f ms\n",
        long_gaps, dropped, longest);
    std::printf("every file recognised or uploaded, median of %d: page %.0f ms, native commands %.0f ms\n", rounds,
                median(ours_ms), median(peer_ms));
    std::printf("ratio (page / native commands alone): %.2f\n", median(ours_ms) / std::max(0.001, median(peer_ms)));
    return {documents_in_folder, median(ours_ms), median(peer_ms), program_peak, web_peak};
}

// Between the smallest and each larger size: the time per document and the peaks, so that growth that is
// not linear shows as a per-document time that rises with the size.
void print_growth(const std::vector<SizeFigures>& sizes) {
    if (sizes.size() < 2) return;
    const auto& first = sizes.front();
    std::printf("growth with the folder's size (per document; page / native commands):\n");
    for (const auto& size : sizes) {
        const double page_per = size.page_ms / size.documents, native_per = size.native_ms / size.documents;
        std::printf(
            "  %5d documents: page %.2f ms, native %.2f ms per document (x%.2f and x%.2f the %d-document figure); "
            "program peak %.0f MiB, web process peak %.0f MiB\n",
            size.documents, page_per, native_per, page_per / std::max(1e-9, first.page_ms / first.documents),
            native_per / std::max(1e-9, first.native_ms / first.documents), first.documents, mib(size.program_peak_kib),
            mib(size.web_peak_kib));
    }
}

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    // One size, or several separated by commas ("1000,5000"): each gets its folder and its rounds.
    std::vector<int> sizes;
    if (argc > 2) {
        std::stringstream list(argv[2]);
        for (std::string item; std::getline(list, item, ',');)
            sizes.push_back(std::max(kHeldEvery, std::atoi(item.c_str())));
    }
    if (sizes.empty()) sizes.push_back(documents_in_folder);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string url = ONDREL_PAGE_BACKEND_URL;
    const std::string loopback = "http://127.0.0.1:";
    if (!url.starts_with(loopback)) {
        std::fprintf(stderr, "the page was not built for the local stand-in backend\n");
        return 1;
    }
    try {
        std::vector<fs::path> folders;
        for (const int size : sizes) {
            documents_in_folder = size;
            folders.push_back(ensure_documents());
        }
        ondrel::testing::StandInBackend backend(
            ondrel::testing::StandInOptions{.port = url.substr(loopback.size()),
                                            .publishable_key = ONDREL_PAGE_BACKEND_KEY});
        backend.control("POST", "pipeline", nlohmann::json{{"auto", false}});
        ondrel::testing::AppWindow window;
        std::vector<SizeFigures> figures;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            documents_in_folder = sizes[i];
            std::printf("%d documents in %s, one in %d held by the backend before each run\n", documents_in_folder,
                        folders[i].string().c_str(), kHeldEvery);
            Bench bench(backend, window, folders[i]);
            figures.push_back(run_size(bench, rounds));
        }
        print_growth(figures);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "file_bank_5k_bench: %s\n", e.what());
        return 1;
    }
}
