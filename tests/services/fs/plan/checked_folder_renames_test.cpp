// Renames and moves between folders that an earlier step of the same run has already checked: they give
// the answers the first step in those folders would get, and none of them acts in a folder that has left
// its place since it was checked.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/fs/unique_fd.hpp"
#include "services/fs/plan/executor.hpp"
#include "services/fs/plan/tree_snapshot.hpp"
#include "support/fake_clock.hpp"
#include "support/second_file_system.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::plan {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// A grant whose files lie two folders below it, as real plans have them.
struct Deep {
    testing::TempDir dir{testing::trash_capable_base()};
    testing::FakeClock clock;
    FsEnv env{clock};
    FsOperationConfig config;
    // The temporary path is made canonical first, so a link in it cannot make reported paths
    // differ from the expected texts. client is appended afterwards because canonical needs a path
    // that exists.
    fs::path client = fs::canonical(dir.path()) / "client";
    fs::path q1 = client / "2024" / "q1";
    fs::path outside = fs::canonical(dir.path()) / "outside";
    // Does nothing by default, because calling an empty std::function throws. run looks it up at
    // each report, so a test may replace it at any time before the run.
    std::function<void(const StepProgress&)> on_progress = [](const StepProgress&) {};

    Deep() {
        // Each file holds its own number, so f3.pdf contains F3 and a test can tell which file
        // ended up under a name.
        for (int i = 0; i < 6; ++i) write_file(q1 / ("f" + std::to_string(i) + ".pdf"), "F" + std::to_string(i));
        fs::create_directories(client / "2024" / "q2");
        fs::create_directories(outside);
        write_file(outside / "x.pdf", "X");
    }
    std::string in_q1(const std::string& name) const { return (q1 / name).string(); }
    // The grant is a local of this call, so two runs on one Deep hold client separately and share
    // nothing through it.
    PlanExecutionResult run(std::vector<FsPlanStep> steps) {
        const auto granted = hold_roots({client});
        return execute_plan_steps(
            std::nullopt, {"plan-1", std::move(steps), client.string(), "t"}, config, U'-', granted,
            [this](const StepProgress& p) { on_progress(p); }, env);
    }
};

// The operation is Rename even where the two paths lie in different folders, as in the steps from
// q1 to q2.
FsPlanStep rename(std::string id, std::string from, std::string to) {
    return {std::move(id), FsOperation::Rename, std::move(from), std::move(to), "r", std::nullopt};
}

TEST(CheckedFolderRenames, ManyStepsInAndBetweenDeepFoldersLandAndAreUndoneTogether) {
    Deep d;
    const auto before = testing::snapshot(d.client);
    std::vector<FsPlanStep> steps;
    for (int i = 0; i < 6; ++i) {
        const auto name = "f" + std::to_string(i) + ".pdf";
        // Even numbers stay in q1 under a new name and odd ones go to q2: f2.pdf becomes
        // q1/rf2.pdf, f3.pdf becomes q2/f3.pdf. From the third step on, both folders have been
        // used before.
        const auto to = i % 2 == 0 ? d.in_q1("r" + name) : (d.client / "2024" / "q2" / name).string();
        steps.push_back(rename("s" + std::to_string(i), d.in_q1(name), to));
    }
    auto failing = steps;
    // The seventh step has no source and fails, which makes the run undo the six that had landed.
    failing.push_back(rename("gone", d.in_q1("none.pdf"), d.in_q1("none2.pdf")));
    const auto undone = d.run(failing);
    EXPECT_TRUE(undone.rolled_back);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(undone.step_results[i].status, StepStatus::RolledBack) << i;
    EXPECT_EQ(testing::snapshot(d.client), before);

    // The same steps can succeed now only because the undo put every source back under its old
    // name.
    const auto done = d.run(steps);
    ASSERT_TRUE(done.overall_success);
    for (int i = 0; i < 6; ++i) {
        const auto name = "f" + std::to_string(i) + ".pdf";
        const auto at = i % 2 == 0 ? d.q1 / ("r" + name) : d.client / "2024" / "q2" / name;
        EXPECT_EQ(done.step_results[i].executed_to_path, at.string());
        EXPECT_EQ(testing::read_file(at), "F" + std::to_string(i));
    }
}

// Each step is run once as the first in its folder and once after another step has checked that folder:
// both runs give the same answer and leave the same tree.
TEST(CheckedFolderRenames, AStepInACheckedFolderAnswersAsTheFirstStepThere) {
    struct Case {
        const char* what;
        std::function<void(Deep&)> arrange;
        const char* from;
        const char* to;
    };
    // Declared before the cases, since one of them stores a descriptor in it. That file must stay
    // open until the run is over, longer than the arranging call lasts.
    UniqueFd holder;
    const Case cases[] = {
        {"taken destination", [](Deep& d) { write_file(d.q1 / "taken.pdf", "T"); }, "f1.pdf", "taken.pdf"},
        {"dot-named taken destination", [](Deep& d) { write_file(d.q1 / ".hid.pdf", "H"); }, "f1.pdf", ".hid.pdf"},
        {"link to outside as the source", [](Deep& d) { fs::create_symlink(d.outside / "x.pdf", d.q1 / "link.pdf"); },
         "link.pdf", "moved.pdf"},
        {"link to outside as the destination",
         [](Deep& d) { fs::create_symlink(d.outside / "x.pdf", d.q1 / "link.pdf"); }, "f1.pdf", "link.pdf"},
        {"source held open by another program",
         [&holder](Deep& d) { holder = UniqueFd(::open((d.q1 / "f1.pdf").c_str(), O_RDONLY | O_CLOEXEC)); }, "f1.pdf",
         "g1.pdf"},
        {"source is a folder", [](Deep& d) { fs::create_directories(d.q1 / "sub" / "deeper"); }, "sub", "sub2"},
        {"source missing", [](Deep&) {}, "none.pdf", "none2.pdf"},
        {"already done", [](Deep& d) { fs::rename(d.q1 / "f1.pdf", d.q1 / "g1.pdf"); }, "f1.pdf", "g1.pdf"},
        {"dot-named source", [](Deep& d) { write_file(d.q1 / ".f.pdf", "D"); }, ".f.pdf", "f.pdf"},
        {"cloud folder name", [](Deep&) {}, "f1.pdf", ".dropbox.cache"},
        {"name too long", [](Deep&) {}, "f1.pdf", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A null destination stands for a name of 304 bytes, above the 255 that common Linux file
        // systems allow for one name.
        const std::string to = c.to ? c.to : std::string(300, 'n') + ".pdf";
        struct Outcome {
            StepStatus status;
            std::optional<std::string> error;
            std::optional<std::string> executed;
            std::map<std::string, std::string> client, outside;
        };
        // Builds a fresh tree for each call, so the two orders cannot influence one another, and
        // returns copies that outlive it.
        const auto outcome = [&](bool first) {
            Deep d;
            c.arrange(d);
            const auto step = rename("x", d.in_q1(c.from), d.in_q1(to));
            // This step touches only f0.pdf and w0.pdf, which no case uses, so it cannot change
            // the outcome of the step under test.
            const auto warm = rename("w", d.in_q1("f0.pdf"), d.in_q1("w0.pdf"));
            // The trees are comparable in both orders. If the step under test fails first, the
            // warm step never runs; if it fails second, the warm step is undone. If it does not
            // fail, both steps have run.
            const auto r = d.run(first ? std::vector{step, warm} : std::vector{warm, step});
            holder = UniqueFd();
            // at() throws if the warm step failed and left no second result, where indexing would
            // read past the end.
            const auto& s = r.step_results.at(first ? 0 : 1);
            // Each call has its own temporary folder, so the path up to client is cut off before
            // results are compared.
            auto shown = [&](std::optional<std::string> p) -> std::optional<std::string> {
                if (p && p->starts_with(d.client.string())) p = p->substr(d.client.string().size());
                return p;
            };
            std::optional<std::string> error = s.error;
            if (error) {
                // Replaces every occurrence, searching from the start each time. It ends because
                // the text put in does not contain the path.
                for (auto at = error->find(d.client.string()); at != std::string::npos;
                     at = error->find(d.client.string())) {
                    error->replace(at, d.client.string().size(), "<client>");
                }
            }
            return Outcome{s.status, error, shown(s.executed_to_path), testing::snapshot(d.client),
                           testing::snapshot(d.outside)};
        };
        const auto first = outcome(true);
        const auto later = outcome(false);
        EXPECT_EQ(later.status, first.status) << later.error.value_or("") << " / " << first.error.value_or("");
        EXPECT_EQ(later.error, first.error);
        EXPECT_EQ(later.executed, first.executed);
        EXPECT_EQ(later.client, first.client);
        EXPECT_EQ(later.outside, first.outside);
        // Equal trees alone would also pass if both runs had changed the outside file in the same
        // way.
        EXPECT_EQ(later.outside.at("x.pdf"), "X");
    }
}

// Between two steps another program (or a mount) takes the checked folder out of its place: nothing more
// happens in the folder that was checked, wherever it is now.
TEST(CheckedFolderRenames, AFolderThatLeftItsPlaceGetsNoMoreSteps) {
    struct Case {
        const char* what;
        // Where the folder checked is once the mount, if any, is gone.
        std::function<fs::path(Deep&, std::optional<testing::SecondFileSystem>&)> change;
    };
    // A case returns the place where the checked folder can be inspected afterwards. Where a
    // lookalike takes over the path, names and contents still match, so only the identity of the
    // folder tells them apart. fs::remove needs an empty folder, and so does the target of a
    // rename over a folder, which is why the files are moved out first.
    const Case cases[] = {
        {"moved out of the grant",
         [](Deep& d, auto&) {
             fs::rename(d.q1, d.outside / "q1");
             return d.outside / "q1";
         }},
        {"the folder above moved out",
         [](Deep& d, auto&) {
             fs::rename(d.client / "2024", d.outside / "2024");
             return d.outside / "2024" / "q1";
         }},
        {"replaced by a folder of the same names",
         [](Deep& d, auto&) {
             fs::rename(d.q1, d.outside / "q1");
             fs::copy(d.outside / "q1", d.q1);
             return d.outside / "q1";
         }},
        {"emptied, removed and made again",
         [](Deep& d, auto&) {
             const auto kept = d.outside / "q1-files";
             fs::create_directories(kept);
             for (const auto& e : fs::directory_iterator(d.q1)) fs::rename(e.path(), kept / e.path().filename());
             fs::remove(d.q1);
             fs::copy(kept, d.q1);
             return kept;
         }},
        {"emptied and another folder renamed over it",
         [](Deep& d, auto&) {
             const auto kept = d.outside / "q1-files";
             fs::create_directories(kept);
             for (const auto& e : fs::directory_iterator(d.q1)) fs::rename(e.path(), kept / e.path().filename());
             const auto other = d.client / "2024" / "other";
             fs::copy(kept, other);
             fs::rename(other, d.q1);
             return kept;
         }},
        {"mounted over",
         [](Deep& d, std::optional<testing::SecondFileSystem>& over) {
             over.emplace(d.q1);
             return d.q1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Deep d;
        // Declared after d and therefore destroyed before it, so the mount goes before the
        // temporary folder under it does.
        std::optional<testing::SecondFileSystem> over;
        std::optional<fs::path> now;
        std::map<std::string, std::string> at_change;
        d.on_progress = [&](const StepProgress& p) {
            if (p.step_id != "s1" || p.status != StepStatus::Succeeded) return;
            // Taken after s1 landed and before s2 starts, so it lists g0.pdf and g1.pdf beside the
            // files not yet renamed. Matching it at the end also proves that the undo did not
            // rename those two back in the folder that had left.
            at_change = testing::snapshot(d.q1);
            now = c.change(d, over);
        };
        std::vector<FsPlanStep> steps;
        for (int i = 0; i < 5; ++i) {
            const auto n = std::to_string(i);
            steps.push_back(rename("s" + n, d.in_q1("f" + n + ".pdf"), d.in_q1("g" + n + ".pdf")));
        }
        const auto r = d.run(steps);
        // Not every environment permits the mount. Skipping leaves the whole test, but this is the
        // last case, so the others have run by then.
        if (over && !over->mounted()) GTEST_SKIP() << over->why_not();
        ASSERT_TRUE(now);
        ASSERT_GE(r.step_results.size(), 3u);
        if (over) {
            EXPECT_TRUE(testing::snapshot(d.q1).empty());  // the tmpfs: nothing was made there either
            // The checked folder lies hidden under the mount, so the mount must go before its
            // contents can be compared.
            over.reset();
        }
        // The folder that was checked holds what it held when it left.
        EXPECT_EQ(testing::snapshot(*now), at_change);
        EXPECT_FALSE(fs::exists(*now / "g2.pdf"));
        EXPECT_EQ(testing::read_file(d.outside / "x.pdf"), "X");
    }
}

}  // namespace
}  // namespace ondrel::plan
