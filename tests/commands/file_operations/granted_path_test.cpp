#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "commands/file_operations/granted_path.hpp"
#include "platform/fs/fs_entry.hpp"
#include "support/headless_session.hpp"
#include "support/recording_default_app.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using testing::Json;

struct GrantedFolder {
    testing::TempDir root;
    std::filesystem::path data = root.path() / "Data";
    std::filesystem::path docs = data / "Docs";
    testing::RecordingDefaultApp recorder{root / "data", root / "config",
                                          {"application/pdf", "text/plain", "inode/directory"}};
    std::unique_ptr<testing::HeadlessSession> session;
    std::string token;

    GrantedFolder() {
        std::filesystem::create_directories(docs / "Sub");
        std::filesystem::create_directories(docs / ".cache");
        std::filesystem::create_directories(data / "Other");
        std::filesystem::create_directories(root.path() / "outside");
        testing::write_file(docs / "Sub" / "a.pdf", "%PDF-1.4");
        testing::write_file(docs / ".cache" / "x.pdf", "%PDF-1.4");
        testing::write_file(data / "Other" / "b.pdf", "%PDF-1.4");
        testing::write_file(root.path() / "outside" / "secret.txt", "s");
        std::filesystem::create_symlink(root.path() / "outside", docs / "escape");
        auto env = recorder.env();
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (root.path() / "no-bus").string();
        session = std::make_unique<testing::HeadlessSession>(root.path(), env);
        session->queue_dialog({docs.string()});
        auto a = session->call("grant_file_bank_paths",
                               {{"request", {{"conversationId", "c"}, {"selectionKind", "folder"}, {"extensions", Json::array()}}}});
        token = a["value"]["grantToken"];
    }
    Json call(const std::string& cmd, const std::filesystem::path& p, const std::string& tok) {
        return session->call(cmd, {{"path", p.string()}, {"grantToken", tok}});
    }
};

TEST(GrantedPath, OpenHandsTheResolvedFileAndFolderToTheDefaultApp) {
    GrantedFolder g;
    auto a = g.call("open_granted_path", g.docs / "Sub//a.pdf", g.token);
    ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
    EXPECT_EQ(a["value"], nullptr);
    auto b = g.call("open_granted_path", g.docs / "Sub", g.token);
    ASSERT_TRUE(b["ok"].get<bool>()) << b.dump();
    // Each launch is its own process: the two records may come in either order.
    auto opened = g.recorder.opened(2);
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{(g.docs / "Sub").string(), (g.docs / "Sub" / "a.pdf").string()}));
    EXPECT_EQ(g.session->finish(), 0);
}

TEST(GrantedPath, RefusalsCarryTheirMessages) {
    GrantedFolder g;
    struct Case {
        std::string cmd;
        std::filesystem::path path;
        std::string token;
        std::string error;
    };
    const std::string other = (g.data / "Other" / "b.pdf").string();
    const std::string escaped = (g.docs / "escape" / "secret.txt").string();
    const std::vector<Case> cases = {
        {"open_granted_path", other, g.token, Json({{"PathOutsideGrant", other}}).dump()},
        {"reveal_granted_path", other, g.token, Json({{"PathOutsideGrant", other}}).dump()},
        {"open_granted_path", escaped, g.token, Json({{"PathOutsideGrant", escaped}}).dump()},
        {"open_granted_path", g.docs / "Sub" / "a.pdf", "00000000-0000-4000-8000-000000000000",
         Json({{"PathOutsideGrant", (g.docs / "Sub" / "a.pdf").string()}}).dump()},
        {"open_granted_path", g.docs / ".cache" / "x.pdf", g.token,
         R"({"PathValidation":"Operation targets dot-hidden path: Docs/.cache/x.pdf"})"},
        {"open_granted_path", g.docs / "new.pdf", g.token,
         R"x({"FileSystem":"Could not open path: No such file or directory (os error 2)"})x"},
        {"reveal_granted_path", g.docs / "new.pdf", g.token, R"({"FileSystem":"Could not reveal path: path doesn't exist"})"},
        {"open_granted_path", g.docs / "missing" / "new.pdf", g.token,
         R"({"PathValidation":"Parent directory does not exist"})"},
    };
    for (const auto& c : cases) {
        auto a = g.call(c.cmd, c.path, c.token);
        EXPECT_FALSE(a["ok"].get<bool>()) << c.path;
        EXPECT_EQ(a["error"].dump(), c.error) << c.cmd << " " << c.path;
    }
    EXPECT_TRUE(g.recorder.opened(1, 200).empty());
    EXPECT_EQ(g.session->finish(), 0);
}

TEST(GrantedPath, RevealWithoutABusOpensTheContainingFolder) {
    GrantedFolder g;
    auto a = g.call("reveal_granted_path", g.docs / "Sub" / "a.pdf", g.token);
    ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
    const auto opened = g.recorder.opened(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (g.docs / "Sub").string());
    EXPECT_EQ(g.session->finish(), 0);
}

// Between the checks and the hand-over, the item or its folder replaced: the confirmation on the opened
// object refuses it, so the desktop is never handed a path that now names something else.
TEST(GrantedPath, AnItemSwappedAfterItsChecksIsNotHandedOver) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* item;  // below Docs: the checked path
        std::function<void(const fs::path& base)> swap;
        int error;  // 0: confirmed
    };
    const auto relink = [](const fs::path& item, const fs::path& target) {
        fs::rename(item, item.parent_path() / "moved-away");
        if (fs::is_directory(item.parent_path() / target)) {
            fs::create_directory_symlink(target, item);
        } else {
            fs::create_symlink(target, item);
        }
    };
    const std::vector<Case> cases = {
        {"unchanged", "Sub/a.pdf", [](const fs::path&) {}, 0},
        {"the granted folder itself", "", [](const fs::path&) {}, 0},
        {"folder now a link outside", "Sub/a.pdf", [&](const fs::path& b) { relink(b / "Docs/Sub", b / "outside"); }, kLeftAnchor},
        // Links inside are relative: an absolute one is refused below the folder whatever it names.
        {"folder now a link inside", "Sub/a.pdf", [&](const fs::path& b) { relink(b / "Docs/Sub", "Other"); },
         kChangedSinceCheck},
        {"file now a link inside", "Sub/a.pdf", [&](const fs::path& b) { relink(b / "Docs/Sub/a.pdf", "../Other/a.pdf"); },
         kChangedSinceCheck},
        {"file now an absolute link inside", "Sub/a.pdf",
         [&](const fs::path& b) { relink(b / "Docs/Sub/a.pdf", b / "Docs/Other/a.pdf"); }, kLeftAnchor},
        {"file gone", "Sub/a.pdf", [](const fs::path& b) { fs::remove(b / "Docs/Sub/a.pdf"); }, ENOENT},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        const fs::path base = fs::canonical(dir.path());
        testing::write_file(base / "Docs/Sub/a.pdf", "%PDF-1.4");
        testing::write_file(base / "Docs/Other/a.pdf", "%PDF-1.4");
        testing::write_file(base / "outside/a.pdf", "%PDF-1.4");
        FileBankGrantRegistry registry;
        const auto token = registry.grant_paths("c", {base / "Docs"}).value().token;
        const fs::path item = std::string(c.item).empty() ? base / "Docs" : base / "Docs" / c.item;
        const auto resolved = resolve_granted_path(registry, token, item);
        ASSERT_TRUE(resolved) << c.name << ": " << resolved.error().display();
        c.swap(base);
        const auto confirmed = confirm_granted_object(registry, token, *resolved);
        if (c.error == 0) {
            ASSERT_TRUE(confirmed) << c.name << ": " << fs_error_text(confirmed.error());
            EXPECT_EQ(*confirmed, item) << c.name;
        } else {
            ASSERT_FALSE(confirmed) << c.name;
            EXPECT_EQ(confirmed.error(), c.error) << c.name << ": " << fs_error_text(confirmed.error());
        }
    }
}

}  // namespace
}  // namespace ondrel
