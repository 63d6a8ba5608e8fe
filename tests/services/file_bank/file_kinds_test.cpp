/*
 * Checks three lookups: the content type for an extension, whether an extension is simple text,
 * and the bucket an excluded file name is counted under.
 */
#include "services/file_bank/file_kinds.hpp"

#include <gtest/gtest.h>

namespace ondrel {
namespace {

TEST(FileKinds, ContentTypes) {
    // The match is exact and in lower case, so JPG gets the fallback type, as unlisted extensions
    // do.
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"pdf", "application/pdf"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"gif", "image/gif"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"txt", "text/plain"},
        {"md", "text/markdown"},
        {"csv", "text/csv"},
        {"tsv", "text/tab-separated-values"},
        {"JPG", "application/octet-stream"},
        {"", "application/octet-stream"},
        {"markdown", "application/octet-stream"},
        {"xls", "application/octet-stream"},
        {"doc", "application/octet-stream"},
    };
    for (const auto& [ext, type] : cases) EXPECT_EQ(content_type_for_extension(ext), type) << ext;
}

TEST(FileKinds, SimpleTextAndNameBuckets) {
    // Unlike the content type, this check ignores case.
    for (const char* yes : {"TXT", "Md", "cSv", "tsv"}) EXPECT_TRUE(is_simple_text_extension(yes)) << yes;
    for (const char* no : {"text", "tab", "json", ""}) EXPECT_FALSE(is_simple_text_extension(no)) << no;
    for (const char* agents : {"agents.md", "AGENTS.MD", "AGENTS.md"})
        EXPECT_EQ(excluded_name_bucket(agents), "AGENTS.md");
    // Names that do not equal AGENTS.md, compared without regard to case, fall into this one
    // bucket, even AGENTS.md.bak and the empty name.
    for (const char* other : {".DS_Store", "~$report.docx", "._IMG_0001.jpg", "AGENTS.md.bak", ""}) {
        EXPECT_EQ(excluded_name_bucket(other), "OS/lock and hidden") << other;
    }
}

}  // namespace
}  // namespace ondrel
