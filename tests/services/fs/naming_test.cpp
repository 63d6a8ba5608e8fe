/*
 * Covers the rules for file names: which delimiters and destination names are accepted, how a name
 * is split around its extension, and how a numbered variant is found when the wanted name is
 * taken. The search builds on the other rules: it refuses a bad delimiter, puts the number between
 * stem and extension, and counts up until a name is neither on disk nor reserved. Presence comes
 * from a real folder or, for the limit on attempts, from a scripted file system.
 */
#include <gtest/gtest.h>

#include "services/fs/naming.hpp"
#include "support/fake_clock.hpp"
#include "support/scripted_fs_system.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

std::string message_of(const Status& s) { return s ? "ok" : s.error().message(); }

TEST(ValidateDelimiter, Table) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Length is counted in characters, not bytes: the two bytes of U+00E9 are one accepted
    // delimiter, and those of U+0085 are one control character. std::string(1, '\0') is needed
    // because a "\0" literal would be read as a C string and give an empty text.
    const std::vector<Case> cases = {
        {"", "Delimiter must be a single character; got empty string"},
        {"--", "Delimiter must be a single character; got \"--\""},
        {"a\"b", "Delimiter must be a single character; got \"a\\\"b\""},
        {"/", "Invalid delimiter '/': path separators and NUL are not allowed"},
        {"\\", "Invalid delimiter '\\\\': path separators and NUL are not allowed"},
        {std::string(1, '\0'), "Invalid delimiter '\\0': path separators and NUL are not allowed"},
        {"\t", "Invalid delimiter '\\t': control characters are not allowed"},
        {"\x01", "Invalid delimiter '\\u{1}': control characters are not allowed"},
        {"\x7f", "Invalid delimiter '\\u{7f}': control characters are not allowed"},
        {"\xc2\x85", "Invalid delimiter '\\u{85}': control characters are not allowed"},
        {"-", "ok"},
        {"_", "ok"},
        {" ", "ok"},
        {".", "ok"},
        {"\xc3\xa9", "ok"},
    };
    for (const auto& c : cases) {
        auto r = validate_delimiter(c.text);
        if (c.expected == "ok") {
            EXPECT_TRUE(r) << c.text;
        } else {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error(), AppError::plan_validation(c.expected));
        }
    }
    EXPECT_EQ(*validate_delimiter("\xc3\xa9"), U'\u00e9');
    // The same refusal has another kind here: validate_delimiter reports a plan validation error,
    // the check on a single character a file system error.
    EXPECT_EQ(check_delimiter_char(U'/').error().kind(), AppErrorKind::FileSystem);
}

TEST(ValidateDestinationFilename, Table) {
    // The first refused character from the left is named. A byte that is not valid UTF-8 is passed
    // over, so "\xff?" is refused for its question mark. Windows device names and a trailing dot
    // or space are accepted.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Destination filename is empty or reserved"},
        {".", "Destination filename is empty or reserved"},
        {"..", "Destination filename is empty or reserved"},
        {"a:b.pdf", "Invalid character in destination filename: ':'"},
        {"Q1|Q2.pdf", "Invalid character in destination filename: '|'"},
        {"x\xc2\x85y", "Invalid character in destination filename: '\\u{85}'"},
        {"a\"b", "Invalid character in destination filename: '\"'"},
        {"a'b<", "Invalid character in destination filename: '<'"},
        {"CON", "ok"},
        {"end. ", "ok"},
        {"r\xc3\xa9sum\xc3\xa9.pdf", "ok"},
        // The first refused character is named, whether it comes before or after one beyond ASCII.
        {"tab\there", "Invalid character in destination filename: '\\t'"},
        {"del\x7f", "Invalid character in destination filename: '\\u{7f}'"},
        {"back\\slash", "Invalid character in destination filename: '\\\\'"},
        {"a|\xc2\x85", "Invalid character in destination filename: '|'"},
        {"\xc2\x85|", "Invalid character in destination filename: '\\u{85}'"},
        {"\xc3\xa9:x", "Invalid character in destination filename: ':'"},
        {"\xff?", "Invalid character in destination filename: '?'"},
        {"\xe2\x82\xac*", "Invalid character in destination filename: '*'"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(message_of(validate_destination_filename(name)), expected) << name;
}

TEST(SplitNameForSuffix, Table) {
    // The last dot splits the name unless it is the leading one, so .env has no extension while
    // .config.json has .json. A final dot is an extension by itself, so stem and extension put
    // together give the name back.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"Invoice 2024.pdf", "Invoice 2024", ".pdf"},
        {"archive.tar.gz", "archive.tar", ".gz"},
        {".env", ".env", ""},
        {".config.json", ".config", ".json"},
        {"README", "README", ""},
        {"notes.", "notes", "."},
    };
    for (const auto& [name, stem, ext] : cases) {
        auto parts = split_name_for_suffix(std::filesystem::path("/d") / name);
        ASSERT_TRUE(parts) << name;
        EXPECT_EQ(parts->stem, stem);
        EXPECT_EQ(parts->extension, ext);
        EXPECT_EQ(parts->parent, "/d");
    }
    // The invalid byte appears in the error as U+FFFD, whose UTF-8 form is the three bytes in the
    // expected text.
    EXPECT_EQ(split_name_for_suffix("/d/\xff.pdf").error(),
              AppError::file_system("Cannot derive suffixed name for non-UTF8 path: /d/\xef\xbf\xbd.pdf"));
    EXPECT_EQ(format_suffixed_name("", "Invoice", U'-', 1, ".pdf"), "Invoice-1.pdf");
    // The literal is split because a hex escape takes in all hex digits that follow: unsplit, the
    // 12 would become part of \xa9.
    EXPECT_EQ(format_suffixed_name("/d", "Invoice", U'\u00e9', 12, ".pdf"),
              "/d/Invoice\xc3\xa9"
              "12.pdf");
}

TEST(FindFreeSuffixedName, RealFolder) {
    testing::TempDir tmp;
    testing::FakeClock clock;
    const FsEnv env(clock);
    const auto d = tmp.path();
    const auto desired = d / "Invoice.pdf";
    EXPECT_EQ(*find_free_suffixed_name(desired, {}, U'-', env), desired);
    testing::write_file(desired, "x");
    EXPECT_EQ(*find_free_suffixed_name(desired, {}, U'-', env), d / "Invoice-1.pdf");
    testing::write_file(d / "Invoice-1.pdf", "x");
    testing::write_file(d / "Invoice-3.pdf", "x");
    // The lowest free number wins: 1 and 3 are taken, so the gap at 2 is used. Another delimiter
    // starts a series of its own at 1.
    EXPECT_EQ(*find_free_suffixed_name(desired, {}, U'-', env), d / "Invoice-2.pdf");
    EXPECT_EQ(*find_free_suffixed_name(desired, {}, U'_', env), d / "Invoice_1.pdf");
    EXPECT_EQ(*find_free_suffixed_name(desired, {}, U' ', env), d / "Invoice 1.pdf");
    // A dangling link is an entry: taken.
    std::filesystem::create_symlink(d / "nowhere", d / "Invoice-2.pdf");
    EXPECT_EQ(*find_free_suffixed_name(desired, {}, U'-', env), d / "Invoice-4.pdf");

    for (const char* name : {".env", "archive.tar.gz", "notes."}) testing::write_file(d / name, "x");
    EXPECT_EQ(*find_free_suffixed_name(d / ".env", {}, U'-', env), d / ".env-1");
    EXPECT_EQ(*find_free_suffixed_name(d / "archive.tar.gz", {}, U'-', env), d / "archive.tar-1.gz");
    EXPECT_EQ(*find_free_suffixed_name(d / "notes.", {}, U'-', env), d / "notes-1.");

    ReservedPaths reserved;
    reserved.insert(d / "Fresh.pdf");
    // Neither name is on disk; being reserved makes both taken. The doubled slash does not hide
    // this one, so the result is Fresh-2.
    reserved.insert(d.string() + "//Fresh-1.pdf");
    EXPECT_EQ(*next_free_suffixed_name(d / "Fresh.pdf", U'-', reserved), d / "Fresh-2.pdf");
    EXPECT_EQ(find_free_suffixed_name(desired, {}, U'/', env).error(),
              AppError::file_system("Invalid delimiter '/': path separators and NUL are not allowed"));
    EXPECT_TRUE(clock.pauses().empty());
}

TEST(FindFreeSuffixedName, BareNameAndExhaustion) {
    testing::FakeClock clock;
    testing::ScriptedFsSystem sys;
    int queries = 0;
    sys.on_presence = [&](const std::filesystem::path&) {
        ++queries;
        return PresenceAnswer{Presence::Yes, {}};
    };
    auto r = find_free_suffixed_name("Invoice.pdf", {}, U'-', FsEnv(clock, sys));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              AppError::file_system("Failed to find available suffixed name for Invoice.pdf after 10000 attempts"));
    // One query for the wanted name and 10000 for the numbered ones.
    EXPECT_EQ(queries, 10001);
    // The first query finds the name taken and the second finds it free, so Invoice-1.pdf is
    // returned, without a folder since the input had none.
    int left = 1;
    sys.on_presence = [&](const std::filesystem::path&) {
        return PresenceAnswer{left-- > 0 ? Presence::Yes : Presence::No, {}};
    };
    EXPECT_EQ(*find_free_suffixed_name("Invoice.pdf", {}, U'-', FsEnv(clock, sys)), "Invoice-1.pdf");
}

TEST(ShelvedName, Table) {
    // Names that already start with zz_ or z_, in exact case, stay as they are; zz and z lack the
    // underscore and get the prefix. Applying the function twice therefore changes nothing more.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.pdf", "zz_a.pdf"}, {"zz_a.pdf", "zz_a.pdf"}, {"z_a.pdf", "z_a.pdf"}, {"ZZ_a.pdf", "zz_ZZ_a.pdf"},
        {"z_", "z_"},          {"zz", "zz_zz"},          {"z", "zz_z"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(shelved_name(in), out) << in;
}

}  // namespace
}  // namespace ondrel
