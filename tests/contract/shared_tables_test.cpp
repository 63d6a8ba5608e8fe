// The tables the native side and the page share (contract/), against the native side's own lists.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dispatcher.hpp"
#include "base/app_error.hpp"
#include "services/sentry/scrub_event.hpp"

namespace ondrel {
namespace {

nlohmann::json table(const std::string& name) {
    std::ifstream in(std::filesystem::path(ONDREL_SOURCE_DIR) / "contract" / name);
    EXPECT_TRUE(in) << name;
    return nlohmann::json::parse(in);
}

TEST(SharedTables, ErrorKindsAreTheTablesInItsOrderWithTheirDisplayPrefixes) {
    const auto kinds = table("error_kinds.json");
    // Database is the last kind: a kind added after it must be added to the table too.
    ASSERT_EQ(kinds.size(), static_cast<std::size_t>(AppErrorKind::Database) + 1);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const auto kind = static_cast<AppErrorKind>(i);
        EXPECT_EQ(variant_name(kind), kinds[i]["name"].get<std::string>());
        EXPECT_EQ(display_prefix(kind), kinds[i]["prefix"].get<std::string>());
    }
}

TEST(SharedTables, TheCommandTableServesTheTablesCommandsInItsOrder) {
    std::vector<std::string> served, listed;
    for (const auto& spec : command_table()) served.emplace_back(spec.name);
    const auto commands = table("commands.json");
    for (const auto& entry : commands) listed.push_back(entry["name"].get<std::string>());
    EXPECT_EQ(served, listed);
}

TEST(SharedTables, SensitiveKeysAreTheTablesWords) {
    std::vector<std::string> ours, listed;
    for (const auto word : sentry::sensitive_words()) ours.emplace_back(word);
    const auto keys = table("sensitive_keys.json");
    for (const auto& word : keys["words"]) listed.push_back(word.get<std::string>());
    EXPECT_EQ(ours, listed);
    for (const auto& word : listed) EXPECT_TRUE(sentry::is_sensitive_key(word)) << word;
}

}  // namespace
}  // namespace ondrel
