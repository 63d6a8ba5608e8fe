/*
 * Holds two forms of the same checks against each other: one takes paths as text, the other takes
 * roots and paths that were resolved beforehand. The text form supplies the expected answer, so
 * the tests compare verdicts instead of listing them. Roots are resolved first, since resolving a
 * path needs the list of roots it may lie under, and the checks then take both resolved objects.
 * Further tests pin down which spellings count as resolved, and that resolving a path beside a
 * sibling changes nothing about it.
 */
#include <gtest/gtest.h>

#include "services/fs/grant_registry.hpp"
#include "services/path_validator/picked_root.hpp"
#include "services/path_validator/resolved_checks.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;

// Uses the full display text, so two checks agree only if they fail with the same wording, not
// merely if both fail.
std::string verdict(const Status& s) { return s ? "ok" : s.error().display(); }

// T/Picked with Sub/a.pdf, Sub/Deep/, .env, .cache/ (holding a file whose name is not UTF-8), .git/, links
// out, in and dangling; T/PickedLink naming Picked through a link; T/outside beside it.
class ResolvedChecks : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(picked / "Sub" / "Deep");
        fs::create_directories(picked / ".cache");
        fs::create_directories(picked / ".git");
        fs::create_directories(t / "outside");
        testing::write_file(picked / "Sub" / "a.pdf", "x");
        testing::write_file(picked / ".env", "x");
        testing::write_file(picked / ".cache" / "n\xff.pdf", "x");
        testing::write_file(t / "outside" / "x.pdf", "x");
        fs::create_symlink(t / "outside", picked / "junction");
        fs::create_symlink(t / "outside" / "gone", picked / "dangling");
        fs::create_symlink(picked / "Sub", picked / "in");
        fs::create_symlink(t / "outside" / "x.pdf", picked / "file-link.pdf");
        fs::create_directory_symlink(picked, t / "PickedLink");
    }

    // Every path of the table written below `base`, plus a few written elsewhere.
    std::vector<std::string> paths(const fs::path& base) const {
        std::vector<std::string> out;
        // The entries mix existing and missing names, links, dot names and odd spellings. On a
        // POSIX disk a backslash is part of the name, so "Sub\.env" is a single entry directly
        // below base, although the lexical rules split it in two. That makes it a case where text
        // and disk disagree.
        for (const char* rel : {"",
                                "Sub",
                                "Sub/a.pdf",
                                "Sub/new.pdf",
                                "Sub/Deep",
                                "New1/New2/x.pdf",
                                "New1/x.pdf",
                                ".env",
                                ".env2",
                                ".cache",
                                ".cache/x.pdf",
                                ".git/config",
                                "Sub/../.git",
                                "Sub/../x.pdf",
                                "junction",
                                "junction/x.pdf",
                                "dangling",
                                "dangling/x.pdf",
                                "in/a.pdf",
                                "file-link.pdf",
                                "Sub/a.pdf/x",
                                "Sub/",
                                "Sub//./a.pdf",
                                "caf\xe9/n\xff.pdf",
                                ".cache/n\xff.pdf",
                                ".git\\x.pdf",
                                "Sub\\.env",
                                "Sub/.git"}) {
            // Joining an empty path would add a trailing slash, and that spelling is already
            // covered by "Sub/", so the empty entry stands for base exactly as written.
            out.push_back(rel[0] ? (base / rel).string() : base.string());
        }
        for (const auto& p : {t / "outside" / "x.pdf", t / "outside" / "new.pdf", t / "Beside" / "x.pdf", t})
            out.push_back(p.string());
        // Relative, so it is taken against the working directory and not against base.
        out.push_back("Sub/a.pdf");
        return out;
    }

    testing::TempDir tmp;
    // The temporary folder may itself be reached through a link. Without canonical(), the
    // locations expected below would be spelled differently from the resolved ones. tmp must be
    // declared first, as t is read from it.
    fs::path t = fs::canonical(tmp.path());
    fs::path picked = t / "Picked";
};

TEST_F(ResolvedChecks, EveryCheckGivesTheVerdictOfTheTextCheck) {
    for (const fs::path& root : {picked, t / "PickedLink"}) {
        // One folder, one single file and one root that does not exist, so the any-root checks
        // also have to cope with a root that cannot be resolved.
        const std::vector<fs::path> granted{root / "Sub", root / "Sub" / "a.pdf", t / "missing-root"};
        const ResolvedRoot r = ResolvedRoot::of(root);
        std::vector<ResolvedRoot> g;
        for (const auto& p : granted) g.push_back(ResolvedRoot::of(p));
        // The path is resolved against the granted roots and the picked root together, because the
        // one resolved object is then passed to checks on either.
        std::vector<ResolvedRoot> folders = g;
        folders.push_back(r);
        // Root and base vary independently, which gives four combinations. They include a path
        // written through the link while the root is written directly, and the reverse.
        for (const fs::path& base : {picked, t / "PickedLink"}) {
            for (const auto& text : paths(base)) {
                // Resolved once and used for the five checks below, while the text forms start
                // again from the string. Some of these paths stay unresolved, and the checks must
                // still match for them.
                const ResolvedPath p = ResolvedPath::of(text, folders);
                const std::string where = text + " (root " + root.string() + ")";
                EXPECT_EQ(verdict(ensure_path_in_grant(p, r)), verdict(ensure_path_in_grant(text, root))) << where;
                EXPECT_EQ(verdict(ensure_path_or_parent_in_grant(p, r)),
                          verdict(ensure_path_or_parent_in_grant(text, root)))
                    << where;
                EXPECT_EQ(verdict(validate_path_in_picked_root(p, r)),
                          verdict(validate_path_in_picked_root(text, root)))
                    << where;
                EXPECT_EQ(verdict(ensure_under_any_root(g, p)), verdict(ensure_under_any_root(granted, text))) << where;
                EXPECT_EQ(verdict(ensure_under_any_root_or_parent(g, p)),
                          verdict(ensure_under_any_root_or_parent(granted, text)))
                    << where;
            }
        }
    }
}

TEST_F(ResolvedChecks, OnlyPathsWithoutLinksDotsOrMissingFoldersAreAnsweredFromTheirResolution) {
    // The root given here is itself a link, and paths below it can still be resolved. Links
    // disqualify a path only when they come after the root.
    const std::vector<ResolvedRoot> folders{ResolvedRoot::of(t / "PickedLink")};
    struct Case {
        std::string rel;
        bool resolved;
        bool exists;
        std::string location;  // below Picked, when resolved
    };
    // A missing last name is fine when its parent exists: Sub/new.pdf is resolved with exists
    // false, but New1/New2/x.pdf is not resolved at all. Doubled slashes and a single dot in the
    // middle are tolerated, whereas "..", a trailing slash and the root itself are not. A link
    // rules a path out even when it stays inside, as in/a.pdf does, or when it is the last
    // component, as with file-link.pdf.
    const std::vector<Case> cases = {
        {"Sub/a.pdf", true, true, "Sub/a.pdf"},
        {"Sub//./a.pdf", true, true, "Sub/a.pdf"},
        {"Sub/Deep", true, true, "Sub/Deep"},
        {"Sub/new.pdf", true, false, "Sub/new.pdf"},
        {"New1/New2/x.pdf", false, false, ""},
        {"Sub/../x.pdf", false, false, ""},
        {"junction/x.pdf", false, false, ""},
        {"in/a.pdf", false, false, ""},
        {"dangling", false, false, ""},
        {"file-link.pdf", false, false, ""},
        {"Sub/a.pdf/x", false, false, ""},
        {"Sub/", false, false, ""},
        {"", false, false, ""},
    };
    for (const auto& c : cases) {
        const auto text = c.rel.empty() ? (t / "PickedLink").string() : (t / "PickedLink" / c.rel).string();
        const auto p = ResolvedPath::of(text, folders);
        ASSERT_EQ(p.resolved(), c.resolved) << c.rel;
        // The text is kept as given, also for a path that was not resolved.
        EXPECT_EQ(p.text(), fs::path(text));
        if (!c.resolved) continue;
        EXPECT_EQ(p.exists(), c.exists) << c.rel;
        // Locations have the root's link replaced: PickedLink/Sub/a.pdf is located at
        // Picked/Sub/a.pdf.
        EXPECT_EQ(p.location(), (picked / c.location).native()) << c.rel;
    }
    EXPECT_FALSE(ResolvedPath::of("Sub/a.pdf", folders).resolved());
    // The same file as in the first case, but written through Picked while the only root is
    // written as PickedLink. Roots are matched by spelling here, not by what they name.
    EXPECT_FALSE(ResolvedPath::of((picked / "Sub" / "a.pdf").string(), folders).resolved())
        << "written below no root of the run";
}

// A step's second path, resolved beside its first, gets exactly the answers it would get alone, for every
// pair of the table's paths.
TEST_F(ResolvedChecks, APathResolvedBesideAnotherGetsTheAnswersItGetsAlone) {
    for (const fs::path& base : {picked, t / "PickedLink"}) {
        // The second root lies inside the first, so a path below Sub has two candidates. When base
        // is the link, the two roots are also spelled differently.
        const std::vector<ResolvedRoot> folders{ResolvedRoot::of(base), ResolvedRoot::of(picked / "Sub")};
        auto siblings = paths(base);
        // These siblings end in a dot, so they name the folder itself although their textual
        // parent is that very folder. Anything taken over from a sibling's parent has to stay
        // right for them too.
        siblings.push_back((base / "Sub" / ".").string());
        siblings.push_back((base / "Sub" / "Deep" / ".").string());
        // The table yields 33 paths, and the two additions make 35 siblings, so 1155 pairs are
        // compared for each base.
        for (const auto& first : siblings) {
            const auto sibling = ResolvedPath::of(first, folders);
            for (const auto& text : paths(base)) {
                const auto alone = ResolvedPath::of(text, folders);
                const auto beside = ResolvedPath::of(text, folders, sibling);
                const std::string where = text + " beside " + first;
                EXPECT_EQ(beside.text(), fs::path(text)) << where;
                // Asserted, because the comparisons after it are meant for two resolved paths.
                ASSERT_EQ(beside.resolved(), alone.resolved()) << where;
                if (!alone.resolved()) continue;
                EXPECT_EQ(beside.exists(), alone.exists()) << where;
                EXPECT_EQ(beside.is_dir(), alone.is_dir()) << where;
                EXPECT_EQ(beside.location(), alone.location()) << where;
            }
        }
    }
}

}  // namespace
}  // namespace ondrel
