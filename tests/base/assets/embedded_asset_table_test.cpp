// The asset table generated from the page's build output, and how requests find their assets.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>

#include "base/assets/asset_lookup.hpp"
#include "base/assets/embedded_asset_table.hpp"
#include "base/assets/mime_types.hpp"

namespace ondrel {
namespace {

std::string hash_source(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    // A SHA-256 digest of 32 bytes becomes 44 base64 characters, and EVP_EncodeBlock adds a
    // terminating NUL, so 45 of the 64 bytes are used. The string built from the buffer relies on
    // that NUL to find its end.
    unsigned char b64[64];
    EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64)) + "'";
}

TEST(EmbeddedAssetTable, HoldsTheEntryPageAndSortedKeys) {
    const auto table = embedded_asset_table();
    ASSERT_FALSE(table.assets.empty());
    // The emptiness check comes first because an empty range counts as sorted and would pass here.
    EXPECT_TRUE(std::is_sorted(table.assets.begin(), table.assets.end(),
                               [](const EmbeddedAsset& a, const EmbeddedAsset& b) { return a.path < b.path; }));
    const auto index = read_asset(table, "/index.html");
    ASSERT_TRUE(index.has_value());
    EXPECT_NE(index->find("<div id=\"root\"></div>"), std::string::npos);
    // The entry page has no inline script, and its entry in the per-page map says so.
    ASSERT_TRUE(table.page_hashes.contains("/index.html"));
    // Asserting that the key exists first matters, since at() throws for an absent one.
    EXPECT_TRUE(table.page_hashes.at("/index.html").empty());
}

TEST(EmbeddedAssetTable, HashesEveryScriptByItsUncompressedBytes) {
    const auto table = embedded_asset_table();
    std::vector<std::string> expected;
    for (const auto& asset : table.assets) {
        const auto bytes = read_asset(table, asset.path);
        ASSERT_TRUE(bytes.has_value()) << asset.path;
        // Compression may add a few bytes to a tiny or incompressible asset, so the packed size
        // may exceed the original by up to 15 bytes.
        EXPECT_LT(asset.brotli.size(), bytes->size() + 16) << asset.path;
        if (asset.path.ends_with(".js")) expected.push_back(hash_source(*bytes));
    }
    ASSERT_FALSE(expected.empty());
    // Vector equality compares order too, so the hashes must stand in the same order as the
    // scripts in the table.
    EXPECT_EQ(table.global_script_hashes, expected);
    // The quoted source is 8 characters of opening quote and "sha256-", 44 of base64 and a closing
    // quote, which makes 53.
    for (const auto& h : table.global_script_hashes) EXPECT_EQ(h.size(), 53u) << h;
    // The entry page adds no hashes of its own, so it gets just the global ones; a path without a
    // page gets the same list.
    EXPECT_EQ(script_hashes_for(table, "/index.html"), expected);
    EXPECT_EQ(script_hashes_for(table, "/not-a-page"), expected);
}

TEST(AssetLookup, RequestPathsFallBackToTheEntryPage) {
    const auto table = embedded_asset_table();
    // The script's path is taken from the table, so the test does not depend on the file name the
    // build gave it.
    const std::string script = std::string(std::find_if(table.assets.begin(), table.assets.end(), [](const auto& a) {
                                               return a.path.ends_with(".js");
                                           })->path);
    const struct {
        std::string request;
        std::string key;
    } cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/index.html", "/index.html"},
        {"/index", "/index.html"},
        {"/settings", "/index.html"},
        {"/settings/", "/index.html"},
        {"/organize-files/deeper", "/index.html"},
        {script, script},
        {"/%69ndex.html", "/index.html"},
        {"/../../etc/passwd", "/index.html"},
    };
    // Unknown paths resolve to the entry page, while an asset's own path resolves to itself. "%69"
    // decodes to "i", so "/%69ndex.html" matches "/index.html" directly, and the path with ".."
    // matches no key and ends at the entry page.
    for (const auto& c : cases) EXPECT_EQ(resolve_asset_key(table, c.request), c.key) << c.request;
}

TEST(AssetLookup, AnEmptyTableAnswersNothing) {
    const EmbeddedAssetTable empty;
    // The fallback must itself be in the table: without an entry page the answer is nullopt, not a
    // key that cannot be read.
    EXPECT_EQ(resolve_asset_key(empty, "/"), std::nullopt);
    EXPECT_EQ(read_asset(empty, "/index.html"), std::nullopt);
}

TEST(AssetLookup, PercentDecoding) {
    EXPECT_EQ(percent_decode("/a%20b%2Fc"), "/a b/c");
    // "%zz" has no hex digits and "%4" is cut short, so both stay as written instead of failing
    // the whole path.
    EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
    EXPECT_EQ(percent_decode("%41%"), "A%");
}

TEST(MimeTypes, ByNameThenByContent) {
    const struct {
        std::string key, bytes, type;
    } cases[] = {
        {"/assets/a.js", "", "text/javascript"},
        {"/assets/A.CSS", "", "text/css"},
        {"/index.html", "", "text/html"},
        {"/logo.svg", "", "image/svg+xml"},
        {"/files/font.woff2", "", "font/woff2"},
        {"/noext", "  <!DOCTYPE html><html>", "text/html"},
        {"/noext", std::string("\x89PNG\r\n\x1a\n", 8), "image/png"},
        {"/dir.v2/noext", "%PDF-1.7", "application/pdf"},
        {"/noext", "\x01\x02", "application/octet-stream"},
    };
    // A known extension decides in either letter case, even with empty bytes. Otherwise the
    // content is examined, with unknown bytes giving application/octet-stream. The dot in
    // "/dir.v2/noext" belongs to a directory and must not be taken for an extension.
    for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.key, c.bytes), c.type) << c.key;
}

}  // namespace
}  // namespace ondrel
