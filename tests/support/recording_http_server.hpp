#pragma once
// A local HTTP/1.1 server for tests: records every request exactly as received (header order, raw body)
// and answers each one from a script.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ondrel::testing {

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header with this name (any case), or "".
    std::string header(std::string_view name) const;
};

struct ScriptedResponse {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds delay{0};  // before the head is sent
    bool cut_body = false;               // announce the body, send half of it and close
    bool stall_body = false;             // announce the body, send half of it, then nothing until the client goes
};

class RecordingHttpServer {
public:
    using Script = std::function<ScriptedResponse(const RecordedRequest&)>;

    explicit RecordingHttpServer(Script script = {});
    ~RecordingHttpServer();
    RecordingHttpServer(const RecordingHttpServer&) = delete;
    RecordingHttpServer& operator=(const RecordingHttpServer&) = delete;

    std::string url() const;  // "http://127.0.0.1:PORT"
    void set_script(Script script);
    std::vector<RecordedRequest> requests() const;
    // The most requests that were being answered at the same time.
    int max_in_flight() const { return max_in_flight_.load(); }

private:
    void accept_loop();
    void serve(int fd);

    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> in_flight_{0};
    std::atomic<int> max_in_flight_{0};
    mutable std::mutex mutex_;
    Script script_;
    std::vector<RecordedRequest> requests_;
    std::vector<int> connections_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace ondrel::testing
