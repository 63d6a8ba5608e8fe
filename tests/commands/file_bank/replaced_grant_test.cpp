// The granted folder itself replaced by a link after the grant (moved away, a link to another folder put
// in its place): no command lists, reads, moves or trashes anything through it.
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/file_bank/scan_context.hpp"
#include "services/file_bank/scan/walk.hpp"
#include "services/fs/plan/tree_snapshot.hpp"
#include "support/headless_session.hpp"
#include "support/in_process_app.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;
using testing::Json;

struct ReplacedGrant {
    testing::TempDir root{testing::trash_capable_base()};
    fs::path base = fs::canonical(root.path());
    fs::path client = base / "client";
    fs::path outside = base / "outside";
    testing::HeadlessSession s{base};
    std::string token;

    ReplacedGrant() {
        testing::write_file(client / "a.pdf", "granted a");
        testing::write_file(client / "notes.txt", "granted notes");
        testing::write_file(outside / "a.pdf", "outside a");
        testing::write_file(outside / "notes.txt", "outside notes");
        testing::write_file(outside / "old.tmp", "outside tmp");
        s.queue_dialog({client.string()});
        const auto a = s.call(
            "grant_file_bank_paths",
            {{"request", {{"conversationId", "c1"}, {"selectionKind", "folder"}, {"extensions", Json::array()}}}});
        EXPECT_TRUE(a["ok"].get<bool>()) << a.dump();
        token = a["value"]["grantToken"].get<std::string>();
        // mv client client.real; ln -s outside client
        fs::rename(client, base / "client.real");
        fs::create_directory_symlink("outside", client);
    }
};

TEST(ReplacedGrant, TheScanIsRefusedWithTheGrantsError) {
    ReplacedGrant g;
    const auto answer =
        g.s.call("scan_directory_for_file_bank", {{"request", {{"path", g.client.string()}, {"grantToken", g.token}}}});
    EXPECT_EQ(answer["error"], Json({{"PathOutsideGrant", g.client.string()}})) << answer.dump();
    EXPECT_EQ(g.s.finish(), 0);
}

TEST(ReplacedGrant, AnOrganiseRunMovesAndTrashesNothingOutside) {
    ReplacedGrant g;
    const auto before = testing::snapshot(g.outside);
    const Json request = {
        {"pickedRoot", g.client.string()},
        {"toolCallId", "call-1"},
        {"operations",
         {{{"id", "op-1"},
           {"operation", "rename"},
           {"sourcePath", (g.client / "a.pdf").string()},
           {"destinationPath", (g.client / "b.pdf").string()}},
          {{"id", "op-2"}, {"operation", "deleteFile"}, {"sourcePath", (g.client / "old.tmp").string()}}}}};
    const auto a = g.s.call("start_organize_execution", {{"request", request}, {"grantToken", g.token}});
    // The plan's checks find no granted folder that holds its paths: the run is refused before it starts.
    ASSERT_FALSE(a["ok"].get<bool>()) << a.dump();
    EXPECT_EQ(a["error"].begin().key(), "PathOutsideGrant") << a.dump();
    EXPECT_EQ(testing::snapshot(g.outside), before);
    EXPECT_EQ(testing::read_file(g.base / "client.real/a.pdf"), "granted a");
    EXPECT_EQ(g.s.finish(), 0);
}

// The same replacement in the moment between the grant's check of the scanned path and the scan's
// opening of the grant's folders: the scan lists nothing from outside and answers with the grant's error.
TEST(ReplacedGrant, AScanWhoseRootIsReplacedAfterTheGrantsCheckIsRefusedWithTheGrantsError) {
    for (const char* scanned : {"", "a.pdf"}) {
        SCOPED_TRACE(std::string("scanned: Docs/") + scanned);
        testing::InProcessApp a;
        a.file("a.pdf", "granted a");
        testing::write_file(a.tmp / "outside/a.pdf", "outside a");
        const auto path = *scanned ? a.docs / scanned : a.docs;
        const auto grant = a.grants->resolve_in_grant(a.token, path);
        ASSERT_TRUE(grant) << grant.error().display();

        fs::rename(a.docs, a.tmp / "Docs.real");
        fs::create_directory_symlink("outside", a.docs);
        const FileBankScanRequest request{path.string(), a.token, std::nullopt, std::nullopt};
        const auto scanned_now = scan_granted_root(scan_context(a.app), request, *grant);
        ASSERT_FALSE(scanned_now) << scanned_now->included_files.size() << " entries listed";
        EXPECT_EQ(scanned_now.error(), AppError::path_outside_grant(path.string()));
    }
}

}  // namespace
}  // namespace ondrel
