// The HTTP client against a local server: redirects, bodies taken piece by piece, and how a transfer that
// ends short is told apart.

#include "platform/http/client.hpp"

#include <gtest/gtest.h>

#include "support/local_collector.hpp"
#include "support/recording_http_server.hpp"

namespace ondrel::http {
namespace {

using testing::RecordedRequest;
using testing::RecordingHttpServer;
using testing::ScriptedResponse;

// Leaving stall out keeps limits.stall_time empty, so a test that passes only a total sets no
// stall limit. The stall test is the one that passes a value.
Limits bounded(std::chrono::seconds total, std::optional<std::chrono::milliseconds> stall = std::nullopt) {
    Limits limits;
    limits.total = total;
    limits.stall_time = stall;
    return limits;
}

// The body is left unset, which is why a redirect that is handed back unfollowed is expected to
// have an empty body.
ScriptedResponse redirect_to(std::string location) {
    ScriptedResponse res;
    res.status = 302;
    res.reason = "Found";
    res.headers = {{"Location", std::move(location)}};
    return res;
}

// /to answers; /from points at it, /chain at /from, /elsewhere at a scheme the client does not speak.
ScriptedResponse redirecting(const RecordedRequest& r) {
    // Following /chain to its end takes two redirects and three requests: /chain, /from, /to. A
    // target with no rule of its own, such as /to, falls through to the 200 answer with the body
    // "arrived".
    if (r.target == "/from") return redirect_to("/to");
    if (r.target == "/chain") return redirect_to("/from");
    if (r.target == "/elsewhere") return redirect_to("ftp://127.0.0.1/to");
    ScriptedResponse res;
    res.body = "arrived";
    return res;
}

// Each row pairs a redirect limit with the number of requests the server must have seen, so a hop
// too many or too few fails even when the final answer looks right.
TEST(HttpClient, FollowsRedirectsOnlyAsFarAsAsked) {
    struct Case {
        const char* target;
        int max_redirects;
        std::vector<Header> headers;
        // Empty means send must give a response. When it is set, status and body are not compared,
        // so the 0 and "" in those rows are only filler.
        std::optional<ErrorKind> error;
        long status;
        const char* body;
        std::size_t requests;
    };
    // A limit of 0 and a limit that runs out differ. /from with 0 succeeds and hands back the 302
    // itself after one request. /chain with 1 follows the first redirect to /from, gets a second
    // 302 there with nothing left to spend, and fails with ErrorKind::Request after two requests.
    const Case cases[] = {
        {"/from", 0, {}, std::nullopt, 302, "", 1},
        {"/from", 1, {}, std::nullopt, 200, "arrived", 2},
        {"/chain", 2, {}, std::nullopt, 200, "arrived", 3},
        {"/chain", 1, {}, ErrorKind::Request, 0, "", 2},
        {"/elsewhere", 1, {}, ErrorKind::Request, 0, "", 1},
        // Credentials would go wherever the redirect points: nothing is sent.
        {"/from", 1, {{"Authorization", "Bearer t"}}, ErrorKind::Builder, 0, "", 0},
        {"/from", 1, {{"apikey", "k"}}, ErrorKind::Builder, 0, "", 0},
        {"/from", 0, {{"Authorization", "Bearer t"}}, std::nullopt, 302, "", 1},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.target) + " redirects " + std::to_string(c.max_redirects) +
                                 (c.headers.empty() ? "" : " with " + c.headers[0].name);
        // A new server for each row starts the request count at zero; a shared one would add the
        // earlier rows' requests to c.requests.
        RecordingHttpServer server(redirecting);
        const Client client(bounded(std::chrono::seconds(20)));
        Request request;
        request.url = server.url() + c.target;
        request.headers = c.headers;
        request.max_redirects = c.max_redirects;
        const auto sent = client.send(request);
        if (c.error) {
            ASSERT_FALSE(sent) << name;
            EXPECT_EQ(sent.error().kind, *c.error) << name;
            // Both sides are booleans: the reason must be empty for a Builder error and filled for
            // the other kinds in the table.
            EXPECT_EQ(sent.error().reason.empty(), c.error == ErrorKind::Builder) << name;
        } else {
            ASSERT_TRUE(sent) << name << ": " << sent.error().explain();
            EXPECT_EQ(sent->status, c.status) << name;
            EXPECT_EQ(sent->body, c.body) << name;
            EXPECT_TRUE(sent->body_complete) << name;
        }
        // Checked after failures too. For the rows with credentials and a redirect limit of 1, the
        // expected 0 shows that the request was refused before anything was sent.
        EXPECT_EQ(server.requests().size(), c.requests) << name;
    }
}

TEST(HttpClient, ABodyTakenPieceByPieceIsNotKept) {
    std::string body;
    // The 20000 digits run from 0 to 9 over and over, so a dropped or repeated piece shows when
    // taken is compared with body.
    for (int i = 0; i < 20000; ++i) body += std::to_string(i % 10);
    // The handler holds body by reference, so body has to be declared before the server and
    // thereby outlive it.
    RecordingHttpServer server([&](const RecordedRequest&) {
        ScriptedResponse res;
        res.body = body;
        return res;
    });
    const Client client(bounded(std::chrono::seconds(20)));

    Request request;
    request.url = server.url() + "/body";
    std::string taken;
    // The piece is only a view, so its bytes are copied into taken before the callback returns.
    // Returning true lets the transfer go on.
    request.on_body = [&](std::string_view piece) {
        taken.append(piece);
        return true;
    };
    const auto whole = client.send(request);
    ASSERT_TRUE(whole) << whole.error().explain();
    EXPECT_EQ(taken, body);
    // With on_body set, the response's own body stays empty even though the whole transfer
    // arrived.
    EXPECT_EQ(whole->body, "");
    EXPECT_TRUE(whole->body_complete);
    EXPECT_EQ(failure_of(whole), nullptr);

    // A taker that refuses ends the transfer: the body broke off after the head.
    request.on_body = [](std::string_view) { return false; };
    const auto refused = client.send(request);
    // The result still holds a response, because the status had arrived before the taker refused.
    // The failure is found through failure_of, not through error().
    ASSERT_TRUE(refused) << refused.error().explain();
    EXPECT_EQ(refused->status, 200);
    EXPECT_FALSE(refused->body_complete);
    // This must be an ASSERT, since the lines below read through the pointer.
    ASSERT_NE(failure_of(refused), nullptr);
    EXPECT_EQ(failure_of(refused)->kind, ErrorKind::Body);
    EXPECT_FALSE(failure_of(refused)->stalled);
}

// Three ways for a transfer to end short, which a caller can tell apart by kind together with
// stalled: the stalled and the cut body share ErrorKind::Body, and only the flag separates them.
TEST(HttpClient, AStallIsToldApartFromOtherShortTransfers) {
    struct Case {
        const char* name;
        bool cut;
        bool stall;
        bool closed_port;
        ErrorKind kind;
        bool stalled;
    };
    const Case cases[] = {
        {"stalled body", false, true, false, ErrorKind::Body, true},
        {"cut body", true, false, false, ErrorKind::Body, false},
        {"refused connection", false, false, true, ErrorKind::Request, false},
    };
    for (const auto& c : cases) {
        RecordingHttpServer server([&](const RecordedRequest&) {
            ScriptedResponse res;
            res.body = std::string(64 * 1024, 'x');
            res.cut_body = c.cut;
            res.stall_body = c.stall;
            return res;
        });
        // The stall limit of 1 second lies far below the total of 30, so the stalled row ends by
        // the stall limit and not by running out of total time.
        const Client client(bounded(std::chrono::seconds(30), std::chrono::seconds(1)));
        Request request;
        // The refused row goes to a port where nothing listens; the server above is started for it
        // as well but gets no request.
        request.url = c.closed_port ? "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/x"
                                    : server.url() + "/x";
        const auto sent = client.send(request);
        // failure_of serves both a send that gave no response and a response whose body broke off,
        // so one set of checks covers all rows.
        const HttpError* failure = failure_of(sent);
        ASSERT_NE(failure, nullptr) << c.name;
        EXPECT_EQ(failure->kind, c.kind) << c.name;
        EXPECT_EQ(failure->stalled, c.stalled) << c.name;
        EXPECT_FALSE(failure->reason.empty()) << c.name;
        EXPECT_EQ(failure->url, request.url) << c.name;
    }
}

}  // namespace
}  // namespace ondrel::http
