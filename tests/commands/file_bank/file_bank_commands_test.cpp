// The content lookup, the orchestrator call and the cancel command through the headless program,
// against the stand-in backend.

#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "platform/random/uuid.hpp"
#include "services/file_bank/content_key.hpp"
#include "services/file_bank/perceptual_hash.hpp"
#include "support/headless_session.hpp"
#include "support/picture_writer.hpp"
#include "support/recording_http_server.hpp"
#include "support/stand_in_test.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using nlohmann::json;
using testing::Json;

// Makes a 90 by 64 grey PNG, filled row by row, whose pixels depend only on seed: with seed 1 the
// pixel at x 20, y 0 is 400 % 251 = 149. The same seed gives the same picture, so a test can work
// out its hashes itself and expect the program to reach the same ones.
std::string picture(unsigned seed) {
    std::vector<std::uint8_t> grey;
    for (unsigned y = 0; y < 64; ++y) {
        for (unsigned x = 0; x < 90; ++x) grey.push_back(static_cast<std::uint8_t>((x * x * seed + 2 * y * y) % 251));
    }
    return testing::grey_png(90, 64, grey);
}

// Gives the tests a Docs folder to grant and helpers that build a lookup request and read its
// answer. Files meant to be found go into docs; what lies beside it under root is outside the
// grant.
class FileBankCommands : public testing::StandInTest {
protected:
    // Both variables are cleared so that a backend address in the environment of whoever runs the
    // tests cannot decide where the orchestrator call goes. A test that wants one passes it to its
    // session.
    void SetUp() override {
        StandInTest::SetUp();
        ::unsetenv("VITE_SUPABASE_URL");
        ::unsetenv("SUPABASE_URL");
        docs = root.path() / "Docs";
        std::filesystem::create_directories(docs);
    }

    // Returns the full path as text, because that same text goes into the request and comes back
    // as the key in the matches.
    std::string file(const std::string& name, const std::string& bytes) {
        testing::write_file(docs / name, bytes);
        return (docs / name).string();
    }

    // Starts from the backend's own access fields and adds the rest. The grant token is a Json so
    // that a test can pass null, and orgId is replaced only when org_id is given, which lets a
    // test send a malformed or empty one.
    Json lookup(const std::vector<std::string>& files, const Json& grant_token,
                const std::optional<std::string>& org_id = std::nullopt) const {
        Json r = backend().access();
        r["files"] = files;
        r["grantToken"] = grant_token;
        if (org_id) r["orgId"] = *org_id;
        r["cancelKey"] = "ignored";
        return {{"request", r}};
    }

    // The answer's matches as a plain object (its keys have no defined order).
    static json matches(const Json& answer) {
        EXPECT_TRUE(answer["ok"].get<bool>()) << answer.dump();
        EXPECT_EQ(answer["value"].size(), 1u);
        return json::parse(answer["value"]["matches"].dump());
    }

    testing::TempDir root;
    std::filesystem::path docs;
};

TEST_F(FileBankCommands, LookupMatchesByContentAndSharesMatchesWithBatchDuplicates) {
    // The fresh UUID makes the content unique, so its hash cannot match a record that came from
    // elsewhere.
    const std::string same = "same " + new_uuid_v4();
    const auto a = file("a.txt", same);
    const auto b = file("b.TXT", same);
    const std::string other = "other " + new_uuid_v4();
    const auto c = file("c.pdf", other);
    file(".hidden.txt", same);
    testing::write_file(root.path() / "outside.txt", same);
    // The key depends on the extension as well as the bytes. b.TXT must reach the same key as
    // a.txt, so the program has to lower the case of the extension before hashing.
    const auto key_of_same = compute_content_hash(std::string_view(same), "txt");
    const std::string id = backend().insert_file({{"blake3", key_of_same}});
    // sent() reports the requests since the last mark(), so the insert above is not counted among
    // those of the lookup.
    mark();

    testing::HeadlessSession s(root.path());
    const auto grant_token = s.grant_file_bank_folder(docs);
    // Only a, b and c are both inside the grant and usable; the hidden file, the one outside docs
    // and the missing one must drop out without failing the call. The second a tests a path listed
    // twice: it is hashed again but gives one entry in the answer.
    const std::vector<std::string> files = {a,
                                            b,
                                            c,
                                            (docs / ".hidden.txt").string(),
                                            (root.path() / "outside.txt").string(),
                                            (docs / "missing.txt").string(),
                                            a};
    EXPECT_EQ(matches(s.call("find_existing_files_by_content", lookup(files, grant_token))), json({{a, id}, {b, id}}));

    const auto reqs = sent();
    ASSERT_EQ(reqs.size(), 1u) << reqs.dump();  // no picture: no perceptual lookup
    EXPECT_EQ(reqs[0]["method"], "POST");
    EXPECT_EQ(reqs[0]["url"], "/rest/v1/rpc/find_blake3_duplicates_batch");
    EXPECT_EQ(testing::own_headers(reqs[0]), (testing::HeaderList{{"apikey", key()},
                                                                  {"Authorization", "Bearer " + token()},
                                                                  {"Content-Type", "application/json"}}));
    // a, b, c and a again, in the order their hashing finished; compact, keys sorted.
    const std::string body = reqs[0]["bodyText"];
    const auto parsed = json::parse(body);
    // nlohmann::json keeps its keys sorted and dump() adds no spaces, so getting the same text
    // back proves the form of the body.
    EXPECT_EQ(parsed.dump(), body);
    EXPECT_EQ(parsed["p_org_id"], org());
    std::multiset<std::string> sent_keys;
    for (const auto& k : parsed["p_blake3_hashes"]) sent_keys.insert(k.get<std::string>());
    // A multiset ignores the order but keeps repeats: the key of same is expected three times, for
    // a, b and the second a, and that of c once.
    EXPECT_EQ(sent_keys, (std::multiset<std::string>{key_of_same, key_of_same, key_of_same,
                                                     compute_content_hash(std::string_view(other), "pdf")}));
}

TEST_F(FileBankCommands, LookupWithoutFilesGrantOrValidOrgSendsNothingAndStillAnswers) {
    const auto a = file("a.txt", "x");
    testing::HeadlessSession s(root.path());
    const auto grant_token = s.grant_file_bank_folder(docs);
    const std::string empty = R"({"matches":{}})";
    // The five lookups have, in turn, no files, no grant, a file that is gone, a malformed
    // organisation and an empty one. Each must give an empty match list and not an error, and the
    // check on sent() shows that none of them reached the backend.
    EXPECT_EQ(s.call("find_existing_files_by_content", lookup({}, grant_token))["value"].dump(), empty);
    EXPECT_EQ(s.call("find_existing_files_by_content", lookup({a}, nullptr))["value"].dump(), empty);
    EXPECT_EQ(
        s.call("find_existing_files_by_content", lookup({(docs / "gone.txt").string()}, grant_token))["value"].dump(),
        empty);
    EXPECT_EQ(s.call("find_existing_files_by_content", lookup({a}, grant_token, "bad org"))["value"].dump(), empty);
    EXPECT_EQ(s.call("find_existing_files_by_content", lookup({a}, grant_token, ""))["value"].dump(), empty);
    EXPECT_EQ(sent(), json::array());

    const auto refused = s.call("find_existing_files_by_content", {{"request", nullptr}});
    EXPECT_EQ(refused["error"],
              "invalid args `request` for command `find_existing_files_by_content`: invalid type: "
              "null, expected struct FindExistingFilesByContentRequest");
    // An array gets past the type check and is refused for its length instead: it holds one
    // element where the record has six.
    const auto short_array = s.call("find_existing_files_by_content", {{"request", Json::array({Json::array()})}});
    EXPECT_EQ(short_array["error"],
              "invalid args `request` for command `find_existing_files_by_content`: invalid "
              "length 1, expected struct FindExistingFilesByContentRequest with 6 elements");
}

TEST_F(FileBankCommands, LookupPrefersTheContentMatchAndFallsBackToThePerceptualOne) {
    const std::string png = picture(1);
    const auto scan = file("scan.PNG", png);
    const auto phash = compute_perceptual_hash(std::string_view(png)).value();
    // This record carries only the perceptual hash, so the content lookup must come back empty
    // before the second one can supply the match.
    const std::string by_look = backend().insert_file({{"phash", phash}});
    mark();
    testing::HeadlessSession s(root.path());
    const auto grant_token = s.grant_file_bank_folder(docs);

    // Only the perceptual hash is known.
    EXPECT_EQ(matches(s.call("find_existing_files_by_content", lookup({scan}, grant_token))), json({{scan, by_look}}));
    // The content lookup is the first request and the perceptual one the second, so index 1 is the
    // one to inspect.
    auto reqs = sent("/rest/v1/rpc/");
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1]["url"], "/rest/v1/rpc/find_perceptual_duplicates_batch");
    EXPECT_EQ(reqs[1]["bodyText"], R"({"p_org_id":")" + org() + R"(","p_phashes":[")" + phash + R"("]})");

    // Its content is known too, under another record: the content match wins.
    const std::string by_content =
        backend().insert_file({{"blake3", compute_content_hash(std::string_view(png), "png")}});
    // Both records now fit the picture, so the answer shows which lookup takes precedence.
    EXPECT_EQ(matches(s.call("find_existing_files_by_content", lookup({scan}, grant_token))),
              json({{scan, by_content}}));

    // The content lookup fails: the perceptual match still answers.
    backend().add_fault(
        {{"pathPrefix", "/rest/v1/rpc/find_blake3_duplicates_batch"}, {"status", 503}, {"body", "down"}});
    EXPECT_EQ(matches(s.call("find_existing_files_by_content", lookup({scan}, grant_token))), json({{scan, by_look}}));
    // Both fail: no match, and still an answer.
    backend().add_fault(
        {{"pathPrefix", "/rest/v1/rpc/find_perceptual_duplicates_batch"}, {"status", 200}, {"body", "[5]"}});
    // The 503 set above must still be in force, or the content match would answer. The perceptual
    // reply has status 200 but a number where a match belongs, and such a reply counts as a
    // failure too.
    EXPECT_EQ(matches(s.call("find_existing_files_by_content", lookup({scan}, grant_token))), json::object());
}

TEST_F(FileBankCommands, OrchestratorPostsAnEmptyObjectToTheEnvironmentsBackend) {
    {
        // The block ends this session before the next one starts on root, as a data folder serves
        // one program at a time. The URL ends in two slashes, which must not show up in the
        // request path, and the first variable must win over the second.
        testing::HeadlessSession s(
            root.path(), {{"VITE_SUPABASE_URL", backend().url() + "//"}, {"SUPABASE_URL", "http://ignored.invalid"}});
        const auto answer = s.call("invoke_orchestrator", {{"publishableKey", key()}, {"authToken", token()}});
        EXPECT_TRUE(answer["ok"].get<bool>()) << answer.dump();
        EXPECT_EQ(answer["value"], nullptr);
        // A refusal (here of an empty token) is only logged.
        const auto refused = s.call("invoke_orchestrator", {{"publishableKey", key()}, {"authToken", ""}});
        EXPECT_TRUE(refused["ok"].get<bool>()) << refused.dump();
        EXPECT_EQ(refused["value"], nullptr);
    }
    const auto reqs = sent();
    ASSERT_EQ(reqs.size(), 2u) << reqs.dump();
    // The receiver drops a header value's trailing white space, so the empty token arrives as "Bearer".
    const std::vector<std::string> authorizations = {"Bearer " + token(), "Bearer"};
    // Both calls must differ in the Authorization header alone; the empty token is still sent and
    // not refused by the program itself.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(reqs[i]["method"], "POST");
        EXPECT_EQ(reqs[i]["url"], "/functions/v1/orchestrator");
        EXPECT_EQ(reqs[i]["bodyText"], "{}");
        EXPECT_EQ(testing::own_headers(reqs[i]), (testing::HeaderList{{"Content-Type", "application/json"},
                                                                      {"apikey", key()},
                                                                      {"Authorization", authorizations[i]}}));
    }

    // Not valid UTF-8: the second variable is used; a backend failure is still no error.
    mark();
    backend().add_fault({{"pathPrefix", "/functions/v1/orchestrator"}, {"status", 500}, {"body", "broken"}});
    {
        testing::HeadlessSession s(root.path(),
                                   {{"VITE_SUPABASE_URL", "http://\xff"}, {"SUPABASE_URL", backend().url()}});
        EXPECT_EQ(s.call("invoke_orchestrator", {{"publishableKey", key()}, {"authToken", token()}})["value"], nullptr);
    }
    EXPECT_EQ(sent("/functions/").size(), 1u);

    mark();
    testing::HeadlessSession none(root.path());
    // With neither variable set there is nowhere to send the call, and the command still answers
    // null.
    EXPECT_EQ(none.call("invoke_orchestrator", {{"publishableKey", "pk"}, {"authToken", "t"}})["value"], nullptr);
    // Beside the first, so in a data folder of its own: one program per folder.
    const testing::TempDir other;
    // An empty first variable counts as set: it is used, unlike the one that is not valid UTF-8,
    // and the working second address is ignored. No request can be built from an empty address, so
    // this is one case where the command answers with an error.
    testing::HeadlessSession empty(other.path(), {{"VITE_SUPABASE_URL", ""}, {"SUPABASE_URL", backend().url()}});
    EXPECT_EQ(empty.call("invoke_orchestrator", {{"publishableKey", "pk"}, {"authToken", "t"}})["error"],
              Json({{"Network", "builder error"}}));
    EXPECT_EQ(empty.call("invoke_orchestrator", {{"authToken", "t"}})["error"],
              "invalid args `publishableKey` for command `invoke_orchestrator`: command invoke_orchestrator missing "
              "required key publishableKey");
    // Covers the call without an address, the one with an empty address and the one with a missing
    // key: none may send anything.
    EXPECT_EQ(sent(), json::array());
}

// The raw header line, which only a server that keeps the bytes as sent can show.
TEST(Orchestrator, AnEmptyTokenIsSentAsBearerAndASpace) {
    testing::RecordingHttpServer server([](const testing::RecordedRequest&) {
        return testing::ScriptedResponse{204, "No Content", {}, ""};
    });
    testing::TempDir root;
    {
        testing::HeadlessSession s(root.path(), {{"VITE_SUPABASE_URL", server.url()}});
        EXPECT_EQ(s.call("invoke_orchestrator", {{"publishableKey", "pk"}, {"authToken", ""}})["value"], nullptr);
    }
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].header("Authorization"), "Bearer ");
}

// No upload is running here, so both keys are unknown. Cancelling is still no error; only a
// missing key is refused.
TEST_F(FileBankCommands, CancelAnswersNullForAnyKey) {
    testing::HeadlessSession s(root.path());
    EXPECT_EQ(s.call("cancel_file_bank_upload", {{"cancelKey", ""}})["value"], nullptr);
    EXPECT_EQ(s.call("cancel_file_bank_upload", {{"cancelKey", "never-registered"}})["value"], nullptr);
    EXPECT_EQ(s.call("cancel_file_bank_upload", Json::object())["error"],
              "invalid args `cancelKey` for command `cancel_file_bank_upload`: command cancel_file_bank_upload missing "
              "required key cancelKey");
}

}  // namespace
}  // namespace ondrel
