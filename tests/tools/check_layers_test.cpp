// The include checker on small trees of its own: what it refuses and what it lets through.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

// Writes small source trees with a rules file, runs check-layers on them and looks at the exit
// status and the errors. The rules make `low` the bottom layer, let `high` include it, and put one
// header below src/low/ in `high`. Two more lines keep glib to src/low/ and pdflib to
// src/high/pdf/. Each test adds sources to its tree and calls `check`, whose Outcome is tested
// directly or through `expect_refused`.
constexpr const char* kLayers =
    "layer low src/low/ :\n"
    "layer high src/high/\n"
    "  src/low/odd.hpp : low\n"
    "toolkit glib : src/low/\n"
    "only pdflib/ : src/high/pdf/\n";

struct Outcome {
    int status;
    std::string errors;
};

// Rewrites layers.txt on every call, so an `allow` line holds for that call alone. It is appended
// as it stands to kLayers, whose last line already ends in a newline.
Outcome check(const testing::TempDir& root, const std::string& allow = "") {
    testing::write_file(root / "tools/layers/layers.txt", std::string(kLayers) + allow);
    const std::string errors = (root / "errors.txt").string();
    const std::string cmd =
        std::string(ONDREL_SOURCE_DIR "/tools/layers/check-layers '") + root.path().string() + "' 2>'" + errors + "'";
    const int status = std::system(cmd.c_str());
    // WEXITSTATUS means something only after a normal exit; otherwise -1 fails both the 0 and the
    // 1 the tests expect.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing::read_file(errors)};
}

// The check fails, and its errors say `what`.
void expect_refused(const Outcome& r, const std::string& what) {
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find(what), std::string::npos) << r.errors;
}

TEST(CheckLayers, IncludesDownwardAndWithinALayerPass) {
    testing::TempDir root;
    testing::write_file(root / "src/low/a.hpp", "#pragma once\n#include <glib.h>\n");
    testing::write_file(root / "src/low/b.cpp", "#include \"low/a.hpp\"\n");
    testing::write_file(root / "src/high/c.cpp", "#include \"low/a.hpp\"\n#include \"high/d.hpp\"\n");
    // bundled.h is named without a folder and lies beside its includer; such an include has to
    // pass too.
    testing::write_file(root / "src/high/d.hpp", "#pragma once\n#include \"bundled.h\"\n");
    testing::write_file(root / "src/high/bundled.h", "#pragma once\n");
    const auto r = check(root);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
}

TEST(CheckLayers, AnIncludeReachingUpFails) {
    testing::TempDir root;
    testing::write_file(root / "src/high/c.hpp", "#pragma once\n");
    testing::write_file(root / "src/low/a.cpp", "#include \"high/c.hpp\"\n");
    expect_refused(check(root), "src/low/a.cpp: low may not include high/c.hpp (high)");
}

TEST(CheckLayers, TheLongestPrefixDecidesAFilesLayer) {
    testing::TempDir root;
    // Both src/low/ (8 characters) and src/low/odd.hpp (15) match this path; the longer one wins,
    // so the file is `high`. Its own include then points downward, while the one in a.hpp points
    // up.
    testing::write_file(root / "src/low/odd.hpp", "#pragma once\n#include \"low/a.hpp\"\n");
    testing::write_file(root / "src/low/a.hpp", "#pragma once\n#include \"low/odd.hpp\"\n");
    expect_refused(check(root), "src/low/a.hpp: low may not include low/odd.hpp (high)");
}

TEST(CheckLayers, AToolkitHeaderOutsideItsHomeFails) {
    testing::TempDir root;
    testing::write_file(root / "src/high/c.cpp", "#include <glib.h>\n#include <string>\n");
    expect_refused(check(root), "src/high/c.cpp: <glib.h> only under");
}

// A library kept to one folder: there it passes, anywhere else (a toolkit's home included) it fails, and
// the folder gains no toolkit header by it.
TEST(CheckLayers, ALibraryKeptToOneFolderFailsElsewhere) {
    testing::TempDir root;
    testing::write_file(root / "src/high/pdf/ok.cpp", "#include <pdflib/doc.h>\n");
    // Run before lib.cpp exists, so status 0 speaks for the permitted folder alone.
    EXPECT_EQ(check(root).status, 0);
    testing::write_file(root / "src/low/lib.cpp", "#include <pdflib/doc.h>\n");
    expect_refused(check(root), "src/low/lib.cpp: <pdflib/doc.h> only under src/high/pdf/");
    // With lib.cpp gone, gui.cpp is the one file left that breaks a rule.
    std::filesystem::remove(root / "src/low/lib.cpp");
    testing::write_file(root / "src/high/pdf/gui.cpp", "#include <glib.h>\n");
    expect_refused(check(root), "src/high/pdf/gui.cpp: <glib.h> only under the platform layer");
}

TEST(CheckLayers, AnAllowedIncludePassesAndAStaleAllowanceFails) {
    testing::TempDir root;
    testing::write_file(root / "src/high/c.hpp", "#pragma once\n");
    testing::write_file(root / "src/low/a.cpp", "#include \"high/c.hpp\"\n");
    EXPECT_EQ(check(root, "allow src/low/a.cpp -> high/c.hpp\n").status, 0);
    // The include is gone but the same allowance is passed again, so it now matches nothing.
    testing::write_file(root / "src/low/a.cpp", "\n");
    expect_refused(check(root, "allow src/low/a.cpp -> high/c.hpp\n"),
                   "allowed but no longer there: src/low/a.cpp -> high/c.hpp");
}

TEST(CheckLayers, AFileInNoLayerFails) {
    testing::TempDir root;
    testing::write_file(root / "src/low/a.hpp", "#pragma once\n");
    // The included header has a layer, so the complaint can only be about the includer's own path.
    testing::write_file(root / "src/stray.cpp", "#include \"low/a.hpp\"\n");
    expect_refused(check(root), "src/stray.cpp: in no layer");
}

}  // namespace
}  // namespace ondrel
