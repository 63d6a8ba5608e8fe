/*
 * Pins two functions for simple text files: the Markdown text made from a file's content and the
 * kind name derived from its extension. Both tests walk a table of plain inputs and print the
 * failing row.
 */
#include <gtest/gtest.h>

#include "commands/file_bank/simple_text/rendering.hpp"

namespace ondrel {
namespace {

TEST(SimpleTextRendering, FencesCsvAndTsvOnly) {
    const std::string t3 = "```";
    // The fence has at least three backticks and is one longer than the longest run in the text,
    // so a run of five gives six. A newline goes before the closing fence even when the text
    // already ends in one.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"a,b\n1,2\n", "csv", t3 + "csv\na,b\n1,2\n\n" + t3},
        {"x\ty", "TSV", t3 + "tsv\nx\ty\n" + t3},
        {"", "csv", t3 + "csv\n\n" + t3},
        {"a,``b", "csv", t3 + "csv\na,``b\n" + t3},
        {"a,```b", "csv", "````csv\na,```b\n````"},
        {"``x`````", "tsv", "``````tsv\n``x`````\n``````"},
        {"a\n`````", "csv", "``````csv\na\n`````\n``````"},
        {"a\r\nb\r\n", "Csv", t3 + "csv\na\r\nb\r\n\n" + t3},
        {"\xef\xbb\xbf"
         "a",
         "csv",
         t3 +
             "csv\n\xef\xbb\xbf"
             "a\n" +
             t3},
        {"# Title\n", "md", "# Title\n"},
        {"a,b", "txt", "a,b"},
        {"a,b", "", "a,b"},
    };
    for (const auto& [text, ext, expected] : cases) EXPECT_EQ(simple_text_markdown(text, ext), expected) << ext << text;
}

TEST(SimpleTextRendering, Classification) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"md", "markdown_file"}, {"MD", "markdown_file"}, {"Md", "markdown_file"},   {"CSV", "csv_file"},
        {"tsv", "tsv_file"},     {"TXT", "text_file"},    {"markdown", "text_file"}, {"json", "text_file"},
        {"", "text_file"},       {"log", "text_file"},
    };
    for (const auto& [ext, kind] : cases) EXPECT_EQ(simple_text_classification(ext), kind) << ext;
}

}  // namespace
}  // namespace ondrel
