/*
 * Checks how a content key becomes the names used on disk and in the cache. Backslashes in the key
 * turn into slashes, the result is hashed into a path key of 64 hex digits, and fixed prefixes and
 * suffixes around it give the manifest, temporary and document names. The reverse tests, which
 * sort file names found in the manifest folder, and the location of the root folder are covered
 * too.
 */
#include <gtest/gtest.h>

#include "services/file_bank/content_key.hpp"
#include "services/sidecar_store/paths.hpp"

namespace ondrel::sidecar {
namespace {

constexpr const char* kHelloKey = "ea8f163db38682925e4491c5e58d4bb3506ef8c14eb78a86e908c5624a67200f";
constexpr const char* kHelloPathKey = "6cd17c61c7e42c50586ee5f3f54dbc4f809f71073fc176ed2ae865103dd33625";

bool is_lower_hex64(const std::string& s) {
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The sizes follow from the 64 digits: ".json" adds 5, the dot and ".tmp" add 5, ":bot.json" adds
// 9 and ":bot.md" adds 7.
TEST(SidecarKeys, WorkedVector) {
    const std::string content_key = compute_content_hash("hello", "txt");
    EXPECT_EQ(content_key, kHelloKey);
    EXPECT_EQ(normalize_store_key(content_key), content_key);
    EXPECT_EQ(sidecar_path_key(content_key), kHelloPathKey);
    EXPECT_NE(sidecar_path_key(content_key), content_key);
    EXPECT_EQ(manifest_file_name(content_key), std::string(kHelloPathKey) + ".json");
    EXPECT_EQ(temp_manifest_file_name(content_key), "." + std::string(kHelloPathKey) + ".tmp");
    EXPECT_EQ(sidecar_json_key(content_key), std::string(kHelloPathKey) + ":bot.json");
    EXPECT_EQ(sidecar_md_key(content_key), std::string(kHelloPathKey) + ":bot.md");
    EXPECT_EQ(manifest_file_name(content_key).size(), 69u);
    EXPECT_EQ(temp_manifest_file_name(content_key).size(), 69u);
    EXPECT_EQ(sidecar_json_key(content_key).size(), 73u);
    EXPECT_EQ(sidecar_md_key(content_key).size(), 71u);
}

// Each backslash is replaced one for one and nothing is collapsed or trimmed, so two leading ones
// stay two slashes.
TEST(SidecarKeys, BackslashesBecomeSlashes) {
    EXPECT_EQ(normalize_store_key("a\\b"), "a/b");
    EXPECT_EQ(normalize_store_key("\\\\x\\"), "//x/");
    EXPECT_EQ(sidecar_path_key("a\\b"), sidecar_path_key("a/b"));
    EXPECT_EQ(manifest_file_name("a\\b"), manifest_file_name("a/b"));
    EXPECT_EQ(sidecar_json_key("a\\b"), sidecar_json_key("a/b"));
}

TEST(SidecarKeys, EveryTextHasAPathKey) {
    // Empty text and bytes that are not valid UTF-8 are hashed as they are.
    for (const char* key : {"", "a", "a/b", "\xff\xfe", kHelloKey}) {
        EXPECT_TRUE(is_lower_hex64(sidecar_path_key(key))) << key;
    }
    // BLAKE3 of empty input.
    EXPECT_EQ(sidecar_path_key(""), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
}

TEST(SidecarKeys, ManifestFolderNames) {
    const std::vector<std::tuple<std::string, bool, bool>> cases = {
        // name, stale temporary, manifest
        {".abc.tmp", true, false},   {".tmp", true, false},          {"abc.tmp", false, false},
        {"notes.txt", false, false}, {".hidden.json", false, false}, {"upper.JSON", false, false},
        {"x.json", false, true},     {".json", false, false},        {"a.json.tmp", false, false},
    };
    // A stale temporary needs both the leading dot and ".tmp", so "abc.tmp" is left alone. A
    // leading dot rules out a manifest, and the extension is matched in lower case only.
    for (const auto& [name, stale, manifest] : cases) {
        EXPECT_EQ(is_stale_temp_manifest_name(name), stale) << name;
        EXPECT_EQ(is_manifest_file_name(name), manifest) << name;
    }
}

TEST(SidecarKeys, RootUnderTheDataFolder) {
    AppPaths paths;
    paths.data_dir = "/data/com.ondrel.app";
    EXPECT_EQ(*sidecar_root_dir(paths), std::filesystem::path("/data/com.ondrel.app/sidecars"));
    // With no data folder set the lookup fails instead of giving a relative path.
    EXPECT_EQ(sidecar_root_dir(AppPaths{}).error().kind(), AppErrorKind::FileSystem);
}

}  // namespace
}  // namespace ondrel::sidecar
