/*
 * Starts one backend process for a whole suite and resets it around each test, so tests share the
 * start-up cost but not faults or holds. SetUp marks the request log after the reset, so sent()
 * lists only what came later; the two free functions turn such records into values a test can
 * compare.
 */
#include "support/stand_in_test.hpp"

#include <glib.h>

namespace ondrel::testing {

StandInBackend* StandInTest::backend_ = nullptr;

HeaderList own_headers(const nlohmann::json& recorded) {
    HeaderList out;
    for (const auto& h : recorded.at("headers")) {
        const auto name = h.at(0).get<std::string>();
        const auto value = h.at(1).get<std::string>();
        if (name == "Host" || name == "Content-Length") continue;
        // Only the wildcard is dropped; a value such as application/json was set by the client and
        // stays.
        if (name == "Accept" && value == "*/*") continue;
        out.emplace_back(name, value);
    }
    return out;
}

std::string body_bytes(const nlohmann::json& recorded) {
    gsize size = 0;
    guchar* raw = g_base64_decode(recorded.at("bodyBase64").get<std::string>().c_str(), &size);
    // The size is passed because a body may hold zero bytes, where a C string would end.
    std::string out(reinterpret_cast<const char*>(raw), size);
    g_free(raw);
    return out;
}

void StandInTest::SetUpTestSuite() {
    if (backend_ == nullptr) backend_ = new StandInBackend();
}

void StandInTest::TearDownTestSuite() {
    delete backend_;
    backend_ = nullptr;
}

void StandInTest::SetUp() {
    backend_->reset();
    mark();
}

void StandInTest::TearDown() { backend_->reset(); }

void StandInTest::answer_once(const std::string& prefix, int status, const std::string& body, const std::string& reason,
                              bool truncate) const {
    nlohmann::json rule = {{"pathPrefix", prefix}, {"times", 1}, {"status", status}, {"body", body}};
    if (!reason.empty()) rule["reason"] = reason;
    if (truncate) rule["truncateBody"] = true;
    backend_->add_fault(rule);
}

}  // namespace ondrel::testing
