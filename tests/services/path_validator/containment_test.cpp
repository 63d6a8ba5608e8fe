/*
 * Checks that a path counts as inside an allowed root by where the file system really leads, not
 * by how the path is spelled. The fixture builds a tree with links pointing in, out and nowhere,
 * and verdict() flattens a result to "ok" or its error text so that a table can hold the
 * expectations. The table is run with and without a resolution memo, and further tests cover a
 * missing root, a file as root and relative paths.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/fs/resolution_memo.hpp"
#include "services/path_validator/containment.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

// T/Data (the root) with Sub/, Sub/a.pdf, a link out, a link in, a dangling link; T/Other beside it.
class Containment : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(data / "Sub" / "Deep");
        std::filesystem::create_directories(t / "Other");
        testing::write_file(data / "Sub" / "a.pdf", "x");
        testing::write_file(t / "Other" / "x.txt", "x");
        std::filesystem::create_symlink(t / "Other", data / "out");
        std::filesystem::create_symlink(data / "Sub", data / "in");
        std::filesystem::create_symlink(t / "Other" / "nowhere", data / "dangling");
        // The lone byte 0xE9 is not valid UTF-8, so this folder can be handled correctly only if
        // names are treated as raw bytes.
        std::filesystem::create_directories(data / "caf\xe9");
    }
    std::string verdict(const std::filesystem::path& p, const std::filesystem::path& root) {
        auto r = validate_path_under_root(p, root);
        return r ? "ok" : r.error().message();
    }
    // Members are initialised in declaration order: tmp must stay above t, and t above data,
    // because each is built from the one before.
    testing::TempDir tmp;
    std::filesystem::path t = tmp.path();
    std::filesystem::path data = t / "Data";
};

TEST_F(Containment, Table) {
    const std::string outside = "Path is outside allowed root";
    struct Case {
        std::filesystem::path path;
        std::string expected;
    };
    // Missing components do not matter by themselves: New1/New2/x.pdf passes though neither folder
    // exists. With in/../Sub/a.pdf, the link leads to Data/Sub, ".." climbs to Data, and Sub/a.pdf
    // is found inside. T/DataX begins with the same characters as T/Data but is another folder, so
    // a plain string prefix test would wrongly accept it. The dangling link passes as an entry of
    // the root, while a path below it is refused.
    const std::vector<Case> cases = {
        {data, "ok"},
        {data.string() + "/", "ok"},
        {data.string() + "/.", "ok"},
        {data.string() + "//Sub/./a.pdf", "ok"},
        {data / "Sub" / "new.pdf", "ok"},
        {data / "New1" / "New2" / "x.pdf", "ok"},
        {data / "in" / "a.pdf", "ok"},
        {data / "in" / ".." / "Sub" / "a.pdf", "ok"},
        {data / "caf\xe9" / "n\xff.pdf", "ok"},
        {data / "Sub" / ".." / ".." / "Other" / "x.txt", outside},
        {data / ".." / "Other" / "x.txt", outside},
        {data / ".." / "Other" / "new.txt", outside},
        {data / "out", outside},
        {data / "out" / "x.txt", outside},
        {data / "out" / "new" / "deeper.txt", outside},
        // ".." after a link climbs from its target: this names Data/Sub itself.
        {data / "out" / ".." / "Data" / "Sub", "ok"},
        {data / "out" / ".." / "Other" / "new.txt", outside},
        {data / "dangling", "ok"},
        {data / "dangling" / "x.pdf", outside},
        {t / "Other" / "new" / "x.pdf", outside},
        {t / "DataX" / "x.pdf", outside},
        {"/", outside},
        {data / "Sub" / "a.pdf" / "..", "Path has no file name"},
    };
    // The same verdicts with the answers of one step's memo in place as without.
    for (const bool with_memo : {false, true}) {
        // The validation call takes no memo, so the object's mere existence has to put it in
        // force, and the optional lets one loop body serve both runs. It lives for the whole
        // table, so an answer kept from one case can reach later ones with the same prefix.
        std::optional<ResolutionMemo> memo;
        if (with_memo) memo.emplace();
        for (const auto& c : cases) EXPECT_EQ(verdict(c.path, data), c.expected) << c.path << " memo " << with_memo;
    }
}

TEST_F(Containment, MissingRootFailsWithTheSystemText) {
    // The path itself exists, so the failure comes from the root. Error 2 is ENOENT.
    EXPECT_EQ(verdict(data / "Sub", t / "Nope"), "No such file or directory (os error 2)");
}

TEST_F(Containment, GrantedFileIsItsOwnRoot) {
    // A root equal to the path counts as containing it, but a grant on a file does not extend to
    // the folder that holds it.
    EXPECT_EQ(verdict(data / "Sub" / "a.pdf", data / "Sub" / "a.pdf"), "ok");
    EXPECT_EQ(verdict(data / "Sub", data / "Sub" / "a.pdf"), "Path is outside allowed root");
}

TEST_F(Containment, RelativePathsAreTakenAgainstTheWorkingDirectory) {
    // The working directory belongs to the whole process, so it is put back at the end. The checks
    // in between are EXPECT, not ASSERT, so a failed one does not return early and skip that.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(data);
    EXPECT_EQ(verdict("Sub/new.txt", data), "ok");
    EXPECT_EQ(verdict("../x", data), "Path is outside allowed root");
    std::filesystem::current_path(t / "Other");
    // Names nothing under the root here: judged where it would really be created.
    EXPECT_EQ(verdict("sub/new.txt", data), "Path is outside allowed root");
    // x.txt exists in Other while sub/new.txt does not, so a present and a missing file are both
    // covered.
    EXPECT_EQ(verdict("x.txt", data), "Path is outside allowed root");
    std::filesystem::current_path(cwd);
}

}  // namespace
}  // namespace ondrel
