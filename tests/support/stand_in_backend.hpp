#pragma once
// The local stand-in backend (devbackend/start --test) as a child process for one test, signed in as
// its demo user, with helpers to seed and read rows of the "files" table.

#include <sys/types.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ondrel::testing {

// Where the server listens and with which key; by default a free port and a fresh key.
struct StandInOptions {
    std::string port = "0";
    std::string publishable_key;
};

class StandInBackend {
public:
    StandInBackend() : StandInBackend(StandInOptions{}) {}
    explicit StandInBackend(const StandInOptions& options);  // starts the server and signs in; a failure throws
    ~StandInBackend();
    StandInBackend(const StandInBackend&) = delete;
    StandInBackend& operator=(const StandInBackend&) = delete;

    const std::string& url() const { return url_; }
    const std::string& publishable_key() const { return publishable_key_; }
    const std::string& access_token() const { return access_token_; }
    const std::string& org_id() const { return org_id_; }
    const std::string& demo_email() const { return demo_email_; }
    const std::string& demo_password() const { return demo_password_; }

    // Inserts one row of "files" in the demo organisation; answers its id.
    std::string insert_file(nlohmann::json row) const;
    // The row as the backend holds it (all columns), or null.
    nlohmann::json file_row(const std::string& id) const;

    // A REST request as the signed-in demo user ("org_settings?org_id=eq.…"); answers the rows it returns.
    // A status other than 2xx throws.
    nlohmann::json rest(const std::string& method, const std::string& path_and_query,
                        const nlohmann::json& body = nullptr) const;

    // The backend access values every sidecar request carries.
    nlohmann::ordered_json access() const;

    // The stored bytes of an object of the bucket "files", or none.
    std::optional<std::string> storage_object(const std::string& name) const;

    // Control API. A recorded request is {seq, method, url, headers: [[name, value]…], bodyText, bodyBase64}.
    nlohmann::json control(const std::string& method, const std::string& path,
                           const nlohmann::json& body = nullptr) const;
    nlohmann::json requests(const std::string& prefix, long after = 0) const;
    // The sequence number of the last request received so far; requests after it are a test's own.
    long last_request_seq() const;
    void add_fault(const nlohmann::json& rule) const;
    int hold_waiting(const std::string& name) const;
    void release_hold(const std::string& name) const;
    // Clears faults and holds and puts the settings a test may change back to their defaults.
    void reset() const;

private:
    pid_t pid_ = -1;
    std::string url_, publishable_key_, access_token_, org_id_, demo_email_, demo_password_;
};

}  // namespace ondrel::testing
