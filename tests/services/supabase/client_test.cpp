#include "services/supabase/client.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/recording_http_server.hpp"

namespace ondrel {
namespace {

using testing::RecordedRequest;
using testing::RecordingHttpServer;
using testing::ScriptedResponse;
using Headers = std::vector<std::pair<std::string, std::string>>;

ScriptedResponse json_answer(std::string body, int status = 200, std::string reason = "OK") {
    return {status, std::move(reason), {{"Content-Type", "application/json"}}, std::move(body)};
}

// The headers the client chose, without those the HTTP layer adds on its own.
Headers own_headers(const RecordedRequest& r) {
    Headers out;
    for (const auto& h : r.headers) {
        if (h.first == "Host" || h.first == "Content-Length") continue;
        if (h.first == "Accept" && h.second == "*/*") continue;
        out.push_back(h);
    }
    return out;
}

TEST(SupabaseUrls, TrailingSlashesAreRemovedAndNothingElseChanges) {
    for (const std::string base : {"https://x.example", "https://x.example/", "https://x.example//"}) {
        const auto client = create_supabase_client(base);
        EXPECT_EQ(rest_url(client, "rpc/f"), "https://x.example/rest/v1/rpc/f");
        EXPECT_EQ(storage_object_url(client, "o/f.pdf"), "https://x.example/storage/v1/object/files/o/f.pdf");
    }
    EXPECT_EQ(rest_url(create_supabase_client("http://h:1/base/"), "/files"), "http://h:1/base/rest/v1//files");
}

TEST(SupabaseIdentifiers, EmptyAndUnsafeValuesAreRefused) {
    EXPECT_EQ(validate_identifier("", "org_id").error(), AppError::path_validation("org_id must not be empty"));
    for (const std::string bad : {"a.b", "a b", "a/b", "a%20", "caf\xc3\xa9", "a&b=c"}) {
        EXPECT_EQ(validate_identifier(bad, "file_id").error(),
                  AppError::path_validation("file_id contains unsafe characters"))
            << bad;
    }
    EXPECT_TRUE(validate_identifier("Ab-09_z", "org_id").has_value());
    EXPECT_TRUE(validate_identifier(std::string(5000, 'a'), "org_id").has_value());
}

class SupabaseRequests : public ::testing::Test {
protected:
    RecordingHttpServer server;
    SupabaseClient client = create_supabase_client(server.url() + "/");
};

TEST_F(SupabaseRequests, FetchSendsTheExactRequestAndTakesTheFirstRow) {
    server.set_script([](const RecordedRequest&) {
        return json_answer(R"([{"id":"f1","classification":"invoice","confidence":1,"parsed_json":null,"extra":5,)"
                           R"("metadata":{"b":1}},{"id":"f2"}])");
    });
    const auto record = fetch_file_record(client, "pk", "tok", "f1", "org-1");
    ASSERT_TRUE(record.has_value()) << record.error().display();
    ASSERT_TRUE(record->has_value());
    EXPECT_EQ((*record)->id, "f1");
    EXPECT_EQ((*record)->classification, "invoice");
    EXPECT_EQ((*record)->confidence, 1.0);
    EXPECT_FALSE((*record)->parsed_json.has_value());
    EXPECT_EQ((*record)->metadata, json::Json::parse(R"({"b":1})"));
    EXPECT_FALSE((*record)->reasoning.has_value());

    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target,
              "/rest/v1/files?id=eq.f1&org_id=eq.org-1&select=id,classification,confidence,reasoning,parsed_md,"
              "parsed_json,metadata,source_path,original_filename");
    EXPECT_EQ(own_headers(reqs[0]), (Headers{{"apikey", "pk"}, {"Authorization", "Bearer tok"},
                                             {"Accept", "application/json"}}));
    EXPECT_EQ(reqs[0].body, "");
}

TEST_F(SupabaseRequests, FetchAnswers) {
    struct Case {
        std::string body;
        bool ok;
        bool has_row;
    };
    const std::vector<Case> cases = {
        {"[]", true, false},
        {R"([{"id":null}])", false, false},
        {R"([{"classification":"x"}])", false, false},
        {R"([{"id":"a","id":"b"}])", false, false},
        {R"([{"id":"a","confidence":"high"}])", false, false},
        {R"({"id":"a"})", false, false},
        {"", false, false},
        {R"([{"id":"a","parsed_json":{"k":1,"k":2}}])", true, true},
    };
    for (const auto& c : cases) {
        server.set_script([&](const RecordedRequest&) { return json_answer(c.body); });
        const auto r = fetch_file_record(client, "pk", "tok", "f", "o");
        ASSERT_EQ(r.has_value(), c.ok) << c.body;
        if (c.ok) {
            EXPECT_EQ(r->has_value(), c.has_row) << c.body;
        } else {
            EXPECT_EQ(r.error(), AppError::network("error decoding response body for url (" + server.url() +
                                                   "/rest/v1/files?id=eq.f&org_id=eq.o&select=id,classification,"
                                                   "confidence,reasoning,parsed_md,parsed_json,metadata,source_path,"
                                                   "original_filename)"))
                << c.body;
        }
    }
}

TEST_F(SupabaseRequests, ChecksComeBeforeAnythingIsSent) {
    EXPECT_EQ(fetch_file_record(client, "pk", "t", "", "o").error().message(), "file_id must not be empty");
    EXPECT_EQ(fetch_file_record(client, "pk", "t", "f", "o.1").error().message(), "org_id contains unsafe characters");
    EXPECT_EQ(rehydrate_file(client, "pk", "t", "f/1", "o", {}).error().message(), "file_id contains unsafe characters");
    EXPECT_EQ(find_blake3_duplicates_batch(client, "pk", "t", "", {}).error().message(), "org_id must not be empty");
    EXPECT_TRUE(find_blake3_duplicates_batch(client, "pk", "t", "o", {}).value().empty());
    EXPECT_TRUE(find_perceptual_duplicates_batch(client, "pk", "t", "o", {}).value().empty());
    EXPECT_EQ(find_blake3_duplicates_batch(client, "pk", "t", "o", {"ab", "xyz"}).error(),
              AppError::path_validation("blake3 must be hex string"));
    for (const std::string bad : {"0123456789abcde", "0123456789abcdef0", "0123456789abcd\xc3\xa9", "g123456789abcdef"}) {
        EXPECT_EQ(find_perceptual_duplicates_batch(client, "pk", "t", "o", {bad}).error(),
                  AppError::path_validation("phash must be 16 hex chars"))
            << bad;
    }
    // Control characters in the key or token: refused by the builder, never sent.
    for (const std::string& bad : std::vector<std::string>{"a\r\nX-Injected: 1", std::string("a\0b", 3), "a\x7f"}) {
        EXPECT_EQ(fetch_file_record(client, bad, "t", "f", "o").error(), AppError::network("builder error"));
        EXPECT_EQ(fetch_file_record(client, "pk", bad, "f", "o").error(), AppError::network("builder error"));
    }
    EXPECT_TRUE(server.requests().empty());
    // A tab is allowed.
    server.set_script([](const RecordedRequest&) { return json_answer("[]"); });
    EXPECT_TRUE(fetch_file_record(client, "p\tk", "t", "f", "o").has_value());
}

TEST_F(SupabaseRequests, RehydrateSendsAllEightKeysSorted) {
    server.set_script([](const RecordedRequest&) { return ScriptedResponse{204, "No Content", {}, ""}; });
    FileAnalysis analysis;
    analysis.classification = "invoice";
    analysis.confidence = std::numeric_limits<double>::quiet_NaN();
    analysis.parsed_json = json::Json::parse(R"({"z":1,"a":[1,{"y":2,"b":3}]})");
    ASSERT_TRUE(rehydrate_file(client, "pk", "tok", "file-1", "org_1", analysis).has_value());
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].target, "/rest/v1/rpc/rehydrate_file");
    EXPECT_EQ(own_headers(reqs[0]), (Headers{{"apikey", "pk"}, {"Authorization", "Bearer tok"},
                                             {"Content-Type", "application/json"}, {"Prefer", "return=minimal"}}));
    EXPECT_EQ(reqs[0].body,
              R"({"p_classification":"invoice","p_confidence":null,"p_file_id":"file-1","p_metadata":null,)"
              R"("p_org_id":"org_1","p_parsed_json":{"a":[1,{"b":3,"y":2}],"z":1},"p_parsed_md":null,)"
              R"("p_reasoning":null})");

    analysis.confidence = 0.5;
    ASSERT_TRUE(rehydrate_file(client, "pk", "tok", "f", "o", analysis).has_value());
    EXPECT_NE(server.requests()[1].body.find(R"("p_confidence":0.5)"), std::string::npos);
}

TEST_F(SupabaseRequests, StatusFailuresUseOurOwnReasonPhrase) {
    struct Case {
        int status;
        std::string server_reason;
        std::string body;
        bool cut;
        std::string message;
    };
    const std::vector<Case> cases = {
        {404, "Nope", R"({"code":"PGRST202"})", false, R"(rehydrate_file failed: 404 Not Found - {"code":"PGRST202"})"},
        {500, "Oops", " spaced body \n", false, "rehydrate_file failed: 500 Internal Server Error -  spaced body \n"},
        {599, "Whatever", "x", false, "rehydrate_file failed: 599 <unknown status code> - x"},
        {401, "Unauthorized", "0123456789", true, "rehydrate_file failed: 401 Unauthorized - "},
    };
    for (const auto& c : cases) {
        server.set_script([&](const RecordedRequest&) {
            ScriptedResponse r{c.status, c.server_reason, {}, c.body};
            r.cut_body = c.cut;
            return r;
        });
        EXPECT_EQ(rehydrate_file(client, "pk", "t", "f", "o", {}).error(), AppError::network(c.message));
    }
}

TEST_F(SupabaseRequests, BatchLookupsSendOneRequestAndTheLaterRowWins) {
    server.set_script([](const RecordedRequest& r) {
        if (r.target.ends_with("blake3_duplicates_batch")) {
            return json_answer(R"([{"blake3":"AB","file_id":"1"},{"blake3":"cd","file_id":"2"},)"
                               R"({"blake3":"AB","file_id":"3","other":true}])");
        }
        return json_answer(R"([{"input_phash":"0123456789ABCDEF","file_id":"9"}])");
    });
    const auto b = find_blake3_duplicates_batch(client, "pk", "tok", "org", {"AB", "", "cd", "AB"});
    ASSERT_TRUE(b.has_value()) << b.error().display();
    EXPECT_EQ(*b, (HashMatches{{"AB", "3"}, {"cd", "2"}}));
    const auto p = find_perceptual_duplicates_batch(client, "pk", "tok", "org", {"0123456789ABCDEF"});
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(*p, (HashMatches{{"0123456789ABCDEF", "9"}}));

    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].target, "/rest/v1/rpc/find_blake3_duplicates_batch");
    EXPECT_EQ(reqs[0].body, R"({"p_blake3_hashes":["AB","","cd","AB"],"p_org_id":"org"})");
    EXPECT_EQ(own_headers(reqs[0]), (Headers{{"apikey", "pk"}, {"Authorization", "Bearer tok"},
                                             {"Content-Type", "application/json"}}));
    EXPECT_EQ(reqs[1].target, "/rest/v1/rpc/find_perceptual_duplicates_batch");
    EXPECT_EQ(reqs[1].body, R"({"p_org_id":"org","p_phashes":["0123456789ABCDEF"]})");

    for (const std::string bad : {R"([{"blake3":"a"}])", R"([{"blake3":"a","file_id":1}])", R"([5])",
                                  R"([{"blake3":"a","blake3":"b","file_id":"x"}])"}) {
        server.set_script([&](const RecordedRequest&) { return json_answer(bad); });
        EXPECT_EQ(find_blake3_duplicates_batch(client, "pk", "tok", "org", {"a"}).error().message(),
                  "error decoding response body for url (" + server.url() +
                      "/rest/v1/rpc/find_blake3_duplicates_batch)")
            << bad;
    }
}

TEST(SupabaseTransport, CredentialsNeverGoOverPlainHttpToAnotherMachine) {
    EXPECT_EQ(fetch_file_record(create_supabase_client("http://backend.example"), "pk", "t", "f", "o").error().message(),
              "builder error for url (http://backend.example/rest/v1/files?id=eq.f&org_id=eq.o&select=id,"
              "classification,confidence,reasoning,parsed_md,parsed_json,metadata,source_path,original_filename)");
    EXPECT_TRUE(http::is_plain_http_to_remote_host("http://10.0.0.5:54321/rest/v1/x"));
    for (const char* local : {"http://127.0.0.1:54321/x", "http://localhost/x", "http://[::1]:8080/x",
                              "https://backend.example/x"}) {
        EXPECT_FALSE(http::is_plain_http_to_remote_host(local)) << local;
    }
    EXPECT_TRUE(http::carries_credentials({{"ApiKey", "k"}}));
    EXPECT_FALSE(http::carries_credentials({{"Accept", "application/json"}}));
}

TEST(SupabaseTransport, UnusableUrlsAndUnreachableHosts) {
    EXPECT_EQ(fetch_file_record(create_supabase_client("not a url"), "pk", "t", "f", "o").error(),
              AppError::network("builder error"));
    EXPECT_EQ(fetch_file_record(create_supabase_client("ftp://h.example"), "pk", "t", "f", "o").error().message(),
              "builder error for url (ftp://h.example/rest/v1/files?id=eq.f&org_id=eq.o&select=id,classification,"
              "confidence,reasoning,parsed_md,parsed_json,metadata,source_path,original_filename)");
    // A port nothing listens on.
    const auto refused = find_blake3_duplicates_batch(create_supabase_client("http://127.0.0.1:1"), "pk", "t", "o", {"a"});
    EXPECT_EQ(refused.error().message(),
              "error sending request for url (http://127.0.0.1:1/rest/v1/rpc/find_blake3_duplicates_batch)");
}

}  // namespace
}  // namespace ondrel
