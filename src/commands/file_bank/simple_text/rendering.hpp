#pragma once
// The classification and Markdown form of a plain-text file that is ingested without upload.

#include <string>
#include <string_view>

namespace ondrel {

// "markdown_file", "csv_file", "tsv_file", or "text_file" for every other extension.
std::string simple_text_classification(std::string_view extension);

// CSV and TSV text inside a fenced code block longer than any backtick run of the text; every other
// text unchanged.
std::string simple_text_markdown(std::string_view text, std::string_view extension);

}  // namespace ondrel
