// A folder on a checked path swapped for a link while the run waits for exclusive access: the step acts
// inside the granted folder or fails, and nothing outside it is moved, renamed or trashed.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "services/fs/grant_registry.hpp"
#include "services/fs/plan/executor.hpp"
#include "services/fs/plan/tree_snapshot.hpp"
#include "support/fake_clock.hpp"
#include "support/swap_on_first_sleep.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::plan {
namespace {

using testing::write_file;

using testing::SwapOnFirstSleep;

struct SwapCase {
    const char* name;
    FsOperation operation;
    const char* from;  // below the granted folder
    const char* to;
    const char* swapped;  // the folder replaced by a link
    const char* link_to;  // relative to the test folder
};

class LinkSwap : public ::testing::TestWithParam<SwapCase> {};

TEST_P(LinkSwap, StepFailsAndNothingOutsideTheGrantChanges) {
    const SwapCase& c = GetParam();
    testing::TempDir dir(testing::trash_capable_base());
    const auto client = dir / "client";
    write_file(client / "src/a.pdf", "granted");
    std::filesystem::create_directories(client / "dest");
    std::filesystem::create_directories(client / "other");
    write_file(dir / "outside/a.pdf", "not granted");
    const auto outside_before = testing::snapshot(dir / "outside");

    // Another descriptor on the file: the write-lease probe waits for it to close.
    const int held = ::open((client / "src/a.pdf").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    SwapOnFirstSleep clock;
    clock.swap = [&] {
        std::filesystem::rename(client / c.swapped, dir / "moved-away");
        std::filesystem::create_directory_symlink(dir / c.link_to, client / c.swapped);
        ::close(held);
    };
    const FsEnv env(clock);
    FsOperationConfig config;
    config.strict_exclusive_access = true;
    const FsPlan plan{
        "plan-1",
        {{"step-0", c.operation, (client / c.from).string(), (client / c.to).string(), "d", std::nullopt}},
        client.string(),
        "t"};
    const auto r = execute_plan_steps(std::nullopt, plan, config, U'-', hold_roots({client}), {}, env);

    ASSERT_EQ(r.step_results.size(), 1u);
    EXPECT_EQ(r.step_results[0].status, StepStatus::Failed) << r.step_results[0].error.value_or("");
    EXPECT_FALSE(r.overall_success);
    EXPECT_EQ(testing::snapshot(dir / "outside"), outside_before);
    // The file is still where it was, in the folder that was moved away or in place.
    const auto kept = c.swapped == std::string("src") ? dir / "moved-away/a.pdf" : client / "src/a.pdf";
    EXPECT_EQ(testing::read_file(kept), "granted");
    EXPECT_FALSE(std::filesystem::exists(client / "other/a.pdf"));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LinkSwap,
    ::testing::Values(
        SwapCase{"MoveIntoFolderNowLinkedOutside", FsOperation::Move, "src/a.pdf", "dest/a.pdf", "dest", "outside"},
        SwapCase{"MoveFromFolderNowLinkedOutside", FsOperation::Move, "src/a.pdf", "dest/a.pdf", "src", "outside"},
        SwapCase{"RenameInFolderNowLinkedOutside", FsOperation::Rename, "src/a.pdf", "src/b.pdf", "src", "outside"},
        SwapCase{"MoveIntoFolderNowLinkedInside", FsOperation::Move, "src/a.pdf", "dest/a.pdf", "dest", "client/other"},
        SwapCase{"TrashInFolderNowLinkedOutside", FsOperation::DeleteFile, "src/a.pdf", "src/a.pdf", "src", "outside"}),
    [](const auto& test) { return std::string(test.param.name); });

// The granted folder replaced by a link (mv client client.real; ln -s outside client) in the moment
// between the grant's check of its roots and the run's opening of them: the run renames and trashes
// nothing, and says that the paths are outside the grant.
TEST(ReplacedRoot, ARunWhoseRootIsReplacedAfterTheGrantsCheckChangesNothing) {
    testing::TempDir dir(testing::trash_capable_base());
    const auto base = std::filesystem::canonical(dir.path());
    const auto client = base / "client";
    for (const auto* folder : {"client", "outside"}) {
        write_file(base / folder / "a.pdf", std::string(folder) + " a");
        write_file(base / folder / "old.tmp", std::string(folder) + " tmp");
    }
    FileBankGrantRegistry grants;
    const auto granted = grants.grant_paths("c1", {client});
    ASSERT_TRUE(granted);
    const auto roots = grants.roots_for_token(granted->token);
    ASSERT_TRUE(roots);
    ASSERT_EQ(roots->size(), 1u);
    const auto outside_before = testing::snapshot(base / "outside");

    std::filesystem::rename(client, base / "client.real");
    std::filesystem::create_directory_symlink("outside", client);
    testing::FakeClock clock;
    const FsEnv env(clock);
    const FsPlan plan{
        "plan-1",
        {{"step-0", FsOperation::Rename, (client / "a.pdf").string(), (client / "b.pdf").string(), "r", std::nullopt},
         {"step-1", FsOperation::DeleteFile, (client / "old.tmp").string(), (client / "old.tmp").string(), "d",
          std::nullopt}},
        client.string(),
        "t"};
    const auto r = execute_plan_steps(std::nullopt, plan, FsOperationConfig{}, U'-', *roots, {}, env);

    EXPECT_FALSE(r.overall_success);
    ASSERT_FALSE(r.step_results.empty());
    EXPECT_EQ(r.step_results[0].status, StepStatus::Failed);
    EXPECT_EQ(r.step_results[0].error, AppError::path_outside_grant((client / "a.pdf").string()).display());
    EXPECT_EQ(testing::snapshot(base / "outside"), outside_before);
    EXPECT_EQ(testing::read_file(base / "client.real/a.pdf"), "client a");
    EXPECT_EQ(testing::read_file(base / "client.real/old.tmp"), "client tmp");
}

}  // namespace
}  // namespace ondrel::plan
