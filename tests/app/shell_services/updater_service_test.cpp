// The page's road through the updater: check, then download and install with the handle it got.

#include "app/shell_services/updater_service.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <utility>

#include "platform/shell/headless/headless_shell.hpp"
#include "support/minisign_signer.hpp"
#include "support/recording_http_server.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using json::Json;

struct Harness {
    // Members are built in this order and destroyed in reverse. The folder comes first because the
    // app's paths and the program's path derive from it, and the shell comes before the app that
    // refers to it.
    testing::TempDir dir;
    std::ostringstream out;
    HeadlessShell shell{out};
    App app{shell, AppPaths{dir / "data", dir / "cache", dir / "logs", dir / "tmp"}};
    testing::MinisignSigner signer;
    testing::RecordingHttpServer server;
    ServiceRegistry registry;
    std::filesystem::path program = dir / "bin" / "ondrel";
    // The server's script reads this on each request, so a test can change the offered version
    // after construction and before the check.
    std::string offered = "1.2.0";

    Harness() {
        std::filesystem::create_directories(program.parent_path());
        testing::write_file(program, "old");
        // The script and the settings callback below both hold this harness's address, so it must
        // stay where it was built and not be copied or moved.
        server.set_script([this](const testing::RecordedRequest& r) {
            testing::ScriptedResponse res;
            if (r.target == "/file") {
                res.body = "new";
                return res;
            }
            // The signature is made over "new", the same bytes that /file serves, together with
            // the offered version and the file name; a change to one of these has to be made on
            // both sides.
            res.body = Json{{"version", offered},
                            {"pub_date", "2026-12-01T10:00:00Z"},
                            {"notes", ""},
                            {"url", server.url() + "/file"},
                            {"signature", signer.sign_release("new", offered, "file")}}
                           .dump();
            return res;
        });
        register_updater_service(registry, std::make_shared<ShellServiceState>(), [this] {
            updater::UpdaterSettings s;
            // The double-braced parts are passed on as plain text for the updater to fill in.
            s.endpoint = server.url() + "/update/quib/ondrel/{{target}}-{{arch}}/{{current_version}}";
            s.pubkey = signer.public_key_setting();
            s.current_version = "1.1.0";
            s.install_target = program;
            return s;
        });
    }

    ServiceResult call(const std::string& key, const Json& args, const std::string& window = "main") {
        ServiceCallContext ctx{app, window, "ondrel://localhost/", nullptr};
        // The handler found is dereferenced at once, so the key must be one that the registration
        // added.
        return (*registry.find(key))(ctx, args);
    }
};

TEST(UpdaterService, CheckThenDownloadAndInstall) {
    Harness h;
    const auto update = h.call("plugin:updater|check", Json::object());
    ASSERT_TRUE(update && update->is_object());
    EXPECT_EQ((*update)["version"], "1.2.0");
    EXPECT_EQ((*update)["currentVersion"], "1.1.0");
    EXPECT_EQ((*update)["date"], "2026-12-01T10:00:00Z");
    // The feed sends empty notes, and the page receives null for them, not an empty string.
    EXPECT_EQ((*update)["body"], nullptr);
    const Json rid = (*update)["rid"];
    // Installing before a download is an error, but it leaves the handle usable: the same one
    // succeeds below.
    EXPECT_EQ(h.call("plugin:updater|install", {{"rid", rid}}).error(), "The update has not been downloaded");
    // A handle belongs to the window that made it.
    EXPECT_EQ(h.call("plugin:updater|download_and_install", {{"rid", rid}}, "pdf-export-1").error(),
              "The resource id " + rid.dump() + " is invalid.");
    // Neither refused call may have touched the program, so its old content is checked before the
    // real install.
    EXPECT_EQ(testing::read_file(h.program), "old");
    ASSERT_TRUE(h.call("plugin:updater|download_and_install", {{"rid", rid}}));
    EXPECT_EQ(testing::read_file(h.program), "new");
}

TEST(UpdaterService, SameVersionOffersNothing) {
    Harness h;
    h.offered = "1.1.0";
    const auto update = h.call("plugin:updater|check", Json::object());
    // No update is a success that holds null. This line rules out an error first, since reading
    // the value of a failed result would be invalid.
    ASSERT_TRUE(update);
    EXPECT_EQ(*update, nullptr);
}

// A program started for automation takes a window test's feed and key, but only both together.
TEST(UpdaterService, AutomationSettingsTakeTheTestFeedOnlyWithItsKey) {
    // A null feed or key stands for a variable that is not set at all.
    struct Case {
        const char* feed;
        const char* key;
        bool replaced;
    };
    const auto configured = configured_updater_settings();
    // Only the first case has both parts. A feed alone, a key alone, and an empty feed beside a
    // key all keep the configured settings.
    for (const Case c : {Case{"http://127.0.0.1:9/feed", "a2V5", true}, Case{"http://127.0.0.1:9/feed", nullptr, false},
                         Case{nullptr, "a2V5", false}, Case{"", "a2V5", false}}) {
        // Both variables are set or removed in each round, so nothing from the previous case
        // remains.
        for (const auto& [name, value] :
             {std::pair{"ONDREL_TEST_UPDATE_FEED", c.feed}, std::pair{"ONDREL_TEST_UPDATE_PUBKEY", c.key}}) {
            if (value != nullptr) setenv(name, value, 1);
            else unsetenv(name);
        }
        const auto s = automation_updater_settings();
        EXPECT_EQ(s.endpoint, c.replaced ? c.feed : configured.endpoint) << (c.feed ? c.feed : "(none)");
        EXPECT_EQ(s.pubkey, c.replaced ? c.key : configured.pubkey);
        // The feed and the key are all that can be replaced; the install target stays as
        // configured in all four cases.
        EXPECT_EQ(s.install_target, configured.install_target);
    }
    // The environment belongs to the whole process, so leftovers would reach tests that run later.
    unsetenv("ONDREL_TEST_UPDATE_FEED");
    unsetenv("ONDREL_TEST_UPDATE_PUBKEY");
}

}  // namespace
}  // namespace ondrel
