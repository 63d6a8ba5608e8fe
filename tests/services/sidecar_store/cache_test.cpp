/*
 * Tests an on-disk cache that stores content by its digest. A write puts the value in a file under
 * content-v2 named by its SHA-256 and appends a record to the key's bucket file under index-v5; a
 * read takes the last valid record of the key and checks the content against the integrity in it.
 * Removal appends a record with a null integrity and leaves the content file alone. The last test
 * covers the integrity text and base64 without touching the disk.
 */
#include <gtest/gtest.h>

#include "services/sidecar_store/cache.hpp"
#include "services/sidecar_store/integrity.hpp"
#include "support/fake_clock.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::sidecar {
namespace {

namespace fs = std::filesystem;

// The bucket paths spelled out in WorkedVectorOnDisk follow from this key. It also belongs to the
// store key beginning with ea8f used further down: sidecar_cache_remove_entries has to get from
// that one to the .json and .md entries of this one.
constexpr const char* kPathKey = "6cd17c61c7e42c50586ee5f3f54dbc4f809f71073fc176ed2ae865103dd33625";
// This text is 79 bytes long, the size written in the expected record. Changing it also changes
// the content path and the integrity expected below.
const std::string kEnvelope = R"({"version":1,"schemaVersion":"v1","classification":"invoice","confidence":0.93})";

// A record starts with a newline and ends without one, so the newlines count the records exactly.
std::size_t count_records(const fs::path& bucket) {
    const std::string text = testing::read_file(bucket);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Folders made from the digest prefixes are not counted. The directory must exist, as the iterator
// throws otherwise.
std::size_t count_files(const fs::path& dir) {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

class SidecarCache : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, so tmp has to stand before cache.
    // The cache folder itself is not created here, which AbsentKeyCreatesNothing relies on.
    testing::TempDir tmp;
    testing::FakeClock clock;
    fs::path cache = tmp / "cache";
    std::string json_key = std::string(kPathKey) + ":bot.json";
    std::string md_key = std::string(kPathKey) + ":bot.md";
};

TEST_F(SidecarCache, WorkedVectorOnDisk) {
    ASSERT_TRUE(sidecar_cache_write(cache, json_key, kEnvelope, clock));
    ASSERT_TRUE(sidecar_cache_write(cache, md_key, "# F1", clock));

    // A bucket's path is a digest of the key in 40 hex digits, split into 2, 2 and 36. Content
    // paths split the 64 digits of a SHA-256 into 2, 2 and 60.
    const fs::path json_bucket = cache / "index-v5/51/5d/0bc10fcf57fac3931b6552c8c02ce1f8eb4d";
    const fs::path md_bucket = cache / "index-v5/ca/9a/b98fa77e59343cdb3ddb5850dc00f19dd193";
    EXPECT_EQ(bucket_path(cache, json_key), json_bucket);
    EXPECT_EQ(bucket_path(cache, md_key), md_bucket);
    EXPECT_EQ(testing::read_file(
                  cache / "content-v2/sha256/7a/60/698592d8554592fe5db650b2e7319ca314fb2e9b12e50fe98400239f516f"),
              kEnvelope);
    EXPECT_EQ(testing::read_file(
                  cache / "content-v2/sha256/3b/78/b3b2cd68a20155621470c9e82cc4b4f10630a1e02fbaced56ea3c3192025"),
              "# F1");

    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall_now().time_since_epoch()).count();
    // The integrity holds the same digest as the content path, in base64 instead of hex: "emBp"
    // decodes to the bytes 7a 60 69, and the path starts with 7a/60/69. The time is the clock's
    // wall time in milliseconds.
    const std::string record =
        "{\"key\":\"" + json_key +
        "\",\"integrity\":\"sha256-emBphZLYVUWS/l22ULLnMZyjFPsumxLlD+mEACOfUW8=\",\"time\":" + std::to_string(ms) +
        ",\"size\":79,\"metadata\":null,\"raw_metadata\":null}";
    // The hash before the tab covers the JSON after it, so a reader can check each line by itself.
    // The newline in front keeps a record apart from a damaged or unfinished line before it.
    EXPECT_EQ(testing::read_file(json_bucket), "\n" + sha256_hex(record) + "\t" + record);
    EXPECT_NE(
        testing::read_file(md_bucket).find("\"integrity\":\"sha256-O3izss1oogFVYhRwyegsxLTxBjCh4C+6ztVuo8MZICU=\""),
        std::string::npos);

    EXPECT_EQ(*sidecar_cache_read(cache, json_key), kEnvelope);
    EXPECT_EQ(*sidecar_cache_read(cache, md_key), "# F1");
}

TEST_F(SidecarCache, EmptyValueIsPresent) {
    ASSERT_TRUE(sidecar_cache_write(cache, md_key, "", clock));
    EXPECT_EQ(compute_integrity("").to_string(), "sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    const fs::path content =
        cache / "content-v2/sha256/e3/b0/c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    ASSERT_TRUE(fs::exists(content));
    EXPECT_EQ(fs::file_size(content), 0u);
    EXPECT_NE(testing::read_file(bucket_path(cache, md_key)).find("\"size\":0,"), std::string::npos);
    // A read has two layers: the outer result tells whether it failed, the inner optional whether
    // the key is present. An empty value must therefore give a filled optional with "" and not
    // nullopt.
    const auto read = sidecar_cache_read(cache, md_key);
    ASSERT_TRUE(read.has_value());
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ(**read, "");
}

TEST_F(SidecarCache, AbsentKeyCreatesNothing) {
    const auto read = sidecar_cache_read(cache, json_key);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->has_value());
    EXPECT_FALSE(fs::exists(cache));
}

TEST_F(SidecarCache, LaterRecordsWin) {
    ASSERT_TRUE(sidecar_cache_write(cache, json_key, "a", clock));
    ASSERT_TRUE(sidecar_cache_write(cache, json_key, "b", clock));
    EXPECT_EQ(*sidecar_cache_read(cache, json_key), "b");
    EXPECT_EQ(count_records(bucket_path(cache, json_key)), 2u);
    EXPECT_EQ(count_files(cache / "content-v2"), 2u);

    ASSERT_TRUE(sidecar_cache_remove(cache, json_key, clock));
    EXPECT_EQ(*sidecar_cache_read(cache, json_key), std::nullopt);
    const std::string bucket = testing::read_file(bucket_path(cache, json_key));
    EXPECT_NE(bucket.rfind("\"integrity\":null,"), std::string::npos);
    EXPECT_EQ(count_records(bucket_path(cache, json_key)), 3u);
    // The content of a removed key stays on disk. Another key may point to the same bytes, as in
    // EqualBytesShareOneContentFile, and would lose its value otherwise.
    EXPECT_EQ(count_files(cache / "content-v2"), 2u);

    ASSERT_TRUE(sidecar_cache_write(cache, json_key, "c", clock));
    EXPECT_EQ(*sidecar_cache_read(cache, json_key), "c");
}

TEST_F(SidecarCache, EqualBytesShareOneContentFile) {
    ASSERT_TRUE(sidecar_cache_write(cache, json_key, "same", clock));
    ASSERT_TRUE(sidecar_cache_write(cache, md_key, "same", clock));
    EXPECT_EQ(count_files(cache / "content-v2"), 1u);
    EXPECT_EQ(count_files(cache / "index-v5"), 2u);
}

// sidecar_cache_remove does not check that the key exists, so it creates the bucket for its
// record. sidecar_cache_remove_entries differs and skips absent entries.
TEST_F(SidecarCache, RemovingAnAbsentKeyAppendsARemovalRecord) {
    ASSERT_TRUE(sidecar_cache_remove(cache, json_key, clock));
    EXPECT_EQ(count_records(bucket_path(cache, json_key)), 1u);
    EXPECT_EQ(*sidecar_cache_read(cache, json_key), std::nullopt);
}

TEST_F(SidecarCache, DamagedLinesAreSkipped) {
    ASSERT_TRUE(sidecar_cache_write(cache, json_key, "good", clock));
    const fs::path bucket = bucket_path(cache, json_key);
    std::string text = testing::read_file(bucket);
    // This line and the next have a correct line hash and the right key, but an integrity that
    // does not parse: "AAAA" decodes to three bytes, where SHA-256 needs 32. They come last in the
    // file, so accepting either would displace "good".
    const std::string valid_other = bucket_record_line(json_key, std::string("sha256-AAAA"), 1, 4);
    const std::string nonsense = bucket_record_line(json_key, std::string("nonsense"), 1, 4);
    std::string wrong_hash = bucket_record_line(json_key, std::nullopt, 1, 0);
    // Index 0 is the newline, so this alters the first hex digit of the hash. The line is a
    // removal record; if it were accepted, the key would read as absent.
    wrong_hash[1] = wrong_hash[1] == '0' ? '1' : '0';
    const std::string record = R"({"key":"x","integrity":null,"time":1,"size":0,"metadata":null,"raw_metadata":null})";
    // Here and in not_a_record the hash fits, but the shape is wrong: one has a third field, the
    // other an array where an object belongs.
    const std::string two_tabs = "\n" + sha256_hex(record) + "\t" + record + "\textra";
    const std::string not_a_record = "\n" + sha256_hex("[1]") + "\t[1]";
    text += "\ngarbage" + wrong_hash + two_tabs + not_a_record + valid_other + nonsense;
    testing::write_file(bucket, text);
    EXPECT_EQ(*sidecar_cache_read(cache, json_key), "good");
}

TEST_F(SidecarCache, MissingOrAlteredContentFails) {
    ASSERT_TRUE(sidecar_cache_write(cache, json_key, "abc", clock));
    ASSERT_TRUE(sidecar_cache_write(cache, md_key, "def", clock));
    const Integrity json_integrity = compute_integrity("abc");
    const fs::path json_content = content_path(cache, "sha256", sha256_hex("abc"));

    // The altered text has the same length as "abc", so comparing sizes would not notice it; the
    // digest has to.
    testing::write_file(json_content, "abd");
    auto read = sidecar_cache_read(cache, json_key);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind(), AppErrorKind::FileSystem);
    EXPECT_EQ(read.error().message(),
              "Sidecar cache read failed: Integrity check failed.\n\tWanted: " + json_integrity.to_string() +
                  "\n\tActual: " + compute_integrity("abd").to_string());

    fs::remove(json_content);
    read = sidecar_cache_read(cache, json_key);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(),
              "Sidecar cache read failed: Failed to read contents for file at " + json_content.string());

    // Both entries of a content, keyed by store key: the damaged one stops the removal before the other.
    const fs::path md_bucket = bucket_path(cache, md_key);
    const auto before = testing::read_file(md_bucket);
    const auto removed =
        sidecar_cache_remove_entries(cache, "ea8f163db38682925e4491c5e58d4bb3506ef8c14eb78a86e908c5624a67200f", clock);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(testing::read_file(md_bucket), before);
    EXPECT_EQ(*sidecar_cache_read(cache, md_key), "def");
}

TEST_F(SidecarCache, RemoveEntriesRemovesBoth) {
    const std::string store_key = "ea8f163db38682925e4491c5e58d4bb3506ef8c14eb78a86e908c5624a67200f";
    ASSERT_TRUE(sidecar_cache_write(cache, json_key, "j", clock));
    ASSERT_TRUE(sidecar_cache_write(cache, md_key, "m", clock));
    ASSERT_TRUE(sidecar_cache_remove_entries(cache, store_key, clock));
    EXPECT_EQ(*sidecar_cache_read(cache, json_key), std::nullopt);
    EXPECT_EQ(*sidecar_cache_read(cache, md_key), std::nullopt);
    // Absent entries get no further removal record.
    ASSERT_TRUE(sidecar_cache_remove_entries(cache, store_key, clock));
    // The two records are the write and the first removal.
    EXPECT_EQ(count_records(bucket_path(cache, json_key)), 2u);
}

TEST(SidecarIntegrity, ParsesTheStrongestValidToken) {
    const auto sha256 = compute_integrity("x");
    const std::string sha512 = "sha512-" + base64_encode(digest_bytes(DigestAlgorithm::Sha512, "x"));
    EXPECT_EQ(parse_integrity(sha256.to_string())->digest, sha256.digest);
    // Tokens are separated by spaces, anything after a question mark is ignored, and the
    // unsupported md5 token is skipped. Of the two valid tokens SHA-512 wins as the stronger.
    EXPECT_EQ(parse_integrity(" " + sha256.to_string() + "?opt " + sha512 + " md5-xyz ")->algorithm,
              DigestAlgorithm::Sha512);
    // A supported algorithm name is not enough: the digest must be valid base64 and have the
    // algorithm's length.
    for (const char* bad : {"", "nonsense", "sha256-", "sha256-AAAA", "md5-AAAA", "sha256-!!!"}) {
        EXPECT_FALSE(parse_integrity(bad).has_value()) << bad;
    }
    EXPECT_EQ(base64_decode("aGk="), "hi");
    EXPECT_EQ(base64_decode("aA=="), "h");
    // Padding may stand only at the end, and the length must be a multiple of four.
    EXPECT_FALSE(base64_decode("a=A=").has_value());
    EXPECT_FALSE(base64_decode("abc").has_value());
}

}  // namespace
}  // namespace ondrel::sidecar
