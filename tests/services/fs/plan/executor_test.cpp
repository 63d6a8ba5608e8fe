/*
 * Runs hand-made plans on real files through execute_plan_steps and checks the step results, the
 * progress reports and the tree left behind. Steps run in order until one fails or time runs out;
 * then finished moves and renames are undone, newest first, while created folders stay. Running a
 * finished plan again gives skips, which count as success. Time comes from a fake clock that tests
 * can move forward. Later tests put a scripted system in front of the real one to record presence
 * questions and to have folders reported as network or local ones.
 */
#include "services/fs/plan/executor.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "services/fs/plan/tree_snapshot.hpp"
#include "support/fake_clock.hpp"
#include "support/scripted_fs_system.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::plan {
namespace {

using testing::write_file;

// The order of the members is needed: env takes clock, root takes dir, and all of them are
// initialised as declared.
struct Fixture {
    testing::TempDir dir{testing::trash_capable_base()};
    testing::FakeClock clock;
    FsEnv env{clock};
    FsOperationConfig config;
    std::string root = (dir / "client").string();
    Roots granted;
    std::vector<StepProgress> progress;
    // The sink captures this, so a copied Fixture would still report into the progress list of the
    // one it was copied from.
    ProgressSink sink = [this](const StepProgress& p) { progress.push_back(p); };

    Fixture() {
        write_file(dir / "client/a.pdf", "A");
        write_file(dir / "client/b.pdf", "B");
        write_file(dir / "client/junk.tmp", "J");
        granted = hold_roots({dir / "client"});
    }
    std::string p(const std::string& rel) const { return (dir / rel).string(); }
    FsPlan plan(std::vector<FsPlanStep> steps) const { return {"plan-1", std::move(steps), root, "t"}; }
    PlanExecutionResult run(const FsPlan& plan, std::optional<OrganizeRunContext> ctx = std::nullopt) {
        return execute_plan_steps(ctx, plan, config, U'-', granted, sink, env);
    }
    // Flattens the reports into texts such as step-0:pending, so one comparison covers both the
    // statuses and their order across steps.
    std::vector<std::string> statuses() const {
        std::vector<std::string> out;
        for (const auto& p : progress) out.push_back(p.step_id + ":" + to_string(p.status));
        return out;
    }
};

FsPlanStep move(std::string id, std::string from, std::string to) {
    return {std::move(id), FsOperation::Move, std::move(from), std::move(to), "m", std::nullopt};
}

// A creation, a move, a rename and a deletion run in one plan, which is then run again unchanged
// on the tree it produced.
TEST(PlanExecutor, MixedPlanSucceedsAndReRunSkips) {
    Fixture f;
    // A creation leaves the source empty, while a deletion carries the same path on both sides.
    const auto plan = f.plan(
        {{"create-dir", FsOperation::CreateDirectory, std::nullopt, f.p("client/2024"), "c", std::nullopt},
         move("step-0", f.p("client/a.pdf"), f.p("client/2024/a.pdf")),
         {"step-1", FsOperation::Rename, f.p("client/b.pdf"), f.p("client/B renamed.pdf"), "r", "op-1"},
         {"delete-file", FsOperation::DeleteFile, f.p("client/junk.tmp"), f.p("client/junk.tmp"), "d", std::nullopt}});
    const auto r = f.run(plan);
    EXPECT_TRUE(r.overall_success);
    EXPECT_FALSE(r.rolled_back);
    ASSERT_EQ(r.step_results.size(), 4u);
    EXPECT_EQ(r.step_results[1].executed_to_path, f.p("client/2024/a.pdf"));
    // The organize id passes from the step to its result, which lets a caller match results to the
    // operations it asked for.
    EXPECT_EQ(r.step_results[2].organize_operation_id, "op-1");
    EXPECT_EQ(f.statuses(), (std::vector<std::string>{"create-dir:pending", "create-dir:succeeded", "step-0:pending",
                                                      "step-0:succeeded", "step-1:pending", "step-1:succeeded",
                                                      "delete-file:pending", "delete-file:succeeded"}));
    EXPECT_EQ(testing::read_file(f.dir / "client/2024/a.pdf"), "A");
    EXPECT_FALSE(std::filesystem::exists(f.dir / "client/junk.tmp"));

    // Reports pile up across runs, so the list is emptied before the next one.
    f.progress.clear();
    // Now a.pdf and b.pdf are gone and their destinations exist, which is taken as already done.
    // For the deletion, a missing file is the wanted end state.
    const auto again = f.run(plan);
    EXPECT_TRUE(again.overall_success);
    EXPECT_EQ(again.step_results[1].status, StepStatus::Skipped);
    EXPECT_EQ(again.step_results[1].error, "Already done (idempotent skip)");
    EXPECT_EQ(again.step_results[2].status, StepStatus::Skipped);
    EXPECT_EQ(again.step_results[3].error, "File already removed (idempotent skip)");
    // A skipped deletion touched nothing, so there is no file system result to hand back.
    EXPECT_FALSE(again.step_results[3].fs_result);
}

TEST(PlanExecutor, FailureMidPlanRollsBackNewestFirstAndLeavesTheTreeAsBefore) {
    Fixture f;
    // Made before the snapshot and outside the plan. A folder created by a step would stay after
    // the undo, and the trees would then differ.
    std::filesystem::create_directories(f.dir / "client/dest");
    const auto before = testing::snapshot(f.dir / "client");
    const auto plan = f.plan({move("step-0", f.p("client/a.pdf"), f.p("client/dest/a.pdf")),
                              move("step-1", f.p("client/b.pdf"), f.p("client/dest/b.pdf")),
                              move("step-2", f.p("client/none.pdf"), f.p("client/dest/none.pdf")),
                              move("step-3", f.p("client/junk.tmp"), f.p("client/dest/junk.tmp"))});
    const auto r = f.run(plan);
    EXPECT_FALSE(r.overall_success);
    EXPECT_TRUE(r.rolled_back);
    // step-3 has no entry: after a failure the remaining steps are neither run nor listed. The
    // failed step keeps the status Failed, since there is nothing of it to undo.
    ASSERT_EQ(r.step_results.size(), 3u);
    EXPECT_EQ(r.step_results[0].status, StepStatus::RolledBack);
    EXPECT_EQ(r.step_results[1].status, StepStatus::RolledBack);
    EXPECT_EQ(r.step_results[2].status, StepStatus::Failed);
    EXPECT_EQ(r.step_results[2].error, "File system error: Source file missing and destination does not exist");
    // The undo begins after the failure is reported and goes backwards, step-1 before step-0.
    // step-3 causes no report at all.
    EXPECT_EQ(f.statuses(),
              (std::vector<std::string>{"step-0:pending", "step-0:succeeded", "step-1:pending", "step-1:succeeded",
                                        "step-2:pending", "step-2:failed", "step-1:rolledBack", "step-0:rolledBack"}));
    EXPECT_EQ(testing::snapshot(f.dir / "client"), before);
}

// dest/a.pdf is taken, so the move lands on dest/a-1.pdf. The undo has to start from that place:
// going by the destination in the plan, it would carry the other file to client/a.pdf.
TEST(PlanExecutor, SuffixedMoveIsUndoneFromWhereItLanded) {
    Fixture f;
    write_file(f.dir / "client/dest/a.pdf", "other");
    const auto plan = f.plan({move("step-0", f.p("client/a.pdf"), f.p("client/dest/a.pdf")),
                              move("step-1", f.p("client/nope.pdf"), f.p("client/dest/nope.pdf"))});
    const auto r = f.run(plan);
    ASSERT_EQ(r.step_results.size(), 2u);
    EXPECT_EQ(r.step_results[0].executed_to_path, f.p("client/dest/a-1.pdf"));
    // The landing place remains in the result after the undo, so a caller can still see where the
    // file had been.
    EXPECT_EQ(r.step_results[0].status, StepStatus::RolledBack);
    EXPECT_EQ(testing::read_file(f.dir / "client/a.pdf"), "A");
    EXPECT_EQ(testing::read_file(f.dir / "client/dest/a.pdf"), "other");
    EXPECT_FALSE(std::filesystem::exists(f.dir / "client/dest/a-1.pdf"));
}

TEST(PlanExecutor, OccupiedSourceMakesTheUndoFailButNothingIsOverwritten) {
    Fixture f;
    std::filesystem::create_directories(f.dir / "client/dest");
    // The folder created at a.pdf's old place is never undone, so a.pdf cannot go back.
    const auto plan =
        f.plan({move("step-0", f.p("client/a.pdf"), f.p("client/dest/a.pdf")),
                {"mk", FsOperation::CreateDirectory, std::nullopt, f.p("client/a.pdf"), "c", std::nullopt},
                move("step-1", f.p("client/nope.pdf"), f.p("client/dest/nope.pdf"))});
    const auto r = f.run(plan);
    ASSERT_EQ(r.step_results.size(), 3u);
    // rolled_back says that the run went into its undo phase, not that each step was undone. Here
    // a.pdf cannot return, and only its status, still Succeeded, shows that.
    EXPECT_TRUE(r.rolled_back);
    EXPECT_EQ(r.step_results[0].status, StepStatus::Succeeded);
    EXPECT_EQ(r.step_results[1].status, StepStatus::Succeeded);
    EXPECT_EQ(testing::read_file(f.dir / "client/dest/a.pdf"), "A");
    EXPECT_TRUE(std::filesystem::is_directory(f.dir / "client/a.pdf"));
}

TEST(PlanExecutor, WallClockLimit) {
    Fixture f;
    const auto plan = f.plan({move("step-0", f.p("client/a.pdf"), f.p("client/a2.pdf")),
                              move("step-1", f.p("client/b.pdf"), f.p("client/b2.pdf"))});
    // The context carries the limit in milliseconds and the tool call id. With a limit of 0 not
    // even the first step starts, although the test has not moved the clock.
    const auto zero = f.run(plan, OrganizeRunContext{0, "call"});
    EXPECT_TRUE(zero.wall_clock_timeout_exceeded);
    // Set although no step had run, so there was nothing to undo.
    EXPECT_TRUE(zero.rolled_back);
    EXPECT_FALSE(zero.overall_success);
    // Running out of time lists every step that was not started, unlike a failure, after which the
    // later steps are missing from the results.
    ASSERT_EQ(zero.step_results.size(), 2u);
    for (const auto& s : zero.step_results) {
        EXPECT_EQ(s.status, StepStatus::NotAttempted);
        EXPECT_EQ(s.error, "Wall-clock limit exceeded before this step could run");
    }
    // A step that never starts is reported once, without a pending report before it.
    EXPECT_EQ(f.statuses(), (std::vector<std::string>{"step-0:notAttempted", "step-1:notAttempted"}));
    EXPECT_EQ(f.progress[0].tool_call_id, "call");

    // Time passes during the first step: the second never starts and the first is undone.
    f.progress.clear();
    // Replaces the default sink and so has to record the reports itself. Moving the clock by 601
    // seconds once step-0 has succeeded passes the limit of 600,000 ms, or 600 seconds, just
    // before step-1 is due.
    f.sink = [&f](const StepProgress& p) {
        f.progress.push_back(p);
        if (p.status == StepStatus::Succeeded) f.clock.advance(std::chrono::seconds(601));
    };
    const auto late = f.run(plan, OrganizeRunContext{600'000, "call"});
    EXPECT_TRUE(late.wall_clock_timeout_exceeded);
    ASSERT_EQ(late.step_results.size(), 2u);
    EXPECT_EQ(late.step_results[0].status, StepStatus::RolledBack);
    EXPECT_EQ(late.step_results[1].status, StepStatus::NotAttempted);
    EXPECT_EQ(testing::read_file(f.dir / "client/a.pdf"), "A");
    // step-0 is undone first, and only then is step-1 reported as not attempted.
    EXPECT_EQ(f.statuses(), (std::vector<std::string>{"step-0:pending", "step-0:succeeded", "step-0:rolledBack",
                                                      "step-1:notAttempted"}));
}

// These plans are written by hand and never went through a builder, so a refusal here comes from
// the executor checking each step for itself.
TEST(PlanExecutor, StepChecksRunEveryTime) {
    Fixture f;
    write_file(f.dir / "outside/x.pdf", "X");
    const auto r = f.run(f.plan({move("step-0", f.p("outside/x.pdf"), f.p("client/x.pdf"))}));
    ASSERT_EQ(r.step_results.size(), 1u);
    EXPECT_EQ(r.step_results[0].status, StepStatus::Failed);
    // Only the start of the message is compared, because the path follows it.
    EXPECT_TRUE(r.step_results[0].error->starts_with("Path outside granted access: ")) << *r.step_results[0].error;
    EXPECT_TRUE(std::filesystem::exists(f.dir / "outside/x.pdf"));

    const auto missing = f.run(f.plan({{"s", FsOperation::Rename, std::nullopt, f.p("client/z"), "d", std::nullopt}}));
    EXPECT_EQ(missing.step_results[0].error, "Plan validation error: Missing from_path");
    // The paths differ by a doubled slash and still count as the same file. The plan builder
    // refuses such a change, whereas the executor skips the step.
    const auto same = f.run(f.plan({move("s", f.p("client/a.pdf"), f.p("client//a.pdf"))}));
    EXPECT_EQ(same.step_results[0].error, "Source and destination are the same (idempotent skip)");
    // An empty plan is a success, as nothing in it can fail.
    EXPECT_TRUE(f.run(f.plan({})).overall_success);
}

// A rename's new name is looked up only once it is found taken; a taken name then gets the checks it got
// when it was looked up first: a link to outside the grant is refused, a dot-named file is a file.
TEST(PlanExecutor, ATakenDestinationIsCheckedAsATakenName) {
    // One destination that is already taken, and what must happen to a move aimed at it.
    struct Case {
        const char* name;
        const char* to;
        bool link_outside;
        const char* error;  // or null when the step lands on a free suffixed name
    };
    for (const Case c :
         {Case{"plain file", "client/b.pdf", false, nullptr}, Case{"dot-named file", "client/.b.pdf", false, nullptr},
          Case{"link out of the grant", "client/out.pdf", true,
               "Path validation error: Resolved path is outside picked root"}}) {
        // A new tree for each case, because a move that succeeds takes a.pdf away.
        Fixture f;
        write_file(f.dir / "client/.b.pdf", "hidden");
        write_file(f.dir / "outside/x.pdf", "X");
        std::filesystem::create_symlink(f.dir / "outside/x.pdf", f.dir / "client/out.pdf");
        // Writing through the link would alter x.pdf, and a suffixed name chosen beside the link's
        // target would add a file there. Either would show up in this snapshot.
        const auto outside_before = testing::snapshot(f.dir / "outside");
        const auto r = f.run(f.plan({move("step-0", f.p("client/a.pdf"), f.p(c.to))}));
        ASSERT_EQ(r.step_results.size(), 1u) << c.name;
        EXPECT_EQ(testing::snapshot(f.dir / "outside"), outside_before) << c.name;
        if (c.error) {
            EXPECT_EQ(r.step_results[0].status, StepStatus::Failed) << c.name;
            EXPECT_TRUE(r.step_results[0].error.value_or("").starts_with(c.error))
                << c.name << ": " << r.step_results[0].error.value_or("");
            EXPECT_EQ(testing::read_file(f.dir / "client/a.pdf"), "A") << c.name;
        } else {
            EXPECT_EQ(r.step_results[0].status, StepStatus::Succeeded)
                << c.name << ": " << r.step_results[0].error.value_or("");
            // The test asks only that the file landed on some other name; the form of the suffix
            // is fixed in other tests.
            EXPECT_NE(r.step_results[0].executed_to_path, f.p(c.to)) << c.name;
            EXPECT_FALSE(std::filesystem::exists(f.dir / "client/a.pdf")) << c.name;
        }
        // is_symlink looks at the link itself, so this fails if the link was replaced by the moved
        // file.
        EXPECT_TRUE(std::filesystem::is_symlink(f.dir / "client/out.pdf")) << c.name;
        EXPECT_EQ(testing::read_file(f.dir / "client/b.pdf"), "B") << c.name;
        EXPECT_EQ(testing::read_file(f.dir / "client/.b.pdf"), "hidden") << c.name;
    }
}

// Real files seen through a system that reports every folder as a network one (or as local), so that
// every absence asked about with verification would be polled, and the clock counts each wait.
struct PollCounting {
    testing::TempDir dir{testing::trash_capable_base()};
    testing::FakeClock clock;
    testing::ScriptedFsSystem sys;
    bool network = true;
    std::vector<std::string> asked;  // the presence questions, by file name
    PollCounting() {
        // network is read at each call, so a test may change it after construction, as the tests
        // below do.
        sys.on_network_filesystem_fn = [this](const std::filesystem::path&) { return network; };
        // Notes the question and then asks the real system. The qualified call goes past the
        // scripted override; an unqualified one would come back to this hook without end.
        sys.on_presence = [this](const std::filesystem::path& p) {
            asked.push_back(p.filename().string());
            return sys.FsSystem::presence(FsEntry(p));
        };
        write_file(dir / "client/a.pdf", "A");
        write_file(dir / "client/b.pdf", "B");
        write_file(dir / "client/taken.pdf", "T");
    }
    std::string p(const std::string& rel) const { return (dir / rel).string(); }
    PlanExecutionResult run(std::vector<FsPlanStep> steps) {
        const FsEnv env(clock, sys);
        // The empty braces pass a progress sink without a target, so these runs also need the
        // executor to work with nobody listening.
        return execute_plan_steps(std::nullopt, {"plan-1", std::move(steps), p("client"), "t"}, FsOperationConfig{},
                                  U'-', hold_roots({dir / "client"}), {}, env);
    }
};

TEST(PlanExecutor, ARenameAsksForItsDestinationOnlyWhenItsSourceIsGone) {
    PollCounting f;
    // The third step repeats the first, so by the time it runs its source is gone and its
    // destination is there.
    const auto r = f.run({move("free", f.p("client/a.pdf"), f.p("client/a2.pdf")),
                          move("taken", f.p("client/b.pdf"), f.p("client/taken.pdf")),
                          move("done", f.p("client/a.pdf"), f.p("client/a2.pdf"))});
    ASSERT_EQ(r.step_results.size(), 3u);
    EXPECT_TRUE(r.overall_success);
    EXPECT_EQ(r.step_results[0].status, StepStatus::Succeeded);
    // A taken destination still never receives the file: the move lands on the first free name.
    EXPECT_EQ(r.step_results[1].executed_to_path, f.p("client/taken-1.pdf"));
    EXPECT_EQ(r.step_results[1].error, "Renamed to suffixed name " + f.p("client/taken-1.pdf"));
    EXPECT_EQ(testing::read_file(f.dir / "client/taken.pdf"), "T");
    EXPECT_EQ(testing::read_file(f.dir / "client/taken-1.pdf"), "B");
    EXPECT_EQ(r.step_results[2].status, StepStatus::Skipped);
    EXPECT_EQ(r.step_results[2].error, "Already done (idempotent skip)");
    // Every folder counts as a network one, yet the absent destinations of the first two steps were never
    // polled for: a free one is asked only after its rename (the rename itself finds it free), a taken one
    // by the search for a free name once the rename found it taken. The only waits are the third step's
    // polling of its gone source; only then was its destination asked about.
    EXPECT_EQ(f.clock.pauses(), std::vector<std::chrono::milliseconds>(4, std::chrono::milliseconds(100)));
    // In order: a.pdf and the check of a2.pdf after the rename; then b.pdf, the taken name,
    // taken-1.pdf while searching for a free name and again after landing there; then a.pdf five
    // times, with the four waits between, and a2.pdf.
    EXPECT_EQ(f.asked, (std::vector<std::string>{"a.pdf", "a2.pdf", "b.pdf", "taken.pdf", "taken-1.pdf", "taken-1.pdf",
                                                 "a.pdf", "a.pdf", "a.pdf", "a.pdf", "a.pdf", "a2.pdf"}));
}

TEST(PlanExecutor, BothPathsAbsentArePolledOnlyOnANetworkFileSystem) {
    struct Case {
        bool network;
        std::size_t pauses;  // 100 ms each: four between the five tests of the source, four for the destination
    };
    // On a network file system each of the two missing paths is asked about five times with four
    // waits between, 8 waits or 800 ms in all. On a local one the first answer is believed. The
    // resulting error is the same.
    for (const Case c : {Case{true, 8}, Case{false, 0}}) {
        PollCounting f;
        f.network = c.network;
        const auto r = f.run({move("gone", f.p("client/none.pdf"), f.p("client/none2.pdf"))});
        ASSERT_EQ(r.step_results.size(), 1u);
        EXPECT_EQ(r.step_results[0].error, "File system error: Source file missing and destination does not exist");
        EXPECT_EQ(f.clock.pauses(), std::vector<std::chrono::milliseconds>(c.pauses, std::chrono::milliseconds(100)))
            << "network " << c.network;
    }
}

TEST(PlanExecutor, ALocalSourceGoneBeforeItsRenameEndsAsAMissingSourceDoes) {
    // On a local file system the source the checks found is not asked about again; one that another
    // program takes away before the rename leads to the answers of a source found missing.
    struct Case {
        const char* name;
        bool moved_to_destination;  // else deleted
        StepStatus status;
        const char* error;
    };
    for (const Case c : {Case{"moved there", true, StepStatus::Skipped, "Already done (idempotent skip)"},
                         Case{"deleted", false, StepStatus::Failed,
                              "File system error: Source file missing and destination does not exist"}}) {
        PollCounting f;
        f.network = false;
        // This hook runs after the source was found and before it is renamed, which makes it the
        // moment for another program to step in. The existence test lets that happen only once: a
        // second call for a.pdf would otherwise try to move a file that is no longer there.
        f.sys.on_probe_exclusive = [&](const std::filesystem::path& p) {
            if (p.filename() == "a.pdf" && std::filesystem::exists(p)) {
                if (c.moved_to_destination) {
                    std::filesystem::rename(p, f.dir / "client/a2.pdf");
                } else {
                    std::filesystem::remove(p);
                }
            }
            // The real probe is still asked, and by now it is asked about a file that has gone.
            return f.sys.FsSystem::probe_exclusive(FsEntry(p));
        };
        // The second step shows whether the run goes on: it does after a skip, but not after the
        // failure in the deleted case.
        const auto r = f.run({move("gone", f.p("client/a.pdf"), f.p("client/a2.pdf")),
                              move("kept", f.p("client/b.pdf"), f.p("client/b2.pdf"))});
        ASSERT_GE(r.step_results.size(), 1u) << c.name;
        EXPECT_EQ(r.step_results[0].status, c.status) << c.name;
        EXPECT_EQ(r.step_results[0].error, c.error) << c.name;
        // Only the case that moved the file may leave something at the destination; a deleted
        // source must not produce one.
        EXPECT_EQ(std::filesystem::exists(f.dir / "client/a2.pdf"), c.moved_to_destination) << c.name;
        if (c.moved_to_destination) {
            // The present source of the next step went straight to its rename; only its destination was
            // asked about, by the verification after it.
            ASSERT_EQ(r.step_results.size(), 2u);
            EXPECT_EQ(r.step_results[1].status, StepStatus::Succeeded);
            // The source was never asked about by a presence question, so its rename went ahead
            // without that extra lookup.
            EXPECT_EQ(std::count(f.asked.begin(), f.asked.end(), "b.pdf"), 0) << c.name;
            EXPECT_EQ(f.asked.back(), "b2.pdf") << c.name;
        }
    }
}

}  // namespace
}  // namespace ondrel::plan
