#pragma once
// Collision-free names (Invoice.pdf taken gives Invoice-1.pdf) and shelved names ("zz_" prefix).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/app_error.hpp"
#include "services/fs/operation_types.hpp"

namespace ondrel {

inline constexpr std::uint32_t kMaxSuffixAttempts = 10000;
inline constexpr std::string_view kShelvedPrefix = "zz_";

// Paths a caller has already claimed; membership by path equality.
class ReservedPaths {
public:
    void insert(const std::filesystem::path& p);
    bool contains(const std::filesystem::path& p) const;
    bool empty() const { return keys_.empty(); }

private:
    std::unordered_set<std::string> keys_;
};

struct SuffixNameParts {
    std::filesystem::path parent;  // empty when there is none
    std::string stem;
    std::string extension;  // empty or starting with "."
};

// One character written as Rust's debug form does: '/' '\\' '\0' '\t' '\u{1}'.
std::string escaped_char(char32_t c);
// A text in double quotes with the same escapes ("\"" for a quote).
std::string escaped_text(std::string_view utf8);
std::string utf8_of(char32_t c);

// The entry check of commands that take a delimiter (PlanValidation errors).
Result<char32_t> validate_delimiter(std::string_view text);
// The same character rule inside the searches (FileSystem errors).
Status check_delimiter_char(char32_t c);
Status validate_destination_filename(std::string_view name);
Result<SuffixNameParts> split_name_for_suffix(const std::filesystem::path& p);
std::filesystem::path format_suffixed_name(const std::filesystem::path& parent, std::string_view stem,
                                           char32_t delimiter, std::uint32_t number, std::string_view extension);
AppError suffix_search_exhausted(const std::filesystem::path& desired);

// Free: no entry on disk (a dangling link is an entry) and not reserved.
bool is_candidate_name_free(const FsEntry& p, const ReservedPaths& reserved, const FsEnv& env);
// The desired path when free, else the first free suffixed form (1..10000).
Result<std::filesystem::path> find_free_suffixed_name(const std::filesystem::path& desired,
                                                      const ReservedPaths& reserved, char32_t delimiter,
                                                      const FsEnv& env);
// The same search for an entry: the candidates are names in the entry's own folder.
Result<FsEntry> find_free_suffixed_entry(const FsEntry& desired, const ReservedPaths& reserved, char32_t delimiter,
                                         const FsEnv& env);
// The same search with the real file system, for planners without an environment.
Result<std::filesystem::path> next_free_suffixed_name(const std::filesystem::path& desired, char32_t delimiter,
                                                      const ReservedPaths& reserved);

bool is_shelved_name(std::string_view name);
std::string shelved_name(std::string_view name);

}  // namespace ondrel
