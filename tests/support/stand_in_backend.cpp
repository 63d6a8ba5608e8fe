/*
 * Runs a backend as a child process and talks to it over HTTP. The constructor starts it, reads
 * one line of JSON from its standard output for the address, key and demo account, and signs in
 * for an access token; the other methods rely on these stored values. Calls for rows and objects
 * carry the key and token, while control() and the helpers built on it send neither. Failed
 * requests and unexpected statuses end in exceptions.
 */
#include "support/stand_in_backend.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "platform/http/client.hpp"
#include "support/child_process.hpp"

namespace ondrel::testing {

namespace {

// Reads byte by byte, so nothing after the newline is taken from the pipe. The newline stays in
// the result, which does no harm to the JSON parser.
std::string read_first_line(int fd, std::chrono::seconds timeout) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (line.empty() || line.back() != '\n') {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw std::runtime_error("stand-in backend did not start in time");
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check, which decides. Since
        // poll gets only the time left, output that trickles in cannot stretch the wait.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n <= 0) throw std::runtime_error("stand-in backend ended before it printed its address");
        line.push_back(c);
    }
    return line;
}

http::Response send(const http::Request& r) {
    static const http::Client client(http::Limits{std::chrono::seconds(30), std::nullopt, std::chrono::seconds(10)});
    auto response = client.send(r);
    // Throws when the client reports an error in place of a response; an HTTP error status is
    // returned for the caller to judge.
    if (!response) throw std::runtime_error("stand-in request failed: " + response.error().describe());
    return *response;
}

}  // namespace

// Held while a server installs its packages and starts: test programs run in parallel, and two
// package installs or first starts in one folder must not overlap.
class StartLock {
public:
    StartLock() {
        const char* tmp = std::getenv("TMPDIR");
        const std::string path =
            std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/ondrel-stand-in-start.lock";
        // An flock belongs to the open file, not to the process. Without O_CLOEXEC the backend
        // would inherit the descriptor and keep the lock for as long as it runs.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~StartLock() {
        // Closing the descriptor gives up the lock. The file itself stays, so that later processes
        // lock the same one.
        if (fd_ >= 0) ::close(fd_);
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

private:
    int fd_ = -1;
};

StandInBackend::StandInBackend(const StandInOptions& options) {
    // Held until the constructor ends, sign-in included, and let go on an exception too.
    const StartLock start_lock;
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const std::string start = std::string(ONDREL_SOURCE_DIR) + "/devbackend/start";
    std::string port = options.port;
    char* argv[] = {const_cast<char*>("bash"),   const_cast<char*>(start.c_str()),
                    const_cast<char*>("--port"), port.data(),
                    const_cast<char*>("--test"), nullptr};
    // An empty key adds no variable at all, rather than one with an empty value.
    std::vector<std::string> env = options.publishable_key.empty()
                                       ? environment_with({})
                                       : environment_with({{"DEVBACKEND_PUBLISHABLE_KEY", options.publishable_key}});
    // These pointers lead into the strings of env, which must stay unchanged until the spawn; the
    // array has to end with a null pointer.
    std::vector<char*> envp;
    for (auto& kv : env) envp.push_back(kv.data());
    envp.push_back(nullptr);
    const int rc = ::posix_spawnp(&pid_, "bash", &fa, nullptr, argv, envp.data());
    // Next this process closes its own write end. While it stayed open, a child that ended without
    // printing would not show as end of file in read_first_line().
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        throw std::runtime_error("could not start the stand-in backend");
    }
    std::string line;
    // The destructor does not run for an object whose constructor throws, so a failed wait has to
    // end and reap the child here.
    try {
        line = read_first_line(out[0], std::chrono::seconds(240));
    } catch (...) {
        ::close(out[0]);
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        throw;
    }
    ::close(out[0]);
    // at() throws on an absent member, so a start line of another shape fails here and not in a
    // later request.
    const auto info = nlohmann::json::parse(line);
    url_ = info.at("url").get<std::string>();
    publishable_key_ = info.at("publishableKey").get<std::string>();
    org_id_ = info.at("demo").at("orgId").get<std::string>();
    demo_email_ = info.at("demo").at("email").get<std::string>();
    demo_password_ = info.at("demo").at("password").get<std::string>();

    const nlohmann::json credentials = {{"email", info.at("demo").at("email")},
                                        {"password", info.at("demo").at("password")}};
    const auto signed_in = send({"POST",
                                 url_ + "/auth/v1/token?grant_type=password",
                                 {{"apikey", publishable_key_}, {"Content-Type", "application/json"}},
                                 credentials.dump(),
                                 std::nullopt,
                                 std::nullopt});
    if (signed_in.status != 200) throw std::runtime_error("sign-in failed: " + signed_in.body);
    access_token_ = nlohmann::json::parse(signed_in.body).at("access_token").get<std::string>();
}

StandInBackend::~StandInBackend() {
    // The check matters: kill() with 0 or -1 would signal a whole process group or every process
    // it may reach. waitpid then blocks until the child has ended.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string StandInBackend::insert_file(nlohmann::json row) const {
    // row is a copy, so the caller's object stays as it was; an org_id already in it is replaced.
    row["org_id"] = org_id_;
    const auto r = send({"POST",
                         url_ + "/rest/v1/files",
                         {{"apikey", publishable_key_},
                          {"Authorization", "Bearer " + access_token_},
                          {"Content-Type", "application/json"},
                          {"Prefer", "return=representation"}},
                         row.dump(),
                         std::nullopt,
                         std::nullopt});
    // Integer division lets every 2xx status pass: 201 / 100 is 2. The Prefer header asks for the
    // stored rows in the answer, and the new id is taken from the first of them.
    if (r.status / 100 != 2) throw std::runtime_error("insert failed: " + r.body);
    const auto rows = nlohmann::json::parse(r.body);
    return rows.at(0).at("id").get<std::string>();
}

nlohmann::json StandInBackend::file_row(const std::string& id) const {
    const auto r = send({"GET",
                         url_ + "/rest/v1/files?id=eq." + id + "&select=*",
                         {{"apikey", publishable_key_}, {"Authorization", "Bearer " + access_token_}},
                         std::nullopt,
                         std::nullopt,
                         std::nullopt});
    if (r.status != 200) throw std::runtime_error("read failed: " + r.body);
    const auto rows = nlohmann::json::parse(r.body);
    // A filter without a match gives an empty array, which callers see as null and not as an
    // exception.
    return rows.empty() ? nlohmann::json(nullptr) : rows.at(0);
}

nlohmann::json StandInBackend::rest(const std::string& method, const std::string& path_and_query,
                                    const nlohmann::json& body) const {
    http::Request request{method,
                          url_ + "/rest/v1/" + path_and_query,
                          {{"apikey", publishable_key_},
                           {"Authorization", "Bearer " + access_token_},
                           {"Prefer", "return=representation"}},
                          std::nullopt,
                          std::nullopt,
                          std::nullopt};
    // A null body means that none is sent, and no Content-Type either; an empty object is still
    // sent, as "{}".
    if (!body.is_null()) {
        request.headers.push_back({"Content-Type", "application/json"});
        request.body = body.dump();
    }
    const auto r = send(request);
    if (r.status / 100 != 2) throw std::runtime_error(method + " " + path_and_query + " failed: " + r.body);
    // Empty text is not valid JSON and would make parse throw, so an answer without a body becomes
    // null.
    return r.body.empty() ? nlohmann::json(nullptr) : nlohmann::json::parse(r.body);
}

std::optional<std::string> StandInBackend::storage_object(const std::string& name) const {
    const auto r = send({"GET",
                         url_ + "/storage/v1/object/files/" + name,
                         {{"apikey", publishable_key_}, {"Authorization", "Bearer " + access_token_}},
                         std::nullopt,
                         std::nullopt,
                         std::nullopt});
    // Both statuses count as an absent object; other failures throw, so that they are not taken
    // for one.
    if (r.status == 404 || r.status == 400) return std::nullopt;
    if (r.status != 200) throw std::runtime_error("object read failed: " + r.body);
    return r.body;
}

nlohmann::json StandInBackend::control(const std::string& method, const std::string& path,
                                       const nlohmann::json& body) const {
    http::Request request{method, url_ + "/__control/" + path, {}, std::nullopt, std::nullopt, std::nullopt};
    if (!body.is_null()) {
        request.headers.push_back({"Content-Type", "application/json"});
        request.body = body.dump();
    }
    const auto r = send(request);
    // Stricter than rest(): a 201 or 204 throws here as well.
    if (r.status != 200) throw std::runtime_error("control " + path + " failed: " + r.body);
    return r.body.empty() ? nlohmann::json(nullptr) : nlohmann::json::parse(r.body);
}

nlohmann::json StandInBackend::requests(const std::string& prefix, long after) const {
    // prefix goes into the query as it is, so characters such as "&" or a space must already be
    // percent-encoded.
    return control("GET", "requests?prefix=" + prefix + "&after=" + std::to_string(after));
}

long StandInBackend::last_request_seq() const {
    const auto all = requests("/");
    // Takes the last entry as the latest, which relies on the list being in order of seq. An empty
    // list gives 0.
    return all.empty() ? 0 : all.back().at("seq").get<long>();
}

void StandInBackend::add_fault(const nlohmann::json& rule) const { control("POST", "faults", rule); }

int StandInBackend::hold_waiting(const std::string& name) const {
    return control("GET", "holds/" + name).at("waiting").get<int>();
}

void StandInBackend::release_hold(const std::string& name) const { control("POST", "holds/" + name + "/release"); }

// Removes the faults and sets the row delay back to 0. It sends no release for holds; that takes
// release_hold() with the name.
void StandInBackend::reset() const {
    control("DELETE", "faults");
    control("POST", "settings", {{"fileRowDelayMs", 0}});
}

// ordered_json keeps the members in the order written here, where plain json would sort them by
// name.
nlohmann::ordered_json StandInBackend::access() const {
    return {{"supabaseUrl", url_},
            {"publishableKey", publishable_key_},
            {"authToken", access_token_},
            {"orgId", org_id_}};
}

}  // namespace ondrel::testing
