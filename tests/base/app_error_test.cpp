/*
 * Pins what an AppError shows to the outside: its variant name, its display text, its JSON and its
 * debug form. The tests build errors directly from a kind, through the named factories and from an
 * errno value, then compare complete strings, so a change to one character of a prefix or name
 * fails. Each test stands alone and shares no state.
 */
#include "base/app_error.hpp"

#include <gtest/gtest.h>

namespace ondrel {
namespace {

TEST(AppError, EveryVariantHasItsNameAndPrefix) {
    const std::vector<std::tuple<AppErrorKind, std::string, std::string>> cases = {
        {AppErrorKind::Io, "Io", "IO error: "},
        {AppErrorKind::FileSystem, "FileSystem", "File system error: "},
        {AppErrorKind::PathValidation, "PathValidation", "Path validation error: "},
        {AppErrorKind::PathOutsideGrant, "PathOutsideGrant", "Path outside granted access: "},
        {AppErrorKind::PlanValidation, "PlanValidation", "Plan validation error: "},
        {AppErrorKind::Serialization, "Serialization", "Serialization error: "},
        {AppErrorKind::Upload, "Upload", "Upload error: "},
        {AppErrorKind::Network, "Network", "Network request error: "},
        {AppErrorKind::StorageNotFound, "StorageNotFound", "Storage object not found: "},
        {AppErrorKind::Database, "Database", "Database error: "},
    };
    for (const auto& [kind, name, prefix] : cases) {
        const AppError e(kind, "m");
        EXPECT_EQ(e.variant_name(), name);
        EXPECT_EQ(e.display(), prefix + "m");
        // The JSON is an object with one key, the variant name, holding the bare message without
        // the display prefix: Io with "m" gives {"Io":"m"}, while display() gives "IO error: m".
        EXPECT_EQ(e.to_json().dump(), "{\"" + name + "\":\"m\"}");
    }
}

TEST(AppError, EmptyMessageGivesTheBarePrefix) {
    const auto e = AppError::io("");
    EXPECT_EQ(e.display(), "IO error: ");
    EXPECT_EQ(e.to_json().dump(), R"({"Io":""})");
}

TEST(AppError, QuotesAndLineBreaksAreEscapedOnlyInJsonAndDebug) {
    const auto e = AppError::storage_not_found("a \"b\"\nc\\");
    EXPECT_EQ(e.display(), "Storage object not found: a \"b\"\nc\\");
    EXPECT_EQ(e.to_json().dump(), R"({"StorageNotFound":"a \"b\"\nc\\"})");
    EXPECT_EQ(e.debug(), R"(StorageNotFound("a \"b\"\nc\\"))");
    EXPECT_EQ(e.to_json().size(), 1u);
}

TEST(AppError, OperatingSystemErrorsCarryTheirCode) {
    const auto e = AppError::from_errno(ENOENT);
    EXPECT_EQ(e.kind(), AppErrorKind::Io);
    // ENOENT is 2 on Linux, and both the system's description and the number appear in the
    // message.
    EXPECT_EQ(e.message(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace ondrel
