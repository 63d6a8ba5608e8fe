// The real executable under X, its real page driven through WebKitWebDriver.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/app_window.hpp"
#include "support/child_process.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;

// Drives the running desktop program from the outside and compares what the page and the native
// side report with fixed values. Each test on the fixture gets a fresh window, runs JavaScript in
// its page through the WebDriver session and checks the JSON that comes back. The asynchronous
// scripts end by calling the callback passed as their last argument, and many turn a rejected
// promise into a string, so an assertion on the JSON type comes before its fields are read. The
// last test does without the fixture, because there the program has to fail before a window
// exists.
std::string app_cache(const TempDir& root) { return (root / "cache/com.ondrel.app").string(); }

// Owns one window per test. The session and root pointers borrow from that window, so they are
// valid only between a successful SetUp and TearDown.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        try {
            window_ = std::make_unique<AppWindow>();
        } catch (const std::exception& e) {
            // FAIL records a fatal failure and returns from SetUp, which leaves session_ and root_
            // null. GoogleTest then skips the test body, so no test dereferences them, and
            // TearDown still runs on an empty window_.
            FAIL() << e.what();
        }
        session_ = &window_->session();
        root_ = &window_->root();
    }

    void TearDown() override { window_.reset(); }

    std::unique_ptr<AppWindow> window_;
    WebDriverSession* session_ = nullptr;
    const TempDir* root_ = nullptr;
};

TEST_F(MainWindowTest, OpensAtTheConfiguredSizeOnTheEntryPage) {
    const Json rect = session_->window_rect();
    EXPECT_EQ(rect.at("width"), 1024);
    EXPECT_EQ(rect.at("height"), 768);
    // The page routes from its entry file to a view of its own, on the app origin.
    EXPECT_TRUE(session_->current_url().starts_with("ondrel://localhost/")) << session_->current_url();
    EXPECT_EQ(session_->execute("return document.title;"), "Ondrel Desktop");
    // Optional chaining makes a missing bridge come back as the text "undefined", so the
    // comparison fails with a readable value instead of a script exception.
    EXPECT_EQ(session_->execute("return typeof window.webkit?.messageHandlers?.ondrel?.postMessage;"), "function");
}

TEST_F(MainWindowTest, SecurityPolicyHeaderBlocksInlineScriptsAndForeignOrigins) {
    // The violation listener is registered before the inline script is inserted, otherwise the
    // first report could be missed. Violation events are delivered asynchronously, so the script
    // waits another 300 ms after the fetch settles before it hands over the list.
    const Json outcome = session_->execute_async(R"JS(
        const done = arguments[arguments.length - 1];
        const violations = [];
        document.addEventListener('securitypolicyviolation', (e) =>
            violations.push({directive: e.violatedDirective, blocked: e.blockedURI, policy: e.originalPolicy}));
        window.__inlineRan = false;
        const script = document.createElement('script');
        script.textContent = 'window.__inlineRan = true;';
        document.head.appendChild(script);
        let fetched = 'pending';
        fetch('https://not-allowed.example.invalid/data.json')
            .then(() => { fetched = 'resolved'; }, () => { fetched = 'rejected'; })
            .finally(() => setTimeout(() => done({inlineRan: window.__inlineRan, fetched, violations}), 300));
    )JS");
    EXPECT_EQ(outcome.at("inlineRan"), false);
    // A rejected fetch proves little alone, since a name under .invalid does not resolve anyway.
    // The connect-src violation looked for below is what ties the rejection to the policy.
    EXPECT_EQ(outcome.at("fetched"), "rejected");
    bool script_blocked = false;
    bool fetch_blocked = false;
    std::string policy;
    for (const Json& v : outcome.at("violations")) {
        const std::string directive = v.at("directive");
        // The prefix match also takes the narrower script-src-elem, which a browser may report for
        // a script element.
        if (directive.starts_with("script-src")) script_blocked = true;
        if (directive == "connect-src" &&
            v.at("blocked").get<std::string>().find("not-allowed.example.invalid") != std::string::npos) {
            fetch_blocked = true;
        }
        // Keeps the policy text of the last violation. With no violations it stays empty, and the
        // searches for its directives below fail as well.
        policy = v.at("policy");
    }
    EXPECT_TRUE(script_blocked) << outcome.dump();
    EXPECT_TRUE(fetch_blocked) << outcome.dump();
    // The entry page has no policy of its own: this one came with the response.
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
    EXPECT_NE(policy.find("'sha256-"), std::string::npos) << policy;
    EXPECT_EQ(session_->execute("return document.querySelectorAll('meta[http-equiv]').length;"), 0);
}

TEST_F(MainWindowTest, BridgeRoundTripAnswersAnAppErrorObject) {
    // A calendar text that the native side refuses: a round trip that always answers an error object.
    const Json reply = session_->execute_async(R"JS(
        const done = arguments[arguments.length - 1];
        window.webkit.messageHandlers.ondrel
            .postMessage({key: 'write_calendar_event_temp_file', args: JSON.stringify({icsContent: 'not a calendar'})})
            .then((r) => done(JSON.parse(r)), (e) => done(String(e)));
    )JS");
    // If the bridge promise rejects, the reply is a string. Stopping here prints it, where at() on
    // a string would throw.
    ASSERT_TRUE(reply.is_object()) << reply.dump();
    EXPECT_EQ(reply.at("ok"), false);
    EXPECT_EQ(reply.at("error"),
              Json::parse(R"({"PathValidation":"Calendar event is not a valid VCALENDAR payload"})"));
}

TEST_F(MainWindowTest, BridgeAnswersArgumentErrorsAndRefusalsAsTexts) {
    // Promise.all keeps the order of the calls whichever finishes first, so index 0 is the missing
    // argument, 1 the unknown command and 2 the message with a numeric key and no args.
    const Json replies = session_->execute_async(R"JS(
        const done = arguments[arguments.length - 1];
        const post = (key, args) => window.webkit.messageHandlers.ondrel.postMessage({key, args}).then(JSON.parse);
        Promise.all([
            post('write_calendar_event_temp_file', '{}'),
            post('plugin:no-such-service|nothing', '{}'),
            window.webkit.messageHandlers.ondrel.postMessage({key: 5}).then(JSON.parse),
        ]).then(done, (e) => done(String(e)));
    )JS");
    ASSERT_TRUE(replies.is_array()) << replies.dump();
    EXPECT_EQ(replies[0].at("ok"), false);
    EXPECT_EQ(replies[0].at("error"),
              "invalid args `icsContent` for command `write_calendar_event_temp_file`: command "
              "write_calendar_event_temp_file missing required key icsContent");
    EXPECT_EQ(replies[1].at("ok"), false);
    EXPECT_EQ(replies[1].at("error"), "Command plugin:no-such-service|nothing not allowed by ACL");
    // Only the refusal is pinned for the malformed message, not its wording.
    EXPECT_EQ(replies[2].at("ok"), false);
}

TEST_F(MainWindowTest, TheShellsWindowMenuImageAndEventCommandsAnswerFromTheRealWindow) {
    // The event entry point is wrapped and still calls the page's own handler, so the page keeps
    // working while payloads are recorded. The calls run one after another because later ones need
    // earlier results: the image id goes into the rgba call and the menu icon, and the first
    // element of the menu reply is the id set as the app menu.
    const Json r = session_->execute_async(R"JS(
        const done = arguments[arguments.length - 1];
        const post = (key, args) =>
            window.webkit.messageHandlers.ondrel.postMessage({key, args: JSON.stringify(args)}).then(JSON.parse);
        const got = [];
        const pageEntry = window.__ONDREL_EVENT__;
        window.__ONDREL_EVENT__ = (event, payload) => {
            if (event === 'to-main-only') got.push(payload);
            if (pageEntry) pageEntry(event, payload);
        };
        (async () => {
            const out = {};
            for (const c of ['get_all_windows', 'inner_size', 'title', 'is_visible', 'is_decorated', 'scale_factor',
                             'available_monitors', 'theme', 'is_minimized']) {
                out[c] = await post('plugin:window|' + c, {});
            }
            out.webview_size = await post('plugin:webview|webview_size', {});
            out.devtools = await post('plugin:webview|internal_toggle_devtools', {});
            const png = [137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 2, 0, 0, 0, 1, 8, 6, 0,
                         0, 0, 244, 34, 127, 138, 0, 0, 0, 17, 73, 68, 65, 84, 120, 156, 99, 248, 207, 192, 208, 192,
                         192, 240, 255, 63, 0, 13, 126, 3, 126, 234, 30, 23, 33, 0, 0, 0, 0, 73, 69, 78, 68, 174, 66,
                         96, 130];
            const image = await post('plugin:image|from_bytes', {bytes: png});
            out.rgba = await post('plugin:image|rgba', {rid: image.value});
            out.not_an_image = await post('plugin:image|from_bytes', {bytes: [1, 2, 3]});
            const menu = await post('plugin:menu|new', {kind: 'Menu', options: {items: [
                {text: 'Records', items: [{text: 'Open records', id: 'open-records', accelerator: 'CmdOrCtrl+R'},
                                          {kind: 'Icon', text: 'Red', icon: image.value}]}]}});
            out.bar = await post('plugin:menu|set_as_app_menu', {rid: menu.value[0]});
            out.emit_to = await post('plugin:event|emit_to', {target: 'main', event: 'to-main-only', payload: {n: 1}});
            out.emit_elsewhere = await post('plugin:event|emit_to', {target: 'pdf-export-x', event: 'to-main-only',
                                                                     payload: {n: 2}});
            await new Promise((res) => setTimeout(res, 500));
            out.got = got;
            return out;
        })().then(done, (e) => done(String(e)));
    )JS");
    ASSERT_TRUE(r.is_object()) << r.dump();
    EXPECT_EQ(r["get_all_windows"]["value"], Json::array({"main"})) << r.dump();
    EXPECT_EQ(r["inner_size"]["value"]["width"], 1024);
    EXPECT_EQ(r["inner_size"]["value"]["height"], 768);
    EXPECT_EQ(r["title"]["value"], "Ondrel");
    EXPECT_EQ(r["is_visible"]["value"], true);
    EXPECT_EQ(r["is_decorated"]["value"], true);
    EXPECT_EQ(r["is_minimized"]["value"], false);
    EXPECT_EQ(r["scale_factor"]["value"], 1);
    // Fatal on a wrong count, because the next two lines index the first monitor.
    ASSERT_EQ(r["available_monitors"]["value"].size(), 1u) << r.dump();
    EXPECT_EQ(r["available_monitors"]["value"][0]["size"]["width"], 1600);
    EXPECT_EQ(r["available_monitors"]["value"][0]["size"]["height"], 1200);
    // Either name passes, so the result does not depend on the theme of the desktop running the
    // test.
    EXPECT_TRUE(r["theme"]["value"] == "light" || r["theme"]["value"] == "dark") << r["theme"].dump();
    // The page's view spans the window's width, below the menu bar.
    EXPECT_EQ(r["webview_size"]["value"]["width"], 1024);
    // The bar's height is not fixed here, only bounded: a 30 pixel bar would leave 738 and pass,
    // while a view of the full 768 would mean that no bar takes up space.
    EXPECT_LT(r["webview_size"]["value"]["height"].get<int>(), 768);
    EXPECT_GT(r["webview_size"]["value"]["height"].get<int>(), 600);
    EXPECT_EQ(r["devtools"]["error"], "The developer tools are not enabled in this build");
    // The pixels are fetched by the id that from_bytes returned, so this also shows that the
    // decoded image is kept between two bridge calls.
    EXPECT_EQ(r["rgba"]["value"], Json::array({255, 0, 0, 128, 0, 0, 255, 255}));
    EXPECT_EQ(r["not_an_image"]["ok"], false);
    EXPECT_EQ(r["bar"]["ok"], true) << r["bar"].dump();
    EXPECT_EQ(r["emit_to"]["ok"], true);
    // Sending to a label that no open window has still answers ok. That the event went nowhere
    // shows in the next check.
    EXPECT_EQ(r["emit_elsewhere"]["ok"], true);
    // Just the payload addressed to main arrived. The script waits 500 ms before returning, which
    // gives a wrongly delivered n = 2 time to show up here.
    EXPECT_EQ(r["got"], Json::array({Json{{"n", 1}}}));
}

// An event reaches the page as the JSON the native side wrote, for every window and for one: a key that an
// object literal in a script would take for the object's prototype ("__proto__") stays a key of its own.
TEST_F(MainWindowTest, EventsReachThePageAsTheDataTheNativeSideWrote) {
    // The payload is assembled as JSON text because an object literal with "__proto__" would set
    // the prototype and JSON.stringify would then drop the key. The script polls every 20 ms until
    // both events are in or 5 seconds have passed; after a timeout the list is short and the
    // comparison fails.
    const Json r = session_->execute_async(R"JS(
        const done = arguments[arguments.length - 1];
        const got = [];
        const pageEntry = window.__ONDREL_EVENT__;
        window.__ONDREL_EVENT__ = (event, payload) => {
            if (event === 'data-check') got.push({own: Object.keys(payload), inherited: payload.polluted ?? null});
            if (pageEntry) pageEntry(event, payload);
        };
        const payload = (n) => '{"__proto__":{"polluted":true},"n":' + n + '}';
        const post = (key, args) => window.webkit.messageHandlers.ondrel.postMessage({key, args}).then(JSON.parse);
        (async () => {
            const replies = [
                await post('plugin:event|emit', '{"event":"data-check","payload":' + payload(1) + '}'),
                await post('plugin:event|emit_to', '{"target":"main","event":"data-check","payload":' + payload(2) + '}'),
            ];
            const start = performance.now();
            while (got.length < 2 && performance.now() - start < 5000) await new Promise((res) => setTimeout(res, 20));
            return {replies, got};
        })().then(done, (e) => done(String(e)));
    )JS");
    ASSERT_TRUE(r.is_object()) << r.dump();
    EXPECT_EQ(r["replies"], Json::parse(R"([{"ok":true,"value":null},{"ok":true,"value":null}])")) << r.dump();
    // Had the key been taken as the prototype, own would be just ["n"] and inherited would be
    // true.
    const Json own = Json::parse(R"({"inherited":null,"own":["__proto__","n"]})");
    EXPECT_EQ(r["got"], Json::array({own, own})) << r.dump();
}

TEST_F(MainWindowTest, NavigationAwayIsBlockedAndLogRecordsReachThePage) {
    // Count log events where the shell delivers every event, before the page's own listeners see them.
    session_->execute(R"JS(
        window.__logRecords = 0;
        const pageEntry = window.__ONDREL_EVENT__;
        window.__ONDREL_EVENT__ = (event, payload) => {
            if (event === 'log://log') window.__logRecords += 1;
            if (pageEntry) pageEntry(event, payload);
        };
        return null;
    )JS");
    // The counter lives on the window object, so it survives only if the page is not replaced. A
    // navigation that went through would lose it and the wait below would time out.
    session_->execute("window.location.href = 'https://elsewhere.example.invalid/'; return null;");
    // The blocked navigation is logged, and the log record arrives as an event.
    EXPECT_TRUE(session_->wait_for("window.__logRecords > 0", std::chrono::seconds(10)));
    EXPECT_TRUE(session_->current_url().starts_with("ondrel://localhost/")) << session_->current_url();
}

TEST_F(MainWindowTest, AssetSchemeServesOnlyTheExportFolder) {
    const std::string exports = app_cache(*root_) + "/pdf-exports";
    // Creates the parent cache folder too, which the file written outside the export folder needs.
    fs::create_directories(exports);
    const std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4"/></svg>)";
    write_file(exports + "/inside.svg", svg);
    // Both files have the same content, so a refusal of this one comes from where it lies and not
    // from the image.
    write_file(app_cache(*root_) + "/outside.svg", svg);
    // The link's own path is inside the export folder while its target is not, so a check of the
    // path text alone would let it through.
    fs::create_symlink(app_cache(*root_) + "/outside.svg", exports + "/link-out.svg");
    // encodeURIComponent turns each slash into %2F, so "/../" is not collapsed by the browser's
    // URL parser and the native side receives the path with its dots.
    const Json loads = session_->execute_async(R"JS(
        const done = arguments[arguments.length - 1];
        const load = (path) => new Promise((resolve) => {
            const img = new Image();
            img.onload = () => resolve('loaded');
            img.onerror = () => resolve('refused');
            img.src = 'asset://localhost/' + encodeURIComponent(path);
        });
        const [exportsDir] = arguments;
        Promise.all([
            load(exportsDir + '/inside.svg'),
            load(exportsDir + '/../outside.svg'),
            load(exportsDir + '/link-out.svg'),
            load('/etc/hostname'),
        ]).then(done);
    )JS",
                                               Json::array({exports}));
    // The first entry must load: without it, a scheme that refused everything would look correct.
    EXPECT_EQ(loads, Json::parse(R"(["loaded","refused","refused","refused"])"));
}

TEST_F(MainWindowTest, ScreenshotOfTheWindowIsSavedAsATestArtefact) {
    // Two frames after the page rendered, so the picture shows it.
    session_->execute_async(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
    const std::string png = session_->screenshot_png();
    // A PNG has an 8 byte signature, then a 4 byte length and a 4 byte type, then width and height
    // at bytes 16 to 23. More than 24 bytes keeps the reads below in range.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Reads four bytes as a big-endian number. The cast to unsigned char stops bytes above 127
    // from being sign-extended; 00 00 04 00 gives 4 * 256 = 1024.
    const auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24) |
               (static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16) |
               (static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8) |
               static_cast<unsigned>(static_cast<unsigned char>(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 1024u);  // the web view spans the window's width
    const fs::path artefacts = fs::path(ONDREL_SOURCE_DIR) / "test-artifacts";
    fs::create_directories(artefacts);
    write_file(artefacts / "e2e-main-window.png", png);
    EXPECT_EQ(read_file(artefacts / "e2e-main-window.png"), png);
}

TEST(StartupTest, WithoutADisplayExitsWith101AndSaysWhy) {
    // Declared before the child process, so it is destroyed after it and the folder outlives the
    // program that writes there.
    TempDir root;
    // Both display variables are emptied so that neither X nor Wayland is found, and the data,
    // cache and temporary folders point into the test's own root.
    const auto env = environment_with({{"DISPLAY", ""},
                                       {"WAYLAND_DISPLAY", ""},
                                       {"XDG_DATA_HOME", (root / "data").string()},
                                       {"XDG_CACHE_HOME", (root / "cache").string()},
                                       {"TMPDIR", root.path().string()}});
    ChildProcess app({ONDREL_BINARY}, env, root / "out.log");
    const auto code = app.wait(std::chrono::seconds(30));
    // An empty result means the program had not ended within 30 seconds. The assertion must come
    // before the exit code is dereferenced.
    ASSERT_TRUE(code.has_value()) << "start-up without a display hung";
    EXPECT_EQ(*code, 101);
    EXPECT_NE(read_file(root / "out.log").find("cannot open a display"), std::string::npos);
}

}  // namespace
}  // namespace ondrel::testing
