/*
 * Drives the open and reveal commands for granted paths through a headless session, and the
 * resolve and confirm functions directly. The session tests build a GrantedFolder, whose
 * constructor lays out a tree, puts a recorder in the place of the default application and obtains
 * a token for Docs through a queued folder dialog. Each call then pairs a path with a token, and
 * the outcome is read from the JSON answer and from what the recorder saw. The last test works on
 * a grant registry without a session, so that it can change the disk between resolving and
 * confirming.
 */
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

// Member order matters: root comes first because data, docs and the recorder are initialised from
// it, and being destroyed last it outlives the recorder and the session.
struct GrantedFolder {
    testing::TempDir root;
    std::filesystem::path data = root.path() / "Data";
    std::filesystem::path docs = data / "Docs";
    testing::RecordingDefaultApp recorder;
    // Held by pointer because the session can start only in the constructor body, once the tree
    // and the recorder's environment are ready.
    std::unique_ptr<testing::HeadlessSession> session;
    std::string token;

    // The handled types are the ones the recorder is set up for; inode/directory is among them so
    // that opening a folder is recorded too.
    explicit GrantedFolder(const std::vector<std::string>& handled = {"application/pdf", "text/plain",
                                                                      "inode/directory"})
        : recorder(root / "data", root / "config", handled) {
        std::filesystem::create_directories(docs / "Sub");
        std::filesystem::create_directories(docs / ".cache");
        // Other lies beside Docs, so its file shares the data folder but falls outside the grant.
        std::filesystem::create_directories(data / "Other");
        std::filesystem::create_directories(root.path() / "outside");
        testing::write_file(docs / "Sub" / "a.pdf", "%PDF-1.4");
        testing::write_file(docs / ".cache" / "x.pdf", "%PDF-1.4");
        testing::write_file(data / "Other" / "b.pdf", "%PDF-1.4");
        testing::write_file(root.path() / "outside" / "secret.txt", "s");
        // By name this link is below Docs, but what it leads to is outside the grant.
        std::filesystem::create_symlink(root.path() / "outside", docs / "escape");
        auto env = recorder.env();
        // Names a socket that the fixture does not create, so a reveal finds no session bus and
        // has to take its fallback.
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (root.path() / "no-bus").string();
        session = std::make_unique<testing::HeadlessSession>(root.path(), env);
        // The answer must be queued before the grant call, which takes the folder from the dialog.
        session->queue_dialog({docs.string()});
        auto a = session->call(
            "grant_file_bank_paths",
            {{"request", {{"conversationId", "c"}, {"selectionKind", "folder"}, {"extensions", Json::array()}}}});
        token = a["value"]["grantToken"];
    }
    // The token is a parameter so that a test can present one that was not granted.
    Json call(const std::string& cmd, const std::filesystem::path& p, const std::string& tok) {
        return session->call(cmd, {{"path", p.string()}, {"grantToken", tok}});
    }
};

TEST(GrantedPath, OpenHandsTheResolvedFileAndFolderToTheDefaultApp) {
    GrantedFolder g;
    // The doubled slash is deliberate: the record expected below has a single one, so the resolved
    // path is handed over and not the text of the request.
    auto a = g.call("open_granted_path", g.docs / "Sub//a.pdf", g.token);
    ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
    EXPECT_EQ(a["value"], nullptr);
    auto b = g.call("open_granted_path", g.docs / "Sub", g.token);
    ASSERT_TRUE(b["ok"].get<bool>()) << b.dump();
    // Each launch is its own process: the two records may come in either order.
    auto opened = g.recorder.opened(2);
    // Sorting puts the folder first, since its path is a prefix of the file's path.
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
    // This file exists, so its refusal comes from the grant and not from a missing file.
    const std::string other = (g.data / "Other" / "b.pdf").string();
    // The error repeats the path as requested, through the link, and not the place it leads to.
    const std::string escaped = (g.docs / "escape" / "secret.txt").string();
    // Errors are compared as dumped text, so both the kind and the wording must match. new.pdf has
    // an existing parent and gets as far as the file system, while missing/new.pdf is refused
    // earlier for its parent. The longer raw string delimiter is needed where the message itself
    // contains a closing parenthesis followed by a quote.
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
        {"reveal_granted_path", g.docs / "new.pdf", g.token,
         R"({"FileSystem":"Could not reveal path: path doesn't exist"})"},
        {"open_granted_path", g.docs / "missing" / "new.pdf", g.token,
         R"({"PathValidation":"Parent directory does not exist"})"},
    };
    for (const auto& c : cases) {
        auto a = g.call(c.cmd, c.path, c.token);
        EXPECT_FALSE(a["ok"].get<bool>()) << c.path;
        EXPECT_EQ(a["error"].dump(), c.error) << c.cmd << " " << c.path;
    }
    // Checked after the whole table, so a launch caused by any of the cases would show here.
    EXPECT_TRUE(g.recorder.opened(1, 200).empty());
    EXPECT_EQ(g.session->finish(), 0);
}

// Programs, scripts and launchers are never handed to their default application, even when the desktop
// has one for them; documents beside them still open, and revealing them still works.
TEST(GrantedPath, OpenRefusesProgramsScriptsAndDesktopEntries) {
    // Handlers are registered for the refused types as well, so an empty recorder cannot be put
    // down to a missing one.
    GrantedFolder g({"application/pdf", "text/plain", "application/x-shellscript", "application/x-desktop",
                     "application/x-executable", "text/x-python", "inode/directory"});
    const auto sub = g.docs / "Sub";
    // No execute bit is added here, and the expected message speaks of a script, so the kind of
    // file alone is enough for a refusal.
    testing::write_file(sub / "cleanup.sh", "#!/bin/sh\nrm -rf ~/x\n");
    testing::write_file(sub / "Invoice viewer.desktop", "[Desktop Entry]\nType=Application\nName=V\nExec=sh\n");
    testing::write_file(sub / "tidy.py", "print(1)\n");
    testing::write_file(sub / "notes.txt", "call the client\n");
    // Same text as notes.txt; the execute bit added next is what makes one refused and the other
    // opened.
    testing::write_file(sub / "runme.txt", "call the client\n");
    std::filesystem::permissions(sub / "runme.txt", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    struct Case {
        const char* name;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"cleanup.sh",
         "Could not open path: cleanup.sh is a program or a script; only documents and folders are opened"},
        {"Invoice viewer.desktop",
         "Could not open path: Invoice viewer.desktop is a desktop entry, which starts a program;"
         " only documents and folders are opened"},
        {"tidy.py", "Could not open path: tidy.py is a program or a script; only documents and folders are opened"},
        {"runme.txt", "Could not open path: runme.txt is marked as executable; only documents and folders are opened"},
    };
    for (const auto& c : cases) {
        auto a = g.call("open_granted_path", sub / c.name, g.token);
        EXPECT_FALSE(a["ok"].get<bool>()) << c.name;
        EXPECT_EQ(a["error"], Json({{"PathValidation", c.error}})) << c.name;
    }
    // Has to come before notes.txt is opened, which adds a record of its own.
    EXPECT_TRUE(g.recorder.opened(1, 300).empty());
    auto doc = g.call("open_granted_path", sub / "notes.txt", g.token);
    ASSERT_TRUE(doc["ok"].get<bool>()) << doc.dump();
    EXPECT_EQ(g.recorder.opened(1), (std::vector<std::string>{(sub / "notes.txt").string()}));
    auto reveal = g.call("reveal_granted_path", sub / "cleanup.sh", g.token);
    EXPECT_TRUE(reveal["ok"].get<bool>()) << reveal.dump();
    EXPECT_EQ(g.session->finish(), 0);
}

// With no bus to ask, revealing a.pdf hands its parent Sub to the default application; the file
// itself is not opened.
TEST(GrantedPath, RevealWithoutABusOpensTheContainingFolder) {
    GrantedFolder g;
    auto a = g.call("reveal_granted_path", g.docs / "Sub" / "a.pdf", g.token);
    ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
    const auto opened = g.recorder.opened(1);
    // Stops the test on a wrong count, since indexing an empty vector is undefined.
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
        // Runs after the path is resolved and before it is confirmed, on the canonical base
        // folder.
        std::function<void(const fs::path& base)> swap;
        int error;  // 0: confirmed
    };
    // Moves the item aside and puts a link in its place, so the original object still exists under
    // another name. The link stores the target as given; joining it to the parent serves only to
    // find out whether it is a directory. For Docs/Sub and "Other" that tests Docs/Other, and an
    // absolute target replaces the parent in the join.
    const auto relink = [](const fs::path& item, const fs::path& target) {
        fs::rename(item, item.parent_path() / "moved-away");
        if (fs::is_directory(item.parent_path() / target)) {
            fs::create_directory_symlink(target, item);
        } else {
            fs::create_symlink(target, item);
        }
    };
    // A relative link that stays below Docs gives kChangedSinceCheck, because the path now reaches
    // another file: "../Other/a.pdf" seen from Docs/Sub is Docs/Other/a.pdf. Links that leave the
    // folder, or are absolute, give kLeftAnchor, and a removed file gives plain ENOENT.
    const std::vector<Case> cases = {
        {"unchanged", "Sub/a.pdf", [](const fs::path&) {}, 0},
        {"the granted folder itself", "", [](const fs::path&) {}, 0},
        {"folder now a link outside", "Sub/a.pdf", [&](const fs::path& b) { relink(b / "Docs/Sub", b / "outside"); },
         kLeftAnchor},
        // Links inside are relative: an absolute one is refused below the folder whatever it names.
        {"folder now a link inside", "Sub/a.pdf", [&](const fs::path& b) { relink(b / "Docs/Sub", "Other"); },
         kChangedSinceCheck},
        {"file now a link inside", "Sub/a.pdf",
         [&](const fs::path& b) { relink(b / "Docs/Sub/a.pdf", "../Other/a.pdf"); }, kChangedSinceCheck},
        {"file now an absolute link inside", "Sub/a.pdf",
         [&](const fs::path& b) { relink(b / "Docs/Sub/a.pdf", b / "Docs/Other/a.pdf"); }, kLeftAnchor},
        {"file gone", "Sub/a.pdf", [](const fs::path& b) { fs::remove(b / "Docs/Sub/a.pdf"); }, ENOENT},
    };
    // Each case gets its own tree and registry, because a swap leaves the disk altered.
    for (const auto& c : cases) {
        testing::TempDir dir;
        // Made canonical so that a link in the temporary directory's own path cannot upset the
        // comparison with the confirmed path.
        const fs::path base = fs::canonical(dir.path());
        // All three files hold the same bytes, so a swap cannot be noticed from the content.
        testing::write_file(base / "Docs/Sub/a.pdf", "%PDF-1.4");
        testing::write_file(base / "Docs/Other/a.pdf", "%PDF-1.4");
        testing::write_file(base / "outside/a.pdf", "%PDF-1.4");
        FileBankGrantRegistry registry;
        const auto token = registry.grant_paths("c", {base / "Docs"}).value().token;
        // Appending an empty name would give "Docs/", which does not compare equal to "Docs".
        const fs::path item = std::string(c.item).empty() ? base / "Docs" : base / "Docs" / c.item;
        const auto resolved = resolve_granted_path(registry, token, item);
        // Must stop here on failure, as the resolved value is dereferenced below.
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
