#include "base/scrub/scrub_log_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::scrub {
namespace {

TEST(ScrubLogText, CredentialsAndPathsLeaveNothingBehind) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0.c2ln failed",
         "Authorization: Bearer <redacted> failed"},
        {"token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0.c2ln expired", "token <redacted> expired"},
        {"bad key sb_publishable_AbC-123_x for backend", "bad key <redacted> for backend"},
        {"sb_secret_abc", "<redacted>"},
        {R"(body {"access_token":"abc.def","user":"u"})", R"(body {"access_token":"<redacted>","user":"u"})"},
        {"refresh_token=r-1&x=2", "refresh_token=<redacted>&x=2"},
        {"apikey: k-9, password = hunter2;", "apikey: <redacted>, password = <redacted>;"},
        // The crash-report rules still apply: the query goes, and so does all but the last component.
        {"GET http://127.0.0.1:54321/rest/v1/files?apikey=k failed", "GET http://127.0.0.1:54321/rest/v1/files failed"},
        {"cannot read /home/someone/Clients/w2.pdf", "cannot read w2.pdf"},
        {"nothing secret here", "nothing secret here"},
    };
    for (const auto& c : cases) EXPECT_EQ(scrub_log_text(c.input), c.expected) << "input: " << c.input;
}

}  // namespace
}  // namespace ondrel::scrub
