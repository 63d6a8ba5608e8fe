#pragma once
// A test fixture sharing one stand-in backend per suite, with the requests each test sent.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/stand_in_backend.hpp"

namespace ondrel::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The headers a client chose, in the order received, without those the HTTP layer adds on its own.
HeaderList own_headers(const nlohmann::json& recorded);
// The body of a recorded request, byte for byte.
std::string body_bytes(const nlohmann::json& recorded);

class StandInTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static StandInBackend& backend() { return *backend_; }
    const std::string& key() const { return backend_->publishable_key(); }
    const std::string& token() const { return backend_->access_token(); }
    const std::string& org() const { return backend_->org_id(); }

    // Requests before this point (seeding, for example) are not the test's own.
    void mark() { seq_ = backend_->last_request_seq(); }
    // The requests this test sent since the last mark, as the stand-in received them.
    nlohmann::json sent(const std::string& prefix = "/") const { return backend_->requests(prefix, seq_); }
    // The next request under the prefix is answered with this status and body instead.
    void answer_once(const std::string& prefix, int status, const std::string& body, const std::string& reason = "",
                     bool truncate = false) const;

private:
    static StandInBackend* backend_;
    long seq_ = 0;
};

}  // namespace ondrel::testing
