/*
 * Pins how JSON becomes the request structs of the sidecar and simple-text commands, and the exact
 * wording when it is refused. A request may come as an object, matched by key, or as an array,
 * matched by position. The accepting cases read the struct and compare its fields; the refusing
 * ones go through a helper that returns the error text. No command runs here, so a value such as
 * an empty orgId still passes at this stage.
 */
#include <gtest/gtest.h>

#include "commands/file_bank/sidecar/requests.hpp"

namespace ondrel {
namespace {

using json::Json;

// Gives an empty string when the read succeeds, so a case that expects a message also fails if the
// text is accepted.
template <class R>
std::string error_of(const std::string& text) {
    try {
        json::read<R>(Json::parse(text));
    } catch (const json::ReadError& e) {
        return e.what();
    }
    return "";
}

// Leaves out grantToken, which then reads as nullopt.
const std::string kWrite = R"({"fileIds":[],"orgId":"o","supabaseUrl":"u","publishableKey":"p","authToken":"a"})";

TEST(WriteSidecarsRequest, ReadsAndIgnoresUnknownMembers) {
    const auto r = json::read<FileBankWriteSidecarsRequest>(Json::parse(kWrite));
    EXPECT_TRUE(r.file_ids.empty());
    EXPECT_EQ(r.grant_token, std::nullopt);
    EXPECT_EQ(r.org_id, "o");
    // A null grantToken reads the same as a missing one, and the two extra members are skipped
    // whatever their type.
    const auto full = json::read<FileBankWriteSidecarsRequest>(Json::parse(
        R"({"fileIds":["a","b"],"orgId":"","grantToken":null,"supabaseUrl":"u","publishableKey":"p","authToken":"a","conversationId":5,"chunkSize":{"x":1}})"));
    EXPECT_EQ(full.file_ids, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(full.org_id, "");
    EXPECT_EQ(full.grant_token, std::nullopt);
    // Positions follow fileIds, orgId, grantToken, supabaseUrl, publishableKey, authToken, so the
    // third element is the token.
    const auto positional = json::read<FileBankWriteSidecarsRequest>(Json::parse(R"([["x"],"o","g","u","p","a"])"));
    EXPECT_EQ(positional.grant_token, "g");
    EXPECT_EQ(positional.auth_token, "a");
}

TEST(WriteSidecarsRequest, Refusals) {
    using R = FileBankWriteSidecarsRequest;
    // Two cases hold two faults and pin which is reported. With orgId and authToken both absent,
    // orgId is named; with fileIds 2 and authToken 1 both of the wrong type, the message is about
    // the 1. Keys are case-sensitive: FileIds is skipped as unknown, so fileIds counts as missing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"fileIds":[],"orgId":"o","grantToken":5,"supabaseUrl":"u","publishableKey":"p","authToken":"a"})",
         "invalid type: integer `5`, expected a string"},
        {R"({"FileIds":[],"orgId":"o","supabaseUrl":"u","publishableKey":"p","authToken":"a"})",
         "missing field `fileIds`"},
        {R"({"fileIds":5,"orgId":"o","supabaseUrl":"u","publishableKey":"p","authToken":"a"})",
         "invalid type: integer `5`, expected a sequence"},
        {R"({"fileIds":["a",7],"orgId":"o","supabaseUrl":"u","publishableKey":"p","authToken":"a"})",
         "invalid type: integer `7`, expected a string"},
        {R"({"fileIds":[],"supabaseUrl":"u","publishableKey":"p"})", "missing field `orgId`"},
        {R"({"fileIds":2,"orgId":"o","supabaseUrl":"u","publishableKey":"p","authToken":1})",
         "invalid type: integer `1`, expected a string"},
        {"null", "invalid type: null, expected struct FileBankWriteSidecarsRequest"},
        {R"("text")", "invalid type: string \"text\", expected struct FileBankWriteSidecarsRequest"},
        {R"([[],"o"])", "invalid length 2, expected struct FileBankWriteSidecarsRequest with 6 elements"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(error_of<R>(text), message) << text;
}

TEST(LocalFileRequests, SameKeysDifferentNames) {
    const std::string ok =
        R"({"fileId":"f","localPath":"/x","grantToken":"g","supabaseUrl":"u","publishableKey":"p","authToken":"a","orgId":"o"})";
    const auto r = json::read<RehydrateFileRequest>(Json::parse(ok));
    EXPECT_EQ(r.local_path, "/x");
    EXPECT_EQ(r.grant_token, "g");
    EXPECT_EQ(json::read<IngestSimpleTextFileRequest>(Json::parse(ok)).file_id, "f");

    // localPath is absent too, but fileId is the one named.
    EXPECT_EQ(error_of<RehydrateFileRequest>(
                  R"({"grantToken":"g","supabaseUrl":"u","publishableKey":"p","authToken":"a","orgId":"o"})"),
              "missing field `fileId`");
    EXPECT_EQ(error_of<RehydrateFileRequest>(
                  R"({"fileId":"f","supabaseUrl":"u","publishableKey":"p","authToken":"a","orgId":"o"})"),
              "missing field `localPath`");
    // Too few elements and too many get different messages: 1 of 7 names the struct, 8 does not.
    EXPECT_EQ(error_of<RehydrateFileRequest>(R"(["f"])"),
              "invalid length 1, expected struct RehydrateFileRequest with 7 elements");
    EXPECT_EQ(error_of<RehydrateFileRequest>(R"(["f","l",null,"u","p","a","o","extra"])"),
              "invalid length 8, expected fewer elements in array");
    EXPECT_EQ(json::read<RehydrateFileRequest>(Json::parse(R"(["f","l",null,"u","p","a","o"])")).grant_token,
              std::nullopt);
    EXPECT_EQ(error_of<RehydrateFileRequest>(R"(["f","l"])"),
              "invalid length 2, expected struct RehydrateFileRequest with 7 elements");
    EXPECT_EQ(error_of<IngestSimpleTextFileRequest>("null"),
              "invalid type: null, expected struct IngestSimpleTextFileRequest");
    // The wrong type of the first element is reported before the short length.
    EXPECT_EQ(error_of<IngestSimpleTextFileRequest>(R"([5])"), "invalid type: integer `5`, expected a string");
}

}  // namespace
}  // namespace ondrel
