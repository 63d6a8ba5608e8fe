/*
 * Exercises the program's life from start to end: the context built on its own thread, the setup
 * hook, the clearing of leftovers, logging, the hold on the data folder, and what a fatal signal
 * leaves. The first tests call the code in this process; the later ones mostly start the real
 * executable and then inspect the files and requests it produced. Sessions given the same root
 * share their data, which lets one run see what an earlier one left.
 */
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>

#include "app/context_thread.hpp"
#include "app/setup.hpp"
#include "base/logging.hpp"
#include "platform/random/uuid.hpp"
#include "platform/shell/headless/headless_shell.hpp"
#include "services/sentry/envelope.hpp"
#include "services/sidecar_store/registry.hpp"
#include "support/child_process.hpp"
#include "support/headless_session.hpp"
#include "support/local_collector.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

// Carries the measured size from the builder's thread to the test, since the builder can return
// only the context. It is read after the build has returned.
std::size_t g_seen_stack = 0;

// Measures the stack of the thread it runs on and then hands over to the real builder, so the
// context the test receives is a genuine one. pthread_getattr_np is a GNU extension that reads a
// running thread's actual attributes and fills an object that must be destroyed afterwards.
AppContext measuring_builder(EmbeddedAssetTable assets) {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &g_seen_stack);
    pthread_attr_destroy(&attr);
    return build_app_context(std::move(assets));
}

// Throws where a context is expected, to see how a failure on the other thread is reported.
AppContext failing_builder(EmbeddedAssetTable) { throw std::runtime_error("bad configuration"); }

TEST(ContextThread, BuildsOnAThreadWithAnEightMebibyteStack) {
    auto ctx = build_context_on_thread({}, measuring_builder);
    ASSERT_TRUE(ctx.has_value());
    // The comparison allows a larger stack, because the system may give a thread more than it
    // asked for.
    EXPECT_GE(g_seen_stack, kContextThreadStackBytes);
    EXPECT_EQ(ctx->config.windows.at(0).label, "main");
    EXPECT_EQ(ctx->config.windows.at(0).width, 1024);
    EXPECT_EQ(ctx->config.windows.at(0).min_height, 768);
}

TEST(ContextThread, AFailingBuilderIsReportedNotThrown) {
    auto ctx = build_context_on_thread({}, failing_builder);
    // An exception that left a thread's function would end the whole process, so it has to be
    // caught there and come back as an error value.
    ASSERT_FALSE(ctx.has_value());
    EXPECT_NE(ctx.error().find("panicked during creation"), std::string::npos);
}

TEST(SetupHook, BuildsTheMenuAndRegistersSidecarState) {
    testing::TempDir dir;
    std::ostringstream out;
    HeadlessShell shell(out);
    App app(shell, AppPaths{dir / "data", dir / "cache", dir / "logs", dir / "tmp"});
    // Planted before setup, so that the background sweep has an old export to remove.
    std::filesystem::create_directories(dir / "cache" / "pdf-exports" / "old");
    setup_app(app, app_config());

    const AppMenu& menu = shell.menu();
    // The checks below index into the list, so a wrong count must stop the test here.
    ASSERT_EQ(menu.submenus.size(), 3u);
    EXPECT_EQ(menu.submenus[0].title, "File");
    EXPECT_EQ(menu.submenus[0].items, std::vector<MenuItem>{MenuItem::Quit});
    EXPECT_EQ(menu.submenus[1].title, "Edit");
    EXPECT_EQ(menu.submenus[1].items,
              (std::vector<MenuItem>{MenuItem::Cut, MenuItem::Copy, MenuItem::Paste, MenuItem::SelectAll}));
    EXPECT_EQ(menu.submenus[2].title, "Help");
    EXPECT_EQ(menu.submenus[2].items, std::vector<MenuItem>{MenuItem::About});
    EXPECT_EQ(menu.about.version, "1.1.0");
    EXPECT_EQ(menu.about.authors, std::vector<std::string>{"Ondrel"});
    EXPECT_NE(app.state().try_get<SidecarRegistry>(), nullptr);
    EXPECT_NE(app.state().try_get<SidecarCachePolicy>(), nullptr);

    // The sweep of the export folder runs in the background.
    ASSERT_TRUE(app.tasks().wait_idle(std::chrono::seconds(10)));
    // The whole export folder goes, not only the old entry inside it.
    EXPECT_FALSE(std::filesystem::exists(dir / "cache" / "pdf-exports"));
}

TEST(AppState, OneValuePerType) {
    AppState state;
    EXPECT_TRUE(state.manage(std::make_shared<int>(1)));
    // The second value of the same type is refused, not swapped in, so the state still holds 1
    // afterwards.
    EXPECT_FALSE(state.manage(std::make_shared<int>(2)));
    EXPECT_EQ(state.get<int>(), 1);
}

// What a killed PDF run and a killed update download left is gone once the program has started, with no
// run or download asked for (the headless session drains the start's work before it ends).
TEST(Startup, SweepsWhatKilledRunsAndDownloadsLeft) {
    namespace fs = std::filesystem;
    testing::TempDir root;
    // The session's temporary folder is the "tmp" folder under its root, so the abandoned run is
    // placed where the started program will look.
    const fs::path runs = root / "tmp" / "ondrel-pdf-edit-runs";
    const fs::path dead_run = runs / ".tmpDEAD01";
    fs::create_directories(dead_run);
    ::chmod(runs.c_str(), 0700);
    ::chmod(dead_run.c_str(), 0700);
    testing::write_file(dead_run / "0_part.pdf", "left behind");
    const fs::path program(ONDREL_BINARY);
    // A partial download lies beside the program itself under a hidden name: a dot, the program's
    // name, a fresh UUID and ".tmp". The test therefore writes into the build folder, and the UUID
    // keeps it from meeting another file there.
    const fs::path dead_download =
        program.parent_path() / ("." + program.filename().string() + "." + new_uuid_v4() + ".tmp");
    testing::write_file(dead_download, "part of a download");
    {
        // The inner block ends the session before the checks, by which time the sweep has
        // finished.
        testing::HeadlessSession s(root.path());
        EXPECT_EQ(s.finish(), 0);
    }
    EXPECT_FALSE(fs::exists(dead_run));
    // Only the dead run is removed; the folder that holds the runs stays.
    EXPECT_TRUE(fs::is_directory(runs));
    EXPECT_FALSE(fs::exists(dead_download));
    // The planted download lies outside the temporary folder, so it is removed here in case the
    // sweep missed it. The error object keeps a file already gone from throwing.
    std::error_code ignored;
    fs::remove(dead_download, ignored);
}

TEST(Logging, InfoReachesTheLogFileAndDebugNothing) {
    testing::TempDir root;
    {
        // An empty session is enough: starting and ending alone must produce the log file checked
        // below.
        testing::HeadlessSession s(root.path());
        // A refused command logs nothing on its own; a malformed line is answered, not logged as a record.
        EXPECT_EQ(s.finish(), 0);
    }
    const auto log = root / "data" / "com.ondrel.app" / "logs" / "ondrel.log";
    ASSERT_TRUE(std::filesystem::exists(log));

    // In-process: the level filter holds for every target.
    std::vector<std::string> to_page;
    // This sets up logging in the test process itself. The callback stands for the page and writes
    // to a local list, so it has to be detached before that list goes out of scope.
    init_logging({true, root / "inproc", [&](std::string_view level, std::string_view msg) {
                      to_page.push_back(std::string(level) + ":" + std::string(msg));
                  }});
    spdlog::debug("hidden record");
    spdlog::info("visible record");
    // Records may still be buffered, so the file is read only after a flush.
    spdlog::default_logger()->flush();
    const auto text = testing::read_file(root / "inproc" / "ondrel.log");
    EXPECT_NE(text.find("visible record"), std::string::npos);
    EXPECT_EQ(text.find("hidden record"), std::string::npos);
    // Comparing the whole list shows that the debug record did not reach the page either.
    EXPECT_EQ(to_page, std::vector<std::string>{"info:visible record"});

    // The file keeps a file's name, never its folders, and no credential.
    const std::string client_file = (root.path() / "Clients" / "Reyes 2024" / "W-2 Acme.pdf").string();
    // One message carries both things to be removed. The path has spaces in a folder and in the
    // file name, so cutting at a space would not do: all of "W-2 Acme.pdf" must remain and
    // everything before it must go, as must the token after "Bearer".
    spdlog::warn("could not read {} with Bearer abc.def-ghi", client_file);
    spdlog::default_logger()->flush();
    const auto scrubbed = testing::read_file(root / "inproc" / "ondrel.log");
    EXPECT_NE(scrubbed.find("could not read W-2 Acme.pdf"), std::string::npos) << scrubbed;
    EXPECT_EQ(scrubbed.find(root.path().string()), std::string::npos) << scrubbed;
    EXPECT_EQ(scrubbed.find("abc.def-ghi"), std::string::npos) << scrubbed;
    // Detaches the callback, which refers to the local list; a later record would otherwise write
    // to a list that no longer exists.
    set_page_log_target(nullptr);
}

TEST(Headless, ASecondProgramOnTheSameDataFolderRefusesAndLeavesTheFirstsStoreAlone) {
    testing::TempDir root;
    // This session stays open while the second program tries to start, because the data folder is
    // taken only as long as its holder runs.
    testing::HeadlessSession first(root.path());
    const auto rid = first.call("plugin:store|load", {{"path", "user-settings.json"}});
    ASSERT_TRUE(rid["ok"].get<bool>()) << rid.dump();
    ASSERT_TRUE(first.call("plugin:store|set", {{"rid", rid["value"]}, {"key", "app-locale"}, {"value", "de"}})["ok"]
                    .get<bool>());
    ASSERT_TRUE(first.call("plugin:store|save", {{"rid", rid["value"]}})["ok"].get<bool>());
    const auto folder = root / "data" / "com.ondrel.app";
    // The store and the log are copied as they are after the save, to be compared in full once the
    // second program has been refused.
    const auto store = testing::read_file(folder / "user-settings.json");
    const auto log = testing::read_file(folder / "logs" / "ondrel.log");

    // The second program gets the data, cache and temporary folders that the first one uses, so
    // both resolve to the same data folder.
    testing::ChildProcess second({ONDREL_BINARY, "--headless"},
                                 testing::environment_with({{"XDG_DATA_HOME", (root / "data").string()},
                                                            {"XDG_CACHE_HOME", (root / "cache").string()},
                                                            {"TMPDIR", (root / "tmp").string()}}),
                                 root / "second.out");
    const auto code = second.wait(std::chrono::seconds(30));
    // No code means that the program was still running after thirty seconds, so there would be
    // nothing to compare.
    ASSERT_TRUE(code.has_value()) << "the second program did not end";
    EXPECT_EQ(*code, 75);
    EXPECT_EQ(testing::read_file(root / "second.out"), "Ondrel is already running with the data folder " +
                                                           folder.string() + "; close it before starting another\n");
    // The first program's log is unchanged, so the refusal has to come before the second one
    // writes to the shared file. Its message goes to its own output instead.
    EXPECT_EQ(testing::read_file(folder / "logs" / "ondrel.log"), log);

    // The first program still answers with its value through the old handle, so the refused start
    // did not disturb its running store.
    EXPECT_EQ(first.call("plugin:store|get", {{"rid", rid["value"]}, {"key", "app-locale"}})["value"],
              testing::Json::array({"de", true}));
    EXPECT_EQ(first.finish(), 0);
    // Compared after the first program has ended, so this also covers what it does to the file
    // while closing.
    EXPECT_EQ(testing::read_file(folder / "user-settings.json"), store);

    // Once the first has ended, the folder is free again.
    testing::HeadlessSession third(root.path());
    EXPECT_EQ(third.call("plugin:store|load", {{"path", "user-settings.json"}})["ok"], true);
    EXPECT_EQ(third.finish(), 0);
}

TEST(Headless, AnswersEveryLineAndExitsCleanly) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    // This line is sent with its own id and without waiting for the answer, so the next call has
    // to find its own answer beyond this one.
    s.send(nlohmann::ordered_json::parse(R"({"id":7,"cmd":"Write_Calendar_Event_Temp_File","args":{}})"));
    const auto a = s.call("no_such_command", nlohmann::ordered_json::object());
    // The permission table has no entry for an unknown name, so the refusal comes before the lookup.
    EXPECT_EQ(a["error"], "Command no_such_command not allowed by ACL");
    // The last argument names the calling window. A real command is refused for an export window
    // in the same words as an unknown name.
    const auto b = s.call("write_calendar_event_temp_file", {{"icsContent", "x"}}, "pdf-export-1");
    EXPECT_EQ(b["error"], "Command write_calendar_event_temp_file not allowed by ACL");
    EXPECT_EQ(s.finish(), 0);
}

// A sanitizer's options with one more; harmless in a build without that sanitizer.
static std::string sanitizer_options_with(const char* variable, std::string_view option) {
    const char* set = std::getenv(variable);
    // An unset or empty variable gives the new option alone; otherwise it is added at the end
    // after a colon, so "a=1" becomes "a=1:handle_segv=0" and the options already set are kept.
    return set && *set ? std::string(set) + ":" + std::string(option) : std::string(option);
}

// The program ended by a fatal signal: one line in its log, and its report sent when it next starts.
TEST(FatalEnd, ASegfaultLeavesALogLineAndTheReportIsSentAtTheNextStart) {
    testing::TempDir root;
    // Declared before both sessions so that it outlives them: the first run must send it nothing,
    // and the second delivers the report.
    testing::LocalCollector collector;
    // Under the sanitizers their own fault handler, which ours hands the signal on to, would end the
    // program by SIGABRT; this test is of our handler and the default end after it.
    const std::map<std::string, std::string> env{
        {"ONDREL_SENTRY_DSN", collector.dsn()},
        {"ASAN_OPTIONS", sanitizer_options_with("ASAN_OPTIONS", "handle_segv=0")},
        {"UBSAN_OPTIONS", sanitizer_options_with("UBSAN_OPTIONS", "handle_segv=0")}};
    const auto app_data = root / "data" / "com.ondrel.app";
    {
        testing::HeadlessSession s(root.path(), env);
        EXPECT_EQ(s.call("no_such_command", nlohmann::ordered_json::object())["ok"], false);  // it runs
        // 128 plus the signal's number is the usual form for a program ended by a signal, here 128
        // + 11 = 139 on Linux. An ordinary exit from the handler would not give it.
        EXPECT_EQ(s.end_by_signal(SIGSEGV), 128 + SIGSEGV);
    }
    const std::string log = testing::read_file(app_data / "logs" / "ondrel.log");
    // The match points into the log text above, so that string must stay alive and unchanged while
    // the line is examined.
    std::smatch line;
    ASSERT_TRUE(
        std::regex_search(log, line, std::regex(R"(\[critical\] fatal signal SIGSEGV \(Segmentation fault[^\n]*\n)")))
        << log;
    EXPECT_NE(line.str().find(" in ondrel-desktop@1.1.0; frames: "), std::string::npos) << line.str();
    // Frames are given as a module name and an offset, such as "ondrel+0x" and digits, which can
    // be resolved later; the check after this one makes sure that the test's folder does not
    // appear in the line.
    EXPECT_NE(line.str().find("ondrel+0x"), std::string::npos) << line.str();
    EXPECT_EQ(line.str().find(root.path().string()), std::string::npos) << line.str();
    // Only regular files count, so a folder in there would not be taken for a report.
    std::size_t kept = 0;
    for (const auto& e : std::filesystem::directory_iterator(app_data / "crash-reports"))
        kept += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(kept, 1u);
    EXPECT_TRUE(collector.requests().empty());  // nothing was sent from inside the crash

    // Kept outside the block because the request is examined after the session that sent it has
    // ended.
    std::optional<testing::CollectedRequest> request;
    {
        testing::HeadlessSession s(root.path(), env);
        // The report is sent by the start itself, with no command asking for it. The session is
        // finished only after the request has arrived or thirty seconds have passed.
        request = collector.wait_for(1, std::chrono::seconds(30));
        EXPECT_EQ(s.finish(), 0);
    }
    ASSERT_TRUE(request);
    const auto envelope = sentry::parse_envelope(request->body);
    ASSERT_TRUE(envelope);
    // The envelope is a wrapper around items; the payload of the first one is the event, which is
    // JSON of its own and needs a second parse.
    const auto event = nlohmann::ordered_json::parse(envelope->items.at(0).payload);
    EXPECT_EQ(event["level"], "fatal");
    EXPECT_EQ(event["release"], "ondrel-desktop@1.1.0");
    const auto& exception = event["exception"]["values"][0];
    EXPECT_EQ(exception["type"], "SIGSEGV");
    EXPECT_EQ(exception["mechanism"]["type"], "signalhandler");
    EXPECT_EQ(exception["mechanism"]["meta"]["signal"]["number"], SIGSEGV);
    EXPECT_FALSE(exception["stacktrace"]["frames"].empty());
    // A report is removed once sent, so the next start does not send it again. The folder itself
    // must remain, since is_empty throws for a path that does not exist.
    EXPECT_TRUE(std::filesystem::is_empty(app_data / "crash-reports"));
    // The second session has already ended, so its record of the one report sent can be expected
    // in the file.
    EXPECT_NE(testing::read_file(app_data / "logs" / "ondrel.log").find("crash reports of an earlier run sent: 1"),
              std::string::npos);
}

}  // namespace
}  // namespace ondrel
