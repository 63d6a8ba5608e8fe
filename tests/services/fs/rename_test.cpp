/*
 * Drives rename_verified and shelve_verified over real files in a temporary folder, while a fake
 * clock records the pauses and a scripted file system can replace single calls such as rename,
 * copy, remove or the presence check. The tests follow a move from the name check through the
 * rename, its retries and the copy-and-delete fallback to the final verification, and look at the
 * files left on disk as well as at the result. Two kinds of failure are kept apart: an error when
 * the move did not happen, and a value with `success` false when something was moved or copied but
 * the end state is in doubt.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <thread>

#include "services/fs/rename.hpp"
#include "services/fs/shelve.hpp"
#include "support/fake_clock.hpp"
#include "support/log_capture.hpp"
#include "support/scripted_fs_system.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using std::chrono::milliseconds;

// `d` is initialised from `tmp`, so `tmp` has to stay declared before it. GoogleTest builds a new
// fixture for each test, so files, recorded pauses and hooks set on `sys` do not carry over;
// within one test a hook stays in force for later calls until it is assigned again.
class Rename : public ::testing::Test {
protected:
    FsEnv env() { return FsEnv(clock, sys); }
    testing::TempDir tmp;
    std::filesystem::path d = tmp.path();
    testing::FakeClock clock;
    testing::ScriptedFsSystem sys;
    FsOperationConfig cfg;
};

TEST_F(Rename, FreeDestination) {
    testing::LogCapture logs;
    testing::write_file(d / "a.pdf", "A");
    // The fifth argument says whether a taken name may be given a suffix; false demands the exact
    // destination. The fourth is the character placed before the number.
    auto r = rename_verified(d / "a.pdf", d / "b.pdf", cfg, U'-', true, env());
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->final_path, d / "b.pdf");
    EXPECT_FALSE(r->suffix_applied);
    EXPECT_EQ(r->fs_result, (FsOperationResult{true, 0, 0, false, false, std::nullopt}));
    EXPECT_EQ(testing::read_file(d / "b.pdf"), "A");
    EXPECT_FALSE(std::filesystem::exists(d / "a.pdf"));
    const auto debug = logs.texts(spdlog::level::debug);
    // Only the first and the last debug message are compared, so steps in between may log without
    // breaking this test. The duration is 0 ms because no pause moves the fake clock when the
    // first try succeeds.
    EXPECT_EQ(debug.front(), "rename_verified: " + (d / "a.pdf").string() + " -> " + (d / "b.pdf").string() +
                                 " (final: " + (d / "b.pdf").string() + ", suffix_applied: false, network: false)");
    EXPECT_EQ(debug.back(), "Successfully renamed " + (d / "a.pdf").string() + " -> " + (d / "b.pdf").string() +
                                " (took 0ms, network: false)");
}

TEST_F(Rename, TakenDestinationGetsASuffixAndKeepsTheOldFile) {
    testing::write_file(d / "a.pdf", "A");
    testing::write_file(d / "Invoice.pdf", "OLD");
    auto r = rename_verified(d / "a.pdf", d / "Invoice.pdf", cfg, U'-', true, env());
    ASSERT_TRUE(r);
    // The suffix goes between stem and extension, so `Invoice.pdf` with `-` becomes
    // `Invoice-1.pdf` and keeps its file type. The message names the new path, as the caller asked
    // for another one.
    EXPECT_EQ(r->final_path, d / "Invoice-1.pdf");
    EXPECT_TRUE(r->suffix_applied);
    EXPECT_EQ(r->fs_result.message, "Renamed to suffixed name " + (d / "Invoice-1.pdf").string());
    EXPECT_EQ(testing::read_file(d / "Invoice.pdf"), "OLD");
    EXPECT_EQ(testing::read_file(d / "Invoice-1.pdf"), "A");
}

TEST_F(Rename, ExactModeRefusesATakenDestination) {
    testing::write_file(d / "a.pdf", "A");
    testing::write_file(d / "b.pdf", "B");
    auto r = rename_verified(d / "a.pdf", d / "b.pdf", cfg, U'-', false, env());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), AppError::file_system("Cannot rename to " + (d / "b.pdf").string() +
                                               ": path already exists (exact destination required)"));
    EXPECT_EQ(testing::read_file(d / "b.pdf"), "B");
    // `c.pdf` is free and exact mode would add no suffix, yet the delimiter is refused: it is
    // checked before it is known whether it will be needed.
    auto bad = rename_verified(d / "a.pdf", d / "c.pdf", cfg, U'/', false, env());
    EXPECT_EQ(bad.error(), AppError::file_system("Invalid delimiter '/': path separators and NUL are not allowed"));
}

TEST_F(Rename, NoOpWhenEqualAsPaths) {
    testing::LogCapture logs;
    // The destination folds to the source once `.` and the trailing slash are dropped. `a.pdf` was
    // never created and the delimiter `/` is one that the previous test sees refused, so success
    // here shows that the equality check comes before the delimiter check and before any need for
    // the source to exist. Nothing is logged either.
    auto r = rename_verified(d / "a.pdf", d.string() + "/./a.pdf/", cfg, U'/', false, env());
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->fs_result.success);
    EXPECT_FALSE(r->suffix_applied);
    EXPECT_TRUE(logs.records().empty());
}

TEST_F(Rename, AFileAppearingBetweenCheckAndRenameIsNeverReplaced) {
    // The planned name is asked by the rename itself: a file that appears there first is kept, and the
    // move takes the first free name as if the file had been there all along.
    testing::write_file(d / "a.pdf", "A");
    int renames = 0;
    sys.on_rename = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
        // Only the first call plants a file, just before the real rename runs. That rename then
        // has to report the name as taken instead of overwriting it, and the next call, for
        // `b-1.pdf`, goes through undisturbed.
        if (++renames == 1) testing::write_file(to, "INTRUDER");
        return FsSystem().rename_no_replace(from, to);
    };
    auto r = rename_verified(d / "a.pdf", d / "b.pdf", cfg, U'-', true, env());
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->final_path, d / "b-1.pdf");
    EXPECT_EQ(r->fs_result.message, "Renamed to suffixed name " + (d / "b-1.pdf").string());
    EXPECT_EQ(testing::read_file(d / "b.pdf"), "INTRUDER");
    EXPECT_EQ(testing::read_file(d / "b-1.pdf"), "A");

    // A file appearing at the name the search picked, between the search and the rename, is never
    // replaced either: the rename fails after its retries and the source stays.
    testing::write_file(d / "c.pdf", "C");
    testing::write_file(d / "taken.pdf", "OLD");
    sys.on_rename = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
        // The retries call this hook again with the same name, so the existence test plants the
        // intruder once and leaves it alone afterwards. The first name, `taken.pdf`, is passed
        // through untouched and is refused because it already exists.
        if (to == d / "taken-1.pdf" && !std::filesystem::exists(to)) testing::write_file(to, "INTRUDER");
        return FsSystem().rename_no_replace(from, to);
    };
    auto raced = rename_verified(d / "c.pdf", d / "taken.pdf", cfg, U'-', true, env());
    ASSERT_FALSE(raced);
    // The error names `taken-1.pdf`, not `taken-2.pdf`: once the search has picked a suffixed
    // name, the retries keep to it and no new search is made.
    EXPECT_EQ(raced.error(), AppError::file_system("Failed to rename " + (d / "c.pdf").string() + " to " +
                                                   (d / "taken-1.pdf").string() + ": File exists (os error 17)"));
    EXPECT_EQ(testing::read_file(d / "taken.pdf"), "OLD");
    EXPECT_EQ(testing::read_file(d / "taken-1.pdf"), "INTRUDER");
    EXPECT_EQ(testing::read_file(d / "c.pdf"), "C");
}

TEST_F(Rename, TakenDestinationsEndAsTheFreeNameSearchDecides) {
    // Whatever holds the planned name (a file, a dangling link, another name of the source itself), the
    // item lands on the first free suffixed name; names the search cannot make fail as the search fails.
    struct Case {
        const char* label;
        std::function<void()> make;  // with a.pdf present
        const char* to;
        char32_t delimiter;
        // Exactly one of `final_name` and `error` is set in each case. The loop dereferences
        // `error` whenever `final_name` is empty, so a new case that sets neither would be
        // undefined behaviour.
        std::optional<std::string> final_name;  // else the error below
        std::optional<AppError> error;
    };
    // The dangling link counts as taken, though a check that follows links would call the name
    // free. The hard link matters because a plain POSIX rename between two names of one file does
    // nothing and reports success, which would leave `a.pdf` in place. In the last two cases the
    // name is taken and no valid suffixed name can be formed: one delimiter is not allowed in file
    // names, and the other name is not UTF-8, so its bad byte is shown as U+FFFD in the message.
    const std::vector<Case> cases{
        {"file", [&] { testing::write_file(d / "b.pdf", "B"); }, "b.pdf", U'-', "b-1.pdf", std::nullopt},
        {"two taken", [&] { testing::write_file(d / "b.pdf", "B"), testing::write_file(d / "b-1.pdf", "B1"); }, "b.pdf",
         U'-', "b-2.pdf", std::nullopt},
        {"dangling link", [&] { std::filesystem::create_symlink(d / "nowhere", d / "b.pdf"); }, "b.pdf", U'-',
         "b-1.pdf", std::nullopt},
        {"hard link of the source", [&] { std::filesystem::create_hard_link(d / "a.pdf", d / "b.pdf"); }, "b.pdf", U'-',
         "b-1.pdf", std::nullopt},
        {"delimiter not allowed in names", [&] { testing::write_file(d / "b.pdf", "B"); }, "b.pdf", U':', std::nullopt,
         AppError::path_validation("Invalid character in destination filename: ':'")},
        {"name without UTF-8", [&] { testing::write_file(d / "b\xff.pdf", "B"); }, "b\xff.pdf", U'-', std::nullopt,
         AppError::file_system("Cannot derive suffixed name for non-UTF8 path: " + d.string() + "/b\xef\xbf\xbd.pdf")},
    };
    for (const auto& c : cases) {
        // The folder is emptied before each case because a leftover `b.pdf` or `b-1.pdf` would
        // push the next case on to a higher number.
        std::filesystem::remove_all(d);
        std::filesystem::create_directories(d);
        testing::write_file(d / "a.pdf", "A");
        c.make();
        auto r = rename_verified(d / "a.pdf", d / c.to, cfg, c.delimiter, true, env());
        if (c.final_name) {
            ASSERT_TRUE(r) << c.label << ": " << r.error().message();
            EXPECT_EQ(r->final_path, d / *c.final_name) << c.label;
            EXPECT_TRUE(r->suffix_applied) << c.label;
            EXPECT_EQ(r->fs_result.message, "Renamed to suffixed name " + (d / *c.final_name).string()) << c.label;
            EXPECT_EQ(testing::read_file(d / *c.final_name), "A") << c.label;
            EXPECT_FALSE(std::filesystem::exists(d / "a.pdf")) << c.label;
        } else {
            ASSERT_FALSE(r) << c.label;
            EXPECT_EQ(r.error(), *c.error) << c.label;
            // A failed search must leave the source where it was, content included, so the caller
            // can try again with another name.
            EXPECT_EQ(testing::read_file(d / "a.pdf"), "A") << c.label;
        }
    }
}

TEST_F(Rename, AGoneSourceWithATakenDestinationNamesTheSuffixedName) {
    testing::write_file(d / "b.pdf", "B");
    // The missing source is not reported up front. The taken `b.pdf` first turns the target into
    // `b-1.pdf`, and the error then names that path, which is the one the last rename tried.
    auto r = rename_verified(d / "gone.pdf", d / "b.pdf", cfg, U'-', true, env());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), AppError::file_system("Failed to rename " + (d / "gone.pdf").string() + " to " +
                                               (d / "b-1.pdf").string() + ": No such file or directory (os error 2)"));
    // The pauses double from 100 to 400 ms and appear once, not once for `b.pdf` and again for
    // `b-1.pdf`: moving on to the suffixed name costs no extra round of waiting.
    EXPECT_EQ(clock.pauses(), (std::vector<milliseconds>{milliseconds(100), milliseconds(200), milliseconds(400)}));
    EXPECT_EQ(testing::read_file(d / "b.pdf"), "B");
}

TEST_F(Rename, DestinationNameRules) {
    testing::write_file(d / "a.pdf", "A");
    EXPECT_EQ(rename_verified(d / "a.pdf", d / "a:b.pdf", cfg, U'-', true, env()).error(),
              AppError::path_validation("Invalid character in destination filename: ':'"));
    // The name is free here, so the name check itself answers. When a file with such a name
    // already exists, the suffix search fails first and gives a different error, as the table in
    // the test above shows. Both refusals leave the source in place.
    EXPECT_EQ(rename_verified(d / "a.pdf", d / "n\xff.pdf", cfg, U'-', true, env()).error(),
              AppError::path_validation("Destination filename is not valid Unicode"));
    EXPECT_TRUE(std::filesystem::exists(d / "a.pdf"));
}

TEST_F(Rename, MissingSourceFailsAfterTheRetries) {
    auto r = rename_verified(d / "gone.pdf", d / "b.pdf", cfg, U'-', true, env());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), AppError::file_system("Failed to rename " + (d / "gone.pdf").string() + " to " +
                                               (d / "b.pdf").string() + ": No such file or directory (os error 2)"));
    // A missing source is retried like any other failure, with no short cut for "No such file".
    // Three pauses mean one first try and three more, 700 ms in all on the fake clock.
    EXPECT_EQ(clock.pauses(), (std::vector<milliseconds>{milliseconds(100), milliseconds(200), milliseconds(400)}));
}

TEST_F(Rename, HeldFileIsWaitedForThenMoved) {
    testing::write_file(d / "held.pdf", "H");
    // Open for reading is enough to count as held; the descriptor needs no write access and no
    // lock.
    const int fd = ::open((d / "held.pdf").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::thread holder([fd] {
        std::this_thread::sleep_for(milliseconds(300));
        ::close(fd);
    });
    // The holder sleeps in real time, so this call runs on the system clock. With the fixture's
    // fake clock the waiting would not be tied to the moment the descriptor is closed.
    auto r = rename_verified(d / "held.pdf", d / "moved.pdf", cfg, U'-', true, FsEnv(SystemClock::instance()));
    // The join comes before the assertions because a failing ASSERT returns from the test at once,
    // and destroying a thread that is still joinable ends the whole program.
    holder.join();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_TRUE(r->fs_result.success);
    EXPECT_GE(r->fs_result.duration_ms, 300u);
    EXPECT_EQ(testing::read_file(d / "moved.pdf"), "H");
}

TEST_F(Rename, FolderRename) {
    testing::write_file(d / "Dir" / "x.txt", "x");
    // `Taken` is left empty on purpose. A plain POSIX rename may replace an empty folder, so the
    // test would notice if the move relied on the target being non-empty. With no extension in the
    // name, the number goes at the end: `Taken-1`.
    std::filesystem::create_directories(d / "Taken");
    auto r = rename_verified(d / "Dir", d / "Taken", cfg, U'-', true, env());
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->final_path, d / "Taken-1");
    EXPECT_EQ(testing::read_file(d / "Taken-1" / "x.txt"), "x");
    EXPECT_TRUE(std::filesystem::is_empty(d / "Taken"));
}

TEST_F(Rename, UnverifiedDestinationIsAResultWithBothNotes) {
    testing::write_file(d / "a.pdf", "A");
    testing::write_file(d / "b.pdf", "B");
    int calls = 0;
    sys.on_presence = [&](const std::filesystem::path& p) {
        // The name search sees b.pdf taken, b-1.pdf free; the verification never sees it.
        ++calls;
        // `b.pdf` is the only path reported present. That one answer serves both stages: it makes
        // `b-1.pdf` look free to the search and, after the real rename has put the file there,
        // makes it look absent to the verification.
        return PresenceAnswer{p == d / "b.pdf" ? Presence::Yes : Presence::No, {}};
    };
    // On a network file system, where an absence is polled again until the verification gives up.
    sys.on_network_filesystem_fn = [](const std::filesystem::path&) { return true; };
    testing::LogCapture logs;
    auto r = rename_verified(d / "a.pdf", d / "b.pdf", cfg, U'-', true, env());
    // The call returns a value although `success` is false, because the rename itself reported no
    // error. Callers have to look at `fs_result` too; testing the result alone would take this for
    // a finished move.
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->fs_result.success);
    EXPECT_TRUE(r->fs_result.verification_uncertain);
    const std::string final_path = (d / "b-1.pdf").string();
    // The two notes are joined with `; `, the doubt first and the suffix second, so neither hides
    // the other. The error log below carries the first one alone.
    EXPECT_EQ(r->fs_result.message, "Rename operation reported success but destination not verified: " + final_path +
                                        "; Renamed to suffixed name " + final_path);
    // The whole 400 ms is spent on polling for the destination, as the rename succeeded and had no
    // retry to wait for.
    EXPECT_EQ(r->fs_result.duration_ms, 400u);
    EXPECT_EQ(
        logs.texts(spdlog::level::err),
        (std::vector<std::string>{"Rename operation reported success but destination not verified: " + final_path}));
}

TEST_F(Rename, CrossDeviceMoveFallsBackToCopyAndDelete) {
    // `/dev/shm` is a separate tmpfs mount, so a move there from a temporary folder on another
    // file system makes the real rename fail with EXDEV and no hook is needed. mkdtemp overwrites
    // the X's in place, which is why the template is a mutable string and `other` is built after
    // the call.
    std::string tmpl = "/dev/shm/ondrel-rename-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const std::filesystem::path other(tmpl);
    testing::write_file(d / "a.pdf", "CONTENT");
    testing::LogCapture logs(spdlog::level::info);
    auto r = rename_verified(d / "a.pdf", other / "a.pdf", cfg, U'-', true, env());
    // The outcome is read and the folder removed before the first ASSERT on the result, since a
    // failing ASSERT returns at once and would leave the folder behind in shared memory.
    const bool moved = std::filesystem::exists(other / "a.pdf") && testing::read_file(other / "a.pdf") == "CONTENT";
    std::filesystem::remove_all(other);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_TRUE(r->fs_result.success);
    EXPECT_TRUE(moved);
    EXPECT_FALSE(std::filesystem::exists(d / "a.pdf"));
    EXPECT_EQ(r->fs_result.message, "Moved across volumes via copy+delete fallback (" + (d / "a.pdf").string() +
                                        " -> " + (other / "a.pdf").string() + ")");
    EXPECT_EQ(logs.texts(spdlog::level::info),
              (std::vector<std::string>{"rename_verified: cross-device fallback " + (d / "a.pdf").string() + " -> " +
                                            (other / "a.pdf").string(),
                                        "Cross-device move succeeded via copy+delete: " + (d / "a.pdf").string() +
                                            " -> " + (other / "a.pdf").string() + " (took 0ms)"}));
}

// A newer file put in the source's place while the source is copied to another volume: the copy stays,
// the newer file stays, and the step reports the failed removal.
TEST_F(Rename, CrossDeviceMoveKeepsANewerFileThatReplacedTheSource) {
    std::string tmpl = "/dev/shm/ondrel-rename-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const std::filesystem::path other(tmpl);
    testing::write_file(d / "a.pdf", "CONTENT");
    sys.after_copy = [&](const std::filesystem::path& from, const std::filesystem::path&) {
        testing::write_file(d / "a.pdf.new", "NEWER");
        // Renaming a second file over the source changes which file the path refers to, while the
        // path itself stays the same. Removing by path alone would delete `NEWER`, so the removal
        // has to check that the source is still the file that was copied.
        std::filesystem::rename(d / "a.pdf.new", from);
    };
    auto r = rename_verified(d / "a.pdf", other / "a.pdf", cfg, U'-', true, env());
    const std::string copy = std::filesystem::exists(other / "a.pdf") ? testing::read_file(other / "a.pdf") : "";
    std::filesystem::remove_all(other);
    ASSERT_TRUE(r) << r.error().message();
    // The content now exists at the destination, so this is an uncertain result and not an error:
    // reporting plain failure would hide the copy from the caller.
    EXPECT_FALSE(r->fs_result.success);
    EXPECT_TRUE(r->fs_result.verification_uncertain);
    EXPECT_EQ(r->fs_result.message, "Cross-device move copied to " + (other / "a.pdf").string() +
                                        " but failed to remove source " + (d / "a.pdf").string() +
                                        ": File system error: Failed to remove " + (d / "a.pdf").string() +
                                        ": File was changed or replaced after it was copied");
    EXPECT_EQ(testing::read_file(d / "a.pdf"), "NEWER");
    EXPECT_EQ(copy, "CONTENT");
}

TEST_F(Rename, CrossDeviceFolderMoveFailsAndStays) {
    testing::write_file(d / "Dir" / "x.txt", "x");
    // Every rename answers EXDEV, even inside one folder, which forces the fallback without a
    // second volume. The fallback copies single files, so a folder ends in "Is a directory". As
    // nothing was copied, this is an error and no half-made `Elsewhere` may remain.
    sys.on_rename = [](const std::filesystem::path&, const std::filesystem::path&) { return EXDEV; };
    auto r = rename_verified(d / "Dir", d / "Elsewhere", cfg, U'-', true, env());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), AppError::file_system("Failed to copy " + (d / "Dir").string() + " to " +
                                               (d / "Elsewhere").string() + ": Is a directory (os error 21)"));
    EXPECT_TRUE(std::filesystem::exists(d / "Dir" / "x.txt"));
    EXPECT_FALSE(std::filesystem::exists(d / "Elsewhere"));
}

TEST_F(Rename, CrossDeviceRemovalFailureKeepsBothFiles) {
    testing::write_file(d / "a.pdf", "A");
    sys.on_rename = [](const std::filesystem::path&, const std::filesystem::path&) { return EXDEV; };
    // The copy succeeds and only the removal is denied. The finished copy is not taken back, so
    // both files remain and the message carries the paths together with the reason for the failed
    // removal.
    sys.on_remove = [](const std::filesystem::path&) { return EACCES; };
    auto r = rename_verified(d / "a.pdf", d / "b.pdf", cfg, U'-', true, env());
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->fs_result.success);
    EXPECT_TRUE(r->fs_result.verification_uncertain);
    EXPECT_EQ(r->fs_result.message, "Cross-device move copied to " + (d / "b.pdf").string() +
                                        " but failed to remove source " + (d / "a.pdf").string() +
                                        ": File system error: Failed to remove " + (d / "a.pdf").string() +
                                        ": Permission denied (os error 13)");
    EXPECT_TRUE(std::filesystem::exists(d / "a.pdf"));
    EXPECT_EQ(testing::read_file(d / "b.pdf"), "A");
}

TEST_F(Rename, EexistNeverLeadsToCopyAndDelete) {
    testing::write_file(d / "a.pdf", "A");
    int copies = 0;
    // Every name is reported as taken, the suffixed one included, so no rename can succeed. Only
    // EXDEV may open the way to copying; a copy after EEXIST could write over the file that holds
    // the name.
    sys.on_rename = [](const std::filesystem::path&, const std::filesystem::path&) { return EEXIST; };
    sys.on_copy = [&](const std::filesystem::path&, const std::filesystem::path&) {
        ++copies;
        // Returning 0 claims a successful copy without making one. If the fallback were entered by
        // mistake, it could go on to remove `a.pdf`, and the check at the end would notice that as
        // well as the counter.
        return 0;
    };
    auto r = rename_verified(d / "a.pdf", d / "b.pdf", cfg, U'-', true, env());
    ASSERT_FALSE(r);
    EXPECT_EQ(copies, 0);
    EXPECT_TRUE(std::filesystem::exists(d / "a.pdf"));
}

TEST_F(Rename, ShelveVerified) {
    testing::write_file(d / "a.pdf", "A");
    testing::write_file(d / "b.pdf", "B");
    testing::write_file(d / "zz_b.pdf", "OLD");
    testing::write_file(d / "z_c.pdf", "C");
    // Shelving puts `zz_` before the name and then treats a taken name as a rename does: `a.pdf`
    // becomes `zz_a.pdf`, while `b.pdf` meets the old `zz_b.pdf` and ends as `zz_b-1.pdf`.
    auto a = shelve_verified(d / "a.pdf", cfg, U'-', env());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->final_path, d / "zz_a.pdf");
    EXPECT_FALSE(a->suffix_applied);
    auto b = shelve_verified(d / "b.pdf", cfg, U'-', env());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->final_path, d / "zz_b-1.pdf");
    EXPECT_EQ(b->fs_result.message, "Renamed to suffixed name " + (d / "zz_b-1.pdf").string());
    // A name that starts with `z_` already counts as shelved. The file keeps its path and the call
    // still succeeds, so shelving twice does not pile up prefixes.
    auto c = shelve_verified(d / "z_c.pdf", cfg, U'-', env());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->final_path, d / "z_c.pdf");
    EXPECT_EQ(c->fs_result, (FsOperationResult{true, 0, 0, false, false, "Already shelved (idempotent skip)"}));
    // No file of this name exists; the refusal rests on the name alone, which cannot be given a
    // prefix unless it is UTF-8.
    EXPECT_EQ(
        shelve_verified(d / "\xff.pdf", cfg, U'-', env()).error(),
        AppError::file_system("Cannot shelve path without a UTF-8 file name: " + d.string() + "/\xef\xbf\xbd.pdf"));
}

}  // namespace
}  // namespace ondrel
