/*
 * Checks how a user's picks become file bank grants. collect_picked_paths is tried directly; the
 * commands run in one headless session whose file dialogs are answered from a queue, so each
 * answer is queued just before the call that uses it. The long test is one story in which later
 * steps rely on earlier ones: a conversation keeps its token until it is revoked, either by name
 * or because it is missing from the list of known conversations.
 */
#include <gtest/gtest.h>

#include <regex>

#include "commands/file_bank/grant_file_bank_paths.hpp"
#include "support/headless_session.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using testing::Json;

// The extensions are sent even when empty, because a request without that field is refused, as the
// last test shows.
Json grant_request(const std::string& conversation, const std::string& kind, std::vector<std::string> ext = {}) {
    return {{"request", {{"conversationId", conversation}, {"selectionKind", kind}, {"extensions", ext}}}};
}

// A version 4 UUID has 4 as the first digit of its third group and 8, 9, a or b as that of its
// fourth. Upper-case digits do not match.
bool is_v4_token(const std::string& t) {
    static const std::regex re("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    return std::regex_match(t, re);
}

TEST(CollectPickedPaths, DropsUrlsAndKeepsOrder) {
    EXPECT_TRUE(collect_picked_paths(std::nullopt).empty());
    const auto picks = collect_picked_paths(
        std::vector<std::string>{"/a/x.pdf", "file:///a/y.pdf", "sftp://host/z", "/b/w://odd", "/c"});
    ASSERT_EQ(picks.size(), 3u);
    EXPECT_EQ(picks[0], "/a/x.pdf");
    EXPECT_EQ(picks[1], "/b/w://odd");
    EXPECT_EQ(picks[2], "/c");
}

TEST(GrantCommands, GrantRevokeAndReuseTokensThroughTheHeadlessShell) {
    testing::TempDir root;
    const auto docs = root.path() / "Docs";
    std::filesystem::create_directories(docs);
    testing::write_file(docs / "a.pdf", "%PDF-1.4");
    testing::HeadlessSession s(root.path());

    // Folder picker, then the same folder written another way: one token, listed again.
    s.queue_dialog({docs.string()});
    auto a = s.call("grant_file_bank_paths", grant_request("conv-1", "folder"));
    ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
    // The token is random, so the expected value borrows it from the answer; comparing the dumped
    // texts still pins the order of the keys and rules out extra ones.
    EXPECT_EQ(a["value"].dump(), Json({{"paths", {docs.string()}}, {"grantToken", a["value"]["grantToken"]}}).dump());
    const std::string token = a["value"]["grantToken"];
    EXPECT_TRUE(is_v4_token(token)) << token;

    // Four picks, two kept: the missing file and "/" are skipped without failing the call. The
    // kept folder comes back as it was written, slash included.
    s.queue_dialog({docs.string() + "/", (docs / "a.pdf").string(), (root.path() / "missing.pdf").string(), "/"});
    auto b = s.call("grant_file_bank_paths", grant_request("conv-1", "files", {"pdf"}));
    ASSERT_TRUE(b["ok"].get<bool>()) << b.dump();
    EXPECT_EQ(b["value"]["grantToken"], token);
    EXPECT_EQ(b["value"]["paths"], Json::array({docs.string() + "/", (docs / "a.pdf").string()}));

    // Cancel: empty answer, the registry untouched.
    s.queue_dialog_cancel();
    auto c = s.call("grant_file_bank_paths", grant_request("conv-1", "Folder"));
    EXPECT_EQ(c["value"].dump(), R"({"paths":[],"grantToken":""})");

    // Every pick skipped: still the conversation's (new) token.
    s.queue_dialog({"/"});
    auto d = s.call("grant_file_bank_paths", grant_request("conv-2", "folder"));
    ASSERT_TRUE(d["ok"].get<bool>()) << d.dump();
    EXPECT_EQ(d["value"]["paths"], Json::array());
    const std::string token2 = d["value"]["grantToken"];
    EXPECT_TRUE(is_v4_token(token2));
    EXPECT_NE(token2, token);

    // Revoking a conversation that has no grants answers null just like a real revocation.
    EXPECT_EQ(s.call("revoke_file_bank_grants", {{"conversationId", "nobody"}})["value"], nullptr);
    EXPECT_EQ(s.call("revoke_file_bank_grants", {{"conversationId", "conv-1"}})["value"], nullptr);
    s.queue_dialog({docs.string()});
    auto e = s.call("grant_file_bank_paths", grant_request("conv-1", "folder"));
    EXPECT_NE(e["value"]["grantToken"], token);

    // With an empty list no conversation is known, so conv-2 counts as orphaned and loses its
    // grant; the different token below proves it.
    EXPECT_EQ(s.call("revoke_orphaned_file_bank_grants", {{"knownConversationIds", Json::array()}})["value"], nullptr);
    s.queue_dialog({docs.string()});
    auto f = s.call("grant_file_bank_paths", grant_request("conv-2", "folder"));
    EXPECT_NE(f["value"]["grantToken"], token2);
    EXPECT_EQ(s.finish(), 0);
}

TEST(GrantCommands, ArgumentErrorsNameTheKey) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    // A field missing inside the request and a missing argument give different texts, but both
    // name the argument's key first.
    auto a = s.call("grant_file_bank_paths", {{"request", {{"conversationId", "c"}, {"selectionKind", "folder"}}}});
    EXPECT_EQ(a["error"], "invalid args `request` for command `grant_file_bank_paths`: missing field `extensions`");
    auto b = s.call("revoke_orphaned_file_bank_grants", Json::object());
    EXPECT_EQ(b["error"],
              "invalid args `knownConversationIds` for command `revoke_orphaned_file_bank_grants`: command "
              "revoke_orphaned_file_bank_grants missing required key knownConversationIds");
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace ondrel
