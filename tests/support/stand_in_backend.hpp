#pragma once
// The local stand-in backend (devbackend/start --test) as a child process for one test, signed in as
// its demo user, with helpers to seed and read rows of the "files" table.

#include <sys/types.h>

#include <string>

#include <nlohmann/json.hpp>

namespace ondrel::testing {

class StandInBackend {
public:
    StandInBackend();  // starts the server and signs in; a failure throws
    ~StandInBackend();
    StandInBackend(const StandInBackend&) = delete;
    StandInBackend& operator=(const StandInBackend&) = delete;

    const std::string& url() const { return url_; }
    const std::string& publishable_key() const { return publishable_key_; }
    const std::string& access_token() const { return access_token_; }
    const std::string& org_id() const { return org_id_; }

    // Inserts one row of "files" in the demo organisation; answers its id.
    std::string insert_file(nlohmann::json row) const;
    // The row as the backend holds it (all columns), or null.
    nlohmann::json file_row(const std::string& id) const;

    // The backend access values every sidecar request carries.
    nlohmann::ordered_json access() const;

private:
    pid_t pid_ = -1;
    std::string url_, publishable_key_, access_token_, org_id_;
};

}  // namespace ondrel::testing
