// Plain GETs against a local server: what is sent, redirects, and the bounds on what comes back.

#include "platform/http/http_fetch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/recording_http_server.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using testing::RecordedRequest;
using testing::ScriptedResponse;

// /feed answers "feed"; /moved and /moved-twice point at it; /gone answers 404; /big answers 4 KiB.
ScriptedResponse answer(const RecordedRequest& r) {
    // The status is not set for /feed and /big; their rows expect 200, so they rest on the default
    // of ScriptedResponse.
    ScriptedResponse res;
    if (r.target == "/moved" || r.target == "/moved-twice") {
        res.status = 302;
        res.reason = "Found";
        // /moved-twice leads to /moved and that to /feed, so its row passes only if two redirects
        // in a row are followed.
        res.headers = {{"Location", r.target == "/moved" ? "/feed" : "/moved"}};
    } else if (r.target == "/gone") {
        res.status = 404;
        res.reason = "Not Found";
        res.body = "missing";
    } else if (r.target == "/big") {
        res.body = std::string(4096, 'b');
    } else {
        res.body = "feed";
    }
    return res;
}

TEST(HttpFetch, GetsTextWithinItsBounds) {
    struct Case {
        const char* target;
        // The bound is inclusive: the 4096 bytes of /big pass with a limit of 4096 and fail with
        // 4095.
        std::size_t max_bytes;
        std::optional<std::string> error;
        long status;
        std::string body;
    };
    const Case cases[] = {
        {"/feed", 1024, std::nullopt, 200, "feed"},
        {"/moved-twice", 1024, std::nullopt, 200, "feed"},
        {"/gone", 1024, std::nullopt, 404, "missing"},
        {"/big", 4096, std::nullopt, 200, std::string(4096, 'b')},
        {"/big", 4095, "fetch failed: the response is larger than allowed", 0, ""},
    };
    for (const auto& c : cases) {
        testing::RecordingHttpServer server(answer);
        // The limits are given per call, and the server is new for each row, so requests().back()
        // further down belongs to this row's fetch.
        const auto got = http_get(server.url() + c.target, FetchLimits{c.max_bytes, std::chrono::seconds(20)});
        if (c.error) {
            ASSERT_FALSE(got) << c.target;
            EXPECT_EQ(got.error(), AppError::network(*c.error)) << c.target;
            // A failed fetch has no response to look at, so the checks below must be skipped.
            continue;
        }
        ASSERT_TRUE(got) << c.target << ": " << got.error().message();
        // A 404 is a successful http_get that carries its status and body. http_download below
        // turns the same answer into an error.
        EXPECT_EQ(got->status, c.status) << c.target;
        EXPECT_EQ(got->body, c.body) << c.target;
        // back() is the last request that arrived, so for /moved-twice this looks at the request
        // for /feed and shows that the header is still sent after redirects.
        EXPECT_EQ(server.requests().back().header("User-Agent"), "ondrel-desktop/1.1.0") << c.target;
        EXPECT_EQ(server.requests().back().method, "GET") << c.target;
    }
}

// The download follows a redirect like the text fetch, but a final status outside 2xx becomes an
// error that names the status.
TEST(HttpFetch, ADownloadSucceedsOnlyWhenAnswered2xx) {
    struct Case {
        const char* target;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"/moved", std::nullopt},
        {"/gone", "Download failed with status 404"},
    };
    for (const auto& c : cases) {
        // The folder is new for each row; with O_EXCL below, a file left by the row before would
        // make the open fail.
        testing::TempDir dir;
        testing::RecordingHttpServer server(answer);
        const auto file = dir / "download";
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // The descriptor stays the caller's: the test opens it, passes it in and closes it itself,
        // whether the download worked or not.
        const auto done = http_download(server.url() + c.target, fd, FetchLimits{1024, std::chrono::seconds(20)});
        ::close(fd);
        if (c.error) {
            ASSERT_FALSE(done) << c.target;
            EXPECT_EQ(done.error(), AppError::network(*c.error)) << c.target;
        } else {
            ASSERT_TRUE(done) << c.target << ": " << done.error().message();
            // Read back by path after the close, and only on success; what a failed download
            // leaves in the file is not checked.
            EXPECT_EQ(testing::read_file(file), "feed") << c.target;
        }
    }
}

}  // namespace
}  // namespace ondrel
