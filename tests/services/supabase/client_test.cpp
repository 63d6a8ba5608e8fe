#include "services/supabase/client.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/random/uuid.hpp"
#include "support/stand_in_test.hpp"

namespace ondrel {
namespace {

using Headers = testing::HeaderList;
using nlohmann::json;
using testing::own_headers;

// 64 hex digits no other test uses.
std::string fresh_hash() {
    std::string id = new_uuid_v4();
    std::erase(id, '-');
    // A UUID keeps 32 hex digits once its four hyphens are gone, so writing it twice gives 64, the
    // length of a BLAKE3 hash in hex.
    return id + id;
}

TEST(SupabaseUrls, TrailingSlashesAreRemovedAndNothingElseChanges) {
    // The same URL must come out for no, one and two trailing slashes, so the trimming has to
    // repeat until none is left.
    for (const std::string base : {"https://x.example", "https://x.example/", "https://x.example//"}) {
        const auto client = create_supabase_client(base);
        EXPECT_EQ(rest_url(client, "rpc/f"), "https://x.example/rest/v1/rpc/f");
        EXPECT_EQ(storage_object_url(client, "o/f.pdf"), "https://x.example/storage/v1/object/files/o/f.pdf");
    }
    // Port and path of the base survive, and only the end of the base is trimmed. The slash that
    // starts "/files" stays, which gives "v1//files", so callers pass paths without a leading
    // slash.
    EXPECT_EQ(rest_url(create_supabase_client("http://h:1/base/"), "/files"), "http://h:1/base/rest/v1//files");
}

// Identifiers are placed in query strings and paths as they are, without escaping, so the check on
// their characters is what keeps the URL in shape. In "a&b=c", for example, the ampersand would
// start a second query parameter.
TEST(SupabaseIdentifiers, EmptyAndUnsafeValuesAreRefused) {
    EXPECT_EQ(validate_identifier("", "org_id").error(), AppError::path_validation("org_id must not be empty"));
    // The last but one is "café" in UTF-8: letters outside ASCII are refused too, not just
    // punctuation.
    for (const std::string bad : {"a.b", "a b", "a/b", "a%20", "caf\xc3\xa9", "a&b=c"}) {
        EXPECT_EQ(validate_identifier(bad, "file_id").error(),
                  AppError::path_validation("file_id contains unsafe characters"))
            << bad;
    }
    // Letters of both cases, digits, hyphen and underscore pass, and the next line shows that 5000
    // characters are not too many.
    EXPECT_TRUE(validate_identifier("Ab-09_z", "org_id").has_value());
    EXPECT_TRUE(validate_identifier(std::string(5000, 'a'), "org_id").has_value());
}

class SupabaseRequests : public testing::StandInTest {
protected:
    // The order of the columns in select counts, because the URL is compared as text. A column
    // added to the client's query must be added here and in the two URLs spelled out in the
    // transport tests below.
    std::string fetch_url(const std::string& file_id, const std::string& org_id) const {
        return "/rest/v1/files?id=eq." + file_id + "&org_id=eq." + org_id +
               "&select=id,classification,confidence,reasoning,parsed_md,parsed_json,metadata,source_path,"
               "original_filename";
    }

    // The two extra slashes make the recorded URLs prove the trimming as well: a slash left over
    // would show at the start of the URL.
    SupabaseClient client = create_supabase_client(backend().url() + "//");
};

TEST_F(SupabaseRequests, FetchSendsTheExactRequestAndDecodesTheRow) {
    // The confidence goes in as the integer 1 and is expected back as 1.0, so a whole number in
    // the JSON must decode into the floating-point field.
    const std::string id = backend().insert_file({{"classification", "invoice"},
                                                  {"confidence", 1},
                                                  {"metadata", {{"b", 1}}},
                                                  {"source_path", "/home/u/a.pdf"},
                                                  {"original_filename", "a.pdf"}});
    // Without this, requests made while the row was set up could be counted below, where exactly
    // one is expected.
    mark();
    const auto record = fetch_file_record(client, key(), token(), id, org());
    ASSERT_TRUE(record.has_value()) << record.error().display();
    // There are two layers to look through: the outer one tells whether the call worked, the inner
    // one whether a row was found.
    ASSERT_TRUE(record->has_value());
    FileRecord expected;
    expected.id = id;
    expected.classification = "invoice";
    expected.confidence = 1.0;
    expected.metadata = json::parse(R"({"b":1})");
    expected.source_path = "/home/u/a.pdf";
    expected.original_filename = "a.pdf";
    EXPECT_EQ(**record, expected);  // parsed_json null and the columns beyond the nine are left out

    const auto reqs = sent();
    ASSERT_EQ(reqs.size(), 1u) << reqs.dump();
    EXPECT_EQ(reqs[0]["method"], "GET");
    EXPECT_EQ(reqs[0]["url"], fetch_url(id, org()));
    // The list is compared in order, so moving a header in the client fails here even if its value
    // is unchanged.
    EXPECT_EQ(own_headers(reqs[0]),
              (Headers{{"apikey", key()}, {"Authorization", "Bearer " + token()}, {"Accept", "application/json"}}));
    EXPECT_EQ(reqs[0]["bodyText"], "");

    // No such row (another organisation's id is no row either): none, not an error.
    const auto none = fetch_file_record(client, key(), token(), new_uuid_v4(), org());
    ASSERT_TRUE(none.has_value()) << none.error().display();
    EXPECT_FALSE(none->has_value());
}

TEST_F(SupabaseRequests, FetchAnswers) {
    struct Case {
        std::string body;
        bool ok;
        // Empty together with ok means a good answer without rows. For the failing cases it is not
        // looked at.
        std::optional<std::string> first_id;
    };
    // The first of several rows is taken. A repeated key is tolerated inside parsed_json but
    // refused in the row itself, as {"id":"a","id":"b"} shows. A missing or null id, text for the
    // confidence, an object in place of the list and an empty body are decoding errors, not "no
    // row".
    const std::vector<Case> cases = {
        {"[]", true, std::nullopt},
        {R"([{"id":"f1","parsed_json":null},{"id":"f2"}])", true, "f1"},
        {R"([{"id":"a","parsed_json":{"k":1,"k":2}}])", true, "a"},
        {R"([{"id":null}])", false, std::nullopt},
        {R"([{"classification":"x"}])", false, std::nullopt},
        {R"([{"id":"a","id":"b"}])", false, std::nullopt},
        {R"([{"id":"a","confidence":"high"}])", false, std::nullopt},
        {R"({"id":"a"})", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const auto& c : cases) {
        // The canned answer does not depend on the ids, so plain "f" and "o" do for the call. It
        // serves one request and is queued anew in each round.
        answer_once("/rest/v1/files", 200, c.body);
        const auto r = fetch_file_record(client, key(), token(), "f", "o");
        ASSERT_EQ(r.has_value(), c.ok) << c.body;
        if (c.ok) {
            EXPECT_EQ(r->has_value(), c.first_id.has_value()) << c.body;
            if (c.first_id) {
                EXPECT_EQ((*r)->id, *c.first_id);
            }
        } else {
            // The message names the full URL with its query but repeats nothing of the body.
            EXPECT_EQ(r.error(), AppError::network("error decoding response body for url (" + backend().url() +
                                                   fetch_url("f", "o") + ")"))
                << c.body;
        }
    }
}

TEST_F(SupabaseRequests, ChecksComeBeforeAnythingIsSent) {
    EXPECT_EQ(fetch_file_record(client, key(), "t", "", "o").error().message(), "file_id must not be empty");
    EXPECT_EQ(fetch_file_record(client, key(), "t", "f", "o.1").error().message(), "org_id contains unsafe characters");
    EXPECT_EQ(rehydrate_file(client, key(), "t", "f/1", "o", {}).error().message(),
              "file_id contains unsafe characters");
    EXPECT_EQ(rehydrate_file(client, key(), "t", "f", "", {}).error().message(), "org_id must not be empty");
    // The organisation is checked before the empty list is: a bad org_id with no hashes is still
    // an error, while a good one with no hashes gives an empty result below without a request.
    EXPECT_EQ(find_blake3_duplicates_batch(client, key(), "t", "", {}).error().message(), "org_id must not be empty");
    EXPECT_EQ(find_perceptual_duplicates_batch(client, key(), "t", "a b", {}).error().message(),
              "org_id contains unsafe characters");
    EXPECT_TRUE(find_blake3_duplicates_batch(client, key(), "t", "o", {}).value().empty());
    EXPECT_TRUE(find_perceptual_duplicates_batch(client, key(), "t", "o", {}).value().empty());
    // One bad entry refuses the whole batch, even though "ab" alone would pass. The length of a
    // BLAKE3 text is not checked, and later tests send "a" and an empty text.
    EXPECT_EQ(find_blake3_duplicates_batch(client, key(), "t", "o", {"ab", "xyz"}).error(),
              AppError::path_validation("blake3 must be hex string"));
    // In order: 15 digits, 17 digits, 14 digits plus a two-byte letter, and 16 characters starting
    // with a "g". The third is 16 bytes long, so counting bytes is not enough and the digits must
    // be checked too.
    for (const std::string bad :
         {"0123456789abcde", "0123456789abcdef0", "0123456789abcd\xc3\xa9", "g123456789abcdef"}) {
        EXPECT_EQ(find_perceptual_duplicates_batch(client, key(), "t", "o", {bad}).error(),
                  AppError::path_validation("phash must be 16 hex chars"))
            << bad;
    }
    // Control characters in the key or token: refused by the builder, never sent.
    for (const std::string& bad : std::vector<std::string>{"a\r\nX-Injected: 1", std::string("a\0b", 3), "a\x7f"}) {
        EXPECT_EQ(fetch_file_record(client, bad, "t", "f", "o").error(), AppError::network("builder error"));
        EXPECT_EQ(fetch_file_record(client, key(), bad, "f", "o").error(), AppError::network("builder error"));
    }
    // Covers the calls above together, as mark() has not been called in between. A check that came
    // after sending would leave an entry here.
    EXPECT_EQ(sent(), json::array());
    // A tab is allowed, and the request goes out.
    answer_once("/rest/v1/files", 200, "[]");
    EXPECT_TRUE(fetch_file_record(client, "p\tk", "t", "f", "o").has_value());
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(own_headers(sent()[0])[0], (std::pair<std::string, std::string>{"apikey", "p\tk"}));
}

TEST_F(SupabaseRequests, RehydrateSendsAllEightKeysSortedAndWritesTheRow) {
    const std::string id = backend().insert_file({{"original_filename", "a.pdf"}});
    mark();
    FileAnalysis analysis;
    analysis.classification = "invoice";
    // JSON has no way to write NaN, so it must go out as null instead of failing the call.
    analysis.confidence = std::numeric_limits<double>::quiet_NaN();
    // Keys are out of order at both levels on purpose: the body below has them sorted inside the
    // nested object too, while the array keeps its order.
    analysis.parsed_json = json::parse(R"({"z":1,"a":[1,{"y":2,"b":3}]})");
    ASSERT_TRUE(rehydrate_file(client, key(), token(), id, org(), analysis).has_value());
    auto reqs = sent();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0]["method"], "POST");
    EXPECT_EQ(reqs[0]["url"], "/rest/v1/rpc/rehydrate_file");
    EXPECT_EQ(own_headers(reqs[0]), (Headers{{"apikey", key()},
                                             {"Authorization", "Bearer " + token()},
                                             {"Content-Type", "application/json"},
                                             {"Prefer", "return=minimal"}}));
    // Compared as text, so key order and spacing count. Values that are not set are sent as null
    // and not left out, which gives eight keys for any analysis.
    EXPECT_EQ(reqs[0]["bodyText"],
              R"({"p_classification":"invoice","p_confidence":null,"p_file_id":")" + id +
                  R"(","p_metadata":null,"p_org_id":")" + org() +
                  R"(","p_parsed_json":{"a":[1,{"b":3,"y":2}],"z":1},"p_parsed_md":null,"p_reasoning":null})");
    // The row is read before mark(), so that the second call further down is again the one request
    // in sent().
    auto row = backend().file_row(id);
    mark();
    EXPECT_EQ(row["classification"], "invoice");
    EXPECT_EQ(row["confidence"], nullptr);
    // Compared as parsed JSON, where the order of keys makes no difference, unlike in the body
    // text above.
    EXPECT_EQ(row["parsed_json"], json::parse(R"({"z":1,"a":[1,{"y":2,"b":3}]})"));

    analysis.confidence = 0.5;
    analysis.reasoning = "Has a total";
    ASSERT_TRUE(rehydrate_file(client, key(), token(), id, org(), analysis).has_value());
    reqs = sent();
    ASSERT_EQ(reqs.size(), 1u);
    // The comma belongs to the search text: it shows that the number ends after 0.5. The value is
    // exact in binary, so no rounding digits can appear.
    EXPECT_NE(reqs[0]["bodyText"].get<std::string>().find(R"("p_confidence":0.5,)"), std::string::npos);
    row = backend().file_row(id);
    EXPECT_EQ(row["confidence"], 0.5);
    EXPECT_EQ(row["reasoning"], "Has a total");
}

TEST_F(SupabaseRequests, StatusFailuresUseOurOwnReasonPhraseAndTheWholeBody) {
    // The stand-in's own refusal of an unknown file comes through whole.
    const auto missing = rehydrate_file(client, key(), token(), new_uuid_v4(), org(), {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().message().starts_with("rehydrate_file failed: ")) << missing.error().message();
    const auto recorded = sent("/rest/v1/rpc/rehydrate_file");
    ASSERT_EQ(recorded.size(), 1u);

    struct Case {
        int status;
        // What the server puts on the status line. It differs from the expected text in most
        // cases, because the message takes the phrase from the code: "Nope" with 404 is reported
        // as "Not Found".
        std::string server_reason;
        std::string body;
        bool cut;
        std::string message;
    };
    // The body is kept to the last blank and newline. A code without a known phrase gets a
    // placeholder. When the body breaks off, the status is still reported and the part after the
    // dash stays empty, although some digits were sent.
    const std::vector<Case> cases = {
        {404, "Nope", R"({"code":"PGRST202"})", false, R"(rehydrate_file failed: 404 Not Found - {"code":"PGRST202"})"},
        {500, "Oops", " spaced body \n", false, "rehydrate_file failed: 500 Internal Server Error -  spaced body \n"},
        {599, "Whatever", "x", false, "rehydrate_file failed: 599 <unknown status code> - x"},
        {401, "Unauthorized", "0123456789", true, "rehydrate_file failed: 401 Unauthorized - "},
    };
    for (const auto& c : cases) {
        answer_once("/rest/v1/rpc/rehydrate_file", c.status, c.body, c.server_reason, c.cut);
        // Comparing display() instead of message() takes in the prefix that belongs to the kind of
        // error.
        EXPECT_EQ(rehydrate_file(client, key(), token(), "f", "o", {}).error().display(),
                  AppError::network(c.message).display());
    }
    answer_once("/rest/v1/files", 403, "denied");
    EXPECT_EQ(fetch_file_record(client, key(), token(), "f", "o").error(),
              AppError::network("Fetch file record failed: 403 Forbidden - denied"));
    // The start of the function's path is enough to match the request.
    answer_once("/rest/v1/rpc/find_blake3", 502, "gateway");
    EXPECT_EQ(find_blake3_duplicates_batch(client, key(), token(), "o", {"ab"}).error(),
              AppError::network("find_blake3_duplicates_batch failed: 502 Bad Gateway - gateway"));
    answer_once("/rest/v1/rpc/find_perceptual", 400, "");
    EXPECT_EQ(find_perceptual_duplicates_batch(client, key(), token(), "o", {"0123456789abcdef"}).error(),
              AppError::network("find_perceptual_duplicates_batch failed: 400 Bad Request - "));
    // A 204 without a body is a success for the rehydration.
    answer_once("/rest/v1/rpc/rehydrate_file", 204, "");
    EXPECT_TRUE(rehydrate_file(client, key(), token(), "f", "o", {}).has_value());
}

TEST_F(SupabaseRequests, BatchLookupsSendOneRequestAndTheLaterRowWins) {
    const std::string shared = fresh_hash();
    std::string upper = fresh_hash();
    // The cast matters because toupper() is undefined for negative values, which a plain char can
    // hold.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Two rows share one hash, so the lookup has to choose between them, and the one inserted
    // later is expected.
    const std::string first = backend().insert_file({{"blake3", shared}});
    const std::string later = backend().insert_file({{"blake3", shared}});
    const std::string upper_id = backend().insert_file({{"blake3", upper}});
    const std::string picture = backend().insert_file({{"phash", "0123456789abcdef"}});
    ASSERT_NE(first, later);
    mark();

    // The list holds an empty text and a repeat. Both go out unchanged in the body checked below,
    // and the result has one entry per matched hash and none for the empty text.
    const auto b = find_blake3_duplicates_batch(client, key(), token(), org(), {shared, "", upper, shared});
    ASSERT_TRUE(b.has_value()) << b.error().display();
    EXPECT_EQ(*b, (HashMatches{{shared, later}, {upper, upper_id}}));
    // Within four bits of the stored hash, in upper case: keyed by the text as sent.
    const auto p =
        find_perceptual_duplicates_batch(client, key(), token(), org(), {"0123456789ABCDEE", "fedcba9876543210"});
    ASSERT_TRUE(p.has_value()) << p.error().display();
    // The last digits E and f differ in one bit, so the first hash matches. The second is the
    // exact complement of the stored one, with all 64 bits different, and gets no entry.
    EXPECT_EQ(*p, (HashMatches{{"0123456789ABCDEE", picture}}));

    const auto reqs = sent();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0]["method"], "POST");
    EXPECT_EQ(reqs[0]["url"], "/rest/v1/rpc/find_blake3_duplicates_batch");
    EXPECT_EQ(reqs[0]["bodyText"], R"({"p_blake3_hashes":[")" + shared + R"(","",")" + upper + R"(",")" + shared +
                                       R"("],"p_org_id":")" + org() + R"("})");
    EXPECT_EQ(
        own_headers(reqs[0]),
        (Headers{{"apikey", key()}, {"Authorization", "Bearer " + token()}, {"Content-Type", "application/json"}}));
    EXPECT_EQ(reqs[1]["url"], "/rest/v1/rpc/find_perceptual_duplicates_batch");
    EXPECT_EQ(reqs[1]["bodyText"],
              R"({"p_org_id":")" + org() + R"(","p_phashes":["0123456789ABCDEE","fedcba9876543210"]})");
    EXPECT_EQ(own_headers(reqs[1]), own_headers(reqs[0]));

    // No file_id, a file_id that is a number, a row that is no object, a repeated key, and an
    // object in place of the list. A single unusable row fails the call instead of being skipped.
    for (const std::string bad : {R"([{"blake3":"a"}])", R"([{"blake3":"a","file_id":1}])", R"([5])",
                                  R"([{"blake3":"a","blake3":"b","file_id":"x"}])", R"({"blake3":"a"})"}) {
        answer_once("/rest/v1/rpc/find_blake3_duplicates_batch", 200, bad);
        EXPECT_EQ(
            find_blake3_duplicates_batch(client, key(), token(), org(), {"a"}).error().message(),
            "error decoding response body for url (" + backend().url() + "/rest/v1/rpc/find_blake3_duplicates_batch)")
            << bad;
    }
    // The JSON is well formed and the status is 200, but the transfer breaks off. That is reported
    // as a body error, with other words than a decoding error.
    answer_once("/rest/v1/rpc/find_blake3_duplicates_batch", 200, "[{\"blake3\":\"a\",\"file_id\":\"1\"}]", "", true);
    EXPECT_EQ(
        find_blake3_duplicates_batch(client, key(), token(), org(), {"a"}).error().message(),
        "request or response body error for url (" + backend().url() + "/rest/v1/rpc/find_blake3_duplicates_batch)");
}

TEST(SupabaseTransport, CredentialsNeverGoOverPlainHttpToAnotherMachine) {
    // The refusal comes from the client itself, which the "builder error" text shows: sending was
    // not attempted.
    EXPECT_EQ(
        fetch_file_record(create_supabase_client("http://backend.example"), "pk", "t", "f", "o").error().message(),
        "builder error for url (http://backend.example/rest/v1/files?id=eq.f&org_id=eq.o&select=id,"
        "classification,confidence,reasoning,parsed_md,parsed_json,metadata,source_path,original_filename)");
    // An address in a private network still counts as another machine. Only loopback hosts, in the
    // three spellings below, may be reached over plain http.
    EXPECT_TRUE(http::is_plain_http_to_remote_host("http://10.0.0.5:54321/rest/v1/x"));
    for (const char* local :
         {"http://127.0.0.1:54321/x", "http://localhost/x", "http://[::1]:8080/x", "https://backend.example/x"}) {
        EXPECT_FALSE(http::is_plain_http_to_remote_host(local)) << local;
    }
    // The header name is matched without regard to case, since the client itself writes it as
    // "apikey".
    EXPECT_TRUE(http::carries_credentials({{"ApiKey", "k"}}));
    EXPECT_FALSE(http::carries_credentials({{"Accept", "application/json"}}));
}

TEST(SupabaseTransport, UnusableUrlsAndUnreachableHosts) {
    // This text cannot be parsed as a URL, so the message has none to name. The ftp address below
    // does parse and is refused for its scheme, so there the URL is part of the message.
    EXPECT_EQ(fetch_file_record(create_supabase_client("not a url"), "pk", "t", "f", "o").error(),
              AppError::network("builder error"));
    EXPECT_EQ(fetch_file_record(create_supabase_client("ftp://h.example"), "pk", "t", "f", "o").error().message(),
              "builder error for url (ftp://h.example/rest/v1/files?id=eq.f&org_id=eq.o&select=id,classification,"
              "confidence,reasoning,parsed_md,parsed_json,metadata,source_path,original_filename)");
    // A port nothing listens on.
    const auto refused =
        find_blake3_duplicates_batch(create_supabase_client("http://127.0.0.1:1"), "pk", "t", "o", {"a"});
    // The loopback address passes the rule on plain http, so this failure comes from connecting
    // and has its own wording.
    EXPECT_EQ(refused.error().message(),
              "error sending request for url (http://127.0.0.1:1/rest/v1/rpc/find_blake3_duplicates_batch)");
}

}  // namespace
}  // namespace ondrel
