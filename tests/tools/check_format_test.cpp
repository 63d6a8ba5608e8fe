// The format check on small trees of its own: what it names, what --fix rewrites, and the clang-format it
// insists on.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

// Runs the check-format script on throwaway trees and compares its exit status and error text with
// what each case expects. A test writes its files, `run` starts the script through the shell, and
// an Outcome brings back both results. The tree carries over from one run to the next within a
// test, so order matters: the --fix run leaves the files that the last run must find in order.
constexpr const char* kStyle = "BasedOnStyle: Google\nIndentWidth: 4\nColumnLimit: 120\n";
constexpr const char* kFormatted = "int twice(int x) { return 2 * x; }\n";
// The same function as kFormatted, which the --fix test expects from it byte for byte under
// kStyle: change one of the three and the others may have to follow.
constexpr const char* kUnformatted = "int   twice(int x)\n{\n  return 2*x;\n}\n";

struct Outcome {
    int status;
    std::string errors;
};

// `env` goes unquoted before the script and `args` before the root, so a caller quotes what needs
// it. Each run overwrites errors.txt.
Outcome run(const testing::TempDir& root, const std::string& args = "", const std::string& env = "") {
    const std::string errors = (root / "errors.txt").string();
    const std::string cmd = env + " " + ONDREL_SOURCE_DIR "/tools/format/check-format " + args + " '" +
                            root.path().string() + "' 2>'" + errors + "'";
    const int status = std::system(cmd.c_str());
    // A script ended by a signal has no exit code; -1 matches no status expected here.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing::read_file(errors)};
}

TEST(CheckFormat, NamesEachFileThatDiffersAndFixRewritesThem) {
    testing::TempDir root;
    testing::write_file(root / ".clang-format", kStyle);
    testing::write_file(root / "src/good.cpp", kFormatted);
    testing::write_file(root / "tests/bad_test.cpp", kUnformatted);
    testing::write_file(root / "bench/bad.hpp", std::string("#pragma once\n") + kUnformatted);
    testing::write_file(root / "other/ignored.cpp", kUnformatted);  // outside the checked folders

    const auto before = run(root);
    EXPECT_EQ(before.status, 1) << before.errors;
    EXPECT_NE(before.errors.find("tests/bad_test.cpp: not formatted"), std::string::npos) << before.errors;
    EXPECT_NE(before.errors.find("bench/bad.hpp: not formatted"), std::string::npos) << before.errors;
    EXPECT_EQ(before.errors.find("good.cpp"), std::string::npos) << before.errors;
    EXPECT_EQ(before.errors.find("ignored.cpp"), std::string::npos) << before.errors;

    const auto fixed = run(root, "--fix");
    EXPECT_EQ(fixed.status, 0) << fixed.errors;
    EXPECT_EQ(testing::read_file(root / "tests/bad_test.cpp"), kFormatted);
    EXPECT_EQ(testing::read_file(root / "src/good.cpp"), kFormatted);
    EXPECT_EQ(testing::read_file(root / "other/ignored.cpp"), kUnformatted);

    const auto after = run(root);
    EXPECT_EQ(after.status, 0) << after.errors;
    EXPECT_EQ(after.errors, "");
}

TEST(CheckFormat, RefusesToJudgeWithoutItsRulesOrItsVersion) {
    testing::TempDir root;
    testing::write_file(root / "src/bad.cpp", kUnformatted);
    // The source is badly formatted on purpose: status 1 would mean it was judged, 2 means the
    // check declined.
    const auto no_rules = run(root);
    EXPECT_EQ(no_rules.status, 2);
    EXPECT_NE(no_rules.errors.find("no .clang-format"), std::string::npos) << no_rules.errors;

    // Another version lays out some lines differently: its verdict would not be this project's.
    testing::write_file(root / ".clang-format", kStyle);
    const auto other = root / "clang-format-17";
    testing::write_file(other, "#!/bin/sh\necho 'Debian clang-format version 17.0.6'\n");
    ASSERT_EQ(::chmod(other.c_str(), 0755), 0);
    const auto wrong_version = run(root, "", "CLANG_FORMAT='" + other.string() + "'");
    EXPECT_EQ(wrong_version.status, 2);
    EXPECT_NE(wrong_version.errors.find("needs clang-format 14"), std::string::npos) << wrong_version.errors;
    EXPECT_EQ(testing::read_file(root / "src/bad.cpp"), kUnformatted);
}

}  // namespace
}  // namespace ondrel
