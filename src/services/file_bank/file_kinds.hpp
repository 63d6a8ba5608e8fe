#pragma once
// Fixed lookups of a file's kind by its extension or name.

#include <string_view>

namespace ondrel {

inline constexpr std::string_view kOctetStream = "application/octet-stream";
inline constexpr std::string_view kAgentsBucket = "AGENTS.md";
inline constexpr std::string_view kHiddenBucket = "OS/lock and hidden";

// Exact, case-sensitive: callers pass the extension lower-cased.
std::string_view content_type_for_extension(std::string_view extension);

// txt, md, csv, tsv in any ASCII case.
bool is_simple_text_extension(std::string_view extension);

// The label under which the scan counts a file it leaves out by its name.
std::string_view excluded_name_bucket(std::string_view file_name);

bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace ondrel
