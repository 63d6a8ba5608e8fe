/*
 * Runs the key-value store and its name check against real files in a temporary folder, so that
 * modes, links and leftovers can be read back from disk. The store tests build a catalogue on a
 * data folder, open stores by name and compare the result or the error kind with what the folder
 * holds afterwards. An open yields a result that wraps a shared store pointer, so success is
 * asserted before the result is dereferenced. Changes made through the pointer are followed by
 * save() before a test looks at the file or opens it through a second catalogue.
 */
#include "services/kv_store/kv_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "services/kv_store/store_name.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::kv_store {
namespace {

// Counts direct children without descending, so a folder counts as one whatever it holds. The
// iterator is built without an error code and throws when the folder is missing.
std::size_t entries_in(const std::filesystem::path& dir) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++n;
    }
    return n;
}

TEST(StoreName, OnlyPlainFileNames) {
    for (const char* good : {"auth.bin", "user-settings.json", "a", "settings v2.json"}) {
        EXPECT_TRUE(check_store_name(good)) << good;
    }
    // The backslash is refused although a POSIX file name may contain it. The last name has 256
    // bytes, one more than the 255 that common Linux file systems allow.
    for (const std::string& bad : {std::string(""), std::string("."), std::string(".."), std::string("../auth.bin"),
                                   std::string("a/b.json"), std::string("/etc/passwd"), std::string("a\\b"),
                                   std::string(".hidden"), std::string("x\ny"), std::string(256, 'a')}) {
        EXPECT_FALSE(check_store_name(bad)) << bad;
    }
}

TEST(KvStore, NamesOutsideTheFolderAreRefusedAndNothingIsWritten) {
    testing::TempDir root;
    KvStoreCatalogue stores(root / "data");
    // Joined to the data folder, "../escape.json" would land at root/escape.json, which is the
    // path checked at the end. An absolute name would replace the folder altogether in a
    // std::filesystem join.
    for (const char* bad : {"../escape.json", "/tmp/escape.json", "..", "sub/x.json"}) {
        const auto s = stores.open(bad);
        ASSERT_FALSE(s) << bad;
        EXPECT_EQ(s.error().kind(), AppErrorKind::PathValidation);
    }
    // Neither building the catalogue nor a refused open may create the data folder.
    EXPECT_FALSE(std::filesystem::exists(root / "data"));
    EXPECT_FALSE(std::filesystem::exists(root / "escape.json"));
}

TEST(KvStore, SavesAPrivateFileAtomically) {
    testing::TempDir root;
    KvStoreCatalogue stores(root / "data");
    auto s = stores.open("user-settings.json");
    ASSERT_TRUE(s);
    (*s)->set("app-locale", "de");
    (*s)->set("vite-ui-theme", "dark");
    ASSERT_TRUE((*s)->save());
    const auto file = root / "data" / "user-settings.json";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // st_mode also carries the file type, so the mask keeps just the permission bits. 0600 is read
    // and write for the owner and nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((root / "data").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(Json::parse(testing::read_file(file)), (Json{{"app-locale", "de"}, {"vite-ui-theme", "dark"}}));
    const auto first_inode = st.st_ino;

    (*s)->erase("app-locale");
    ASSERT_TRUE((*s)->save());
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_NE(st.st_ino, first_inode);  // a new file renamed into place, never rewritten in place
    // One entry after two saves means that no temporary file stayed beside the store.
    EXPECT_EQ(entries_in(root / "data"), 1u);

    // A second catalogue (the next start) reads what was saved.
    KvStoreCatalogue next(root / "data");
    auto again = next.open("user-settings.json");
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->get("vite-ui-theme"), Json("dark"));
    EXPECT_FALSE((*again)->has("app-locale"));
}

TEST(KvStore, FailedSaveLeavesNoPartialFile) {
    testing::TempDir root;
    std::filesystem::create_directories(root / "data" / "auth.bin");  // the rename cannot replace a folder
    KvStoreCatalogue stores(root / "data");
    auto s = stores.open("other.json");
    ASSERT_TRUE(s);
    // Built directly with its path and an empty object, so no catalogue open comes before save()
    // meets the folder standing in the way.
    KvStore blocked(root / "data" / "auth.bin", Json::object());
    blocked.set("k", "v");
    EXPECT_FALSE(blocked.save());
    EXPECT_TRUE(std::filesystem::is_directory(root / "data" / "auth.bin"));
    // The one entry is the auth.bin folder itself. A leftover temporary file would make it two,
    // and so would a file for other.json, which was opened but not saved.
    EXPECT_EQ(entries_in(root / "data"), 1u);
}

TEST(KvStore, RefusesLinksAndBrokenFilesWithoutTouchingThem) {
    testing::TempDir root;
    std::filesystem::create_directories(root / "data");
    // The link's target holds valid JSON, so the refusal of auth.bin cannot be put down to a parse
    // error.
    testing::write_file(root / "secret.txt", "{}");
    std::filesystem::create_symlink(root / "secret.txt", root / "data" / "auth.bin");
    testing::write_file(root / "data" / "user-settings.json", "{not json");
    KvStoreCatalogue stores(root / "data");
    EXPECT_FALSE(stores.open("auth.bin"));
    const auto broken = stores.open("user-settings.json");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind(), AppErrorKind::Serialization);
    EXPECT_EQ(testing::read_file(root / "data" / "user-settings.json"), "{not json");
}

TEST(KvStore, SharesOneStorePerNameAndResetsToDefaults) {
    testing::TempDir root;
    KvStoreCatalogue stores(root / "data");
    auto a = stores.open("auth.bin", Json{{"seed", 1}});
    auto b = stores.open("auth.bin");
    ASSERT_TRUE(a && b);
    // The arrow on the result reaches the smart pointer inside it, so get() here yields the raw
    // pointer, not a stored value. Equal pointers prove that both opens gave the same object.
    EXPECT_EQ(a->get(), b->get());
    (*a)->set("session", Json{{"token", "t"}});
    EXPECT_EQ((*b)->length(), 2u);
    EXPECT_EQ((*b)->keys(), (std::vector<std::string>{"seed", "session"}));
    (*b)->reset();
    // The reset goes through b, which was opened without defaults, yet seed comes back: the
    // defaults of the first open belong to the shared store. clear() below differs in that it
    // leaves nothing, not even seed.
    EXPECT_EQ((*a)->entries(), (Json{{"seed", 1}}));
    (*a)->clear();
    EXPECT_EQ((*a)->length(), 0u);
    EXPECT_EQ(stores.find("auth.bin"), *a);
    // Looking up a name that was not opened gives null instead of creating a store.
    EXPECT_EQ(stores.find("never-opened.json"), nullptr);
}

}  // namespace
}  // namespace ondrel::kv_store
