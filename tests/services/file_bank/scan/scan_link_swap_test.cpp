// A folder or file of a scan swapped for a link (or another object) after the walk looked at it: the
// walk fails with the folder's path or keeps reading inside the scanned folder, and the sidecar check
// never hashes content from outside it. The outside files have sidecars, so a read of them would show.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "services/file_bank/content_key.hpp"
#include "services/file_bank/scan/collect.hpp"
#include "services/file_bank/scan/walk.hpp"
#include "services/sidecar_store/store.hpp"
#include "support/fake_clock.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;

struct Tree {
    testing::TempDir dir;
    fs::path base = fs::canonical(dir.path());
    fs::path docs = base / "Docs";
    fs::path outside = base / "outside";
    testing::FakeClock clock;
    sidecar::SidecarStore store = sidecar::open_sidecar_store(base / "sidecars", clock).value();

    Tree() {
        testing::write_file(docs / "a.pdf", "inside a");
        testing::write_file(docs / "sub/b.pdf", "inside b");
        testing::write_file(docs / "other/b.pdf", "other b");
        testing::write_file(outside / "a.pdf", "outside a");
        testing::write_file(outside / "b.pdf", "outside b");
        for (const char* name : {"a.pdf", "b.pdf"}) {
            EXPECT_TRUE(store.write_sidecar_entry(outside / name, R"({"version":1})", "md").has_value());
        }
    }

    ScanTree open_tree() const {
        UniqueFd fd(::open(docs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        EXPECT_TRUE(fd.valid());
        const auto id = identity_of(fd.get());
        return ScanTree{std::make_shared<const UniqueFd>(std::move(fd)), docs, id.value_or(FileIdentity{})};
    }

    // Replaces `below` (in Docs) by a link to `target`; the original is kept aside.
    void swap_for_link(const fs::path& below, const fs::path& target) const {
        fs::rename(docs / below, base / "moved-away");
        if (fs::is_directory((docs / below).parent_path() / target)) {
            fs::create_directory_symlink(target, docs / below);
        } else {
            fs::create_symlink(target, docs / below);
        }
    }
};

TEST(ScanLinkSwap, AFolderSwappedDuringTheWalkFailsTheWalkWithItsPath) {
    for (const bool to_outside : {true, false}) {
        testing::TempDir dir;
        const fs::path base = fs::canonical(dir.path());
        const fs::path docs = base / "Docs";
        testing::write_file(docs / "p/x.pdf", "x");
        testing::write_file(docs / "q/y.pdf", "y");
        testing::write_file(base / "outside/secret.pdf", "outside");
        UniqueFd fd(::open(docs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(fd.valid());
        const auto id = identity_of(fd.get());
        ASSERT_TRUE(id);
        const ScanTree tree{std::make_shared<const UniqueFd>(std::move(fd)), docs, *id};
        testing::FakeClock clock;
        const FsEnv env(clock);
        ScanAnalysis analysis;
        std::vector<std::string> seen;
        std::string swapped;
        // Both folders were listed with the root; the first file met is in one of them, and the other is
        // swapped before the walk opens it: whichever the listing order made first.
        const auto walked = walk_scan_tree(tree, true, env, analysis, [&](ScanCandidate candidate) {
            if (swapped.empty()) {
                const std::string current = candidate.below.substr(0, 1);
                swapped = current == "p" ? "q" : "p";
                fs::rename(docs / swapped, base / "moved-away");
                fs::create_directory_symlink(to_outside ? base / "outside" : fs::path(current), docs / swapped);
            }
            seen.push_back(candidate.path);
        });
        ASSERT_FALSE(walked) << to_outside;
        EXPECT_EQ(walked.error().message(), "Failed to read directory " + (docs / swapped).string() +
                                                ": Folder was replaced after the path was checked");
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(analysis.total_included, 1u);
    }
}

TEST(ScanLinkSwap, TheSidecarCheckReadsOnlyTheListedObject) {
    struct Case {
        const char* name;
        const char* file;  // below Docs, as listed
        std::function<void(const Tree&)> swap;
    };
    const std::vector<Case> cases = {
        {"file now a link outside", "a.pdf", [](const Tree& t) { t.swap_for_link("a.pdf", t.outside / "a.pdf"); }},
        {"folder now a link outside", "sub/b.pdf", [](const Tree& t) { t.swap_for_link("sub", t.outside); }},
        {"folder now a link inside", "sub/b.pdf", [](const Tree& t) { t.swap_for_link("sub", "other"); }},
        // Another object under the listed name, whose content has a sidecar: not the file that was listed.
        {"file renamed over by another", "a.pdf",
         [](const Tree& t) {
             fs::copy_file(t.outside / "a.pdf", t.docs / "new.tmp");
             fs::rename(t.docs / "new.tmp", t.docs / "a.pdf");
         }},
    };
    for (const auto& c : cases) {
        Tree t;
        const ScanTree tree = t.open_tree();
        const FsEnv env(t.clock);
        ScanAnalysis analysis;
        std::map<std::string, ScanCandidate> listed;
        ASSERT_TRUE(walk_scan_tree(tree, true, env, analysis, [&](ScanCandidate candidate) {
            listed.emplace(candidate.below, std::move(candidate));
        }));
        ASSERT_EQ(listed.size(), 3u) << c.name;
        const ScanCandidate& candidate = listed.at(c.file);
        EXPECT_EQ(candidate.path, (t.docs / c.file).string());
        // The listed file's own sidecar answers true until the swap.
        ASSERT_TRUE(t.store.write_sidecar_entry(t.docs / c.file, R"({"version":1})", "md").has_value());
        EXPECT_TRUE(candidate_has_sidecar(t.store, tree.base->get(), candidate)) << c.name;
        // Only the copy's content stays in the store: the inside file's sidecar goes away again.
        ASSERT_TRUE(t.store.remove_sidecar_entry(compute_content_hash_of_file(t.docs / c.file, "pdf").value()));
        EXPECT_FALSE(candidate_has_sidecar(t.store, tree.base->get(), candidate)) << c.name;

        c.swap(t);
        EXPECT_FALSE(candidate_has_sidecar(t.store, tree.base->get(), candidate)) << c.name;
    }
}

}  // namespace
}  // namespace ondrel
