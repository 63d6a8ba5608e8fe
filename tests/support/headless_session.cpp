/*
 * Starts the program with pipes on its standard input and output and exchanges one JSON value per
 * line with it. Requests carry ids from next_id_; wait_answer, wait_event and finish read the
 * output, and each line they read goes through absorb, which files it as an answer, an event or an
 * unaddressed answer. So an answer that arrives during a wait for something else is kept until it
 * is asked for. The stores have no lock, so a session belongs to one thread at a time.
 */
#include "support/headless_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/json/bounded.hpp"

extern char** environ;

namespace ondrel::testing {

HeadlessSession::HeadlessSession(const std::filesystem::path& root, std::map<std::string, std::string> extra_env)
    : data_home_(root / "data"), cache_home_(root / "cache"), tmp_dir_(root / "tmp") {
    std::filesystem::create_directories(data_home_);
    std::filesystem::create_directories(cache_home_);
    std::filesystem::create_directories(tmp_dir_);

    std::map<std::string, std::string> env;
    // The test's own environment comes first, then the private folders, then extra_env, so that a
    // later entry wins; an empty value in extra_env sets an empty variable rather than removing
    // it.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string kv = *e;
        const auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    env["XDG_DATA_HOME"] = data_home_.string();
    env["XDG_CACHE_HOME"] = cache_home_.string();
    env["TMPDIR"] = tmp_dir_.string();
    for (auto& [k, v] : extra_env) env[k] = v;
    std::vector<std::string> env_strings;
    for (auto& [k, v] : env) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    // Close-on-exec keeps the pipe ends out of the child apart from the two copies made below; a
    // stray copy of the input's write end would keep the child from seeing end of input.
    int in_pipe[2], out_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    std::string binary = ONDREL_BINARY;
    char arg0[] = "ondrel";
    char arg1[] = "--headless";
    char* argv[] = {arg0, arg1, nullptr};
    const int rc = posix_spawn(&pid_, binary.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // The child's ends are closed here, or the reads would not meet end of file when the child
    // exits.
    close(in_pipe[0]);
    close(out_pipe[1]);
    if (rc != 0) throw std::runtime_error(std::string("cannot start ondrel: ") + std::strerror(rc));
    to_child_ = in_pipe[1];
    from_child_ = out_pipe[0];
}

HeadlessSession::~HeadlessSession() {
    // End of input comes first and leaves the child up to 100 times 20 ms, two seconds, to end by
    // itself before SIGKILL.
    if (to_child_ >= 0) close(to_child_);
    if (pid_ > 0) {
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            usleep(20'000);
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    // Closed only after the child is reaped, so its last writes do not meet a broken pipe.
    if (from_child_ >= 0) close(from_child_);
}

void HeadlessSession::send(const Json& line) { send_text(line.dump()); }

void HeadlessSession::send_text(const std::string& line) {
    const std::string text = line + "\n";
    size_t off = 0;
    while (off < text.size()) {
        const ssize_t n = write(to_child_, text.data() + off, text.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("write to ondrel failed");
        }
        off += static_cast<size_t>(n);
    }
}

void HeadlessSession::queue_dialog(const std::vector<std::string>& paths) { send({{"dialog", {{"paths", paths}}}}); }
void HeadlessSession::queue_dialog_cancel() { send({{"dialog", "cancel"}}); }

bool HeadlessSession::read_line(std::string& line, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // A line already buffered is returned even when the deadline has passed; one read may
        // bring several lines or part of one.
        const auto nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{from_child_, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r <= 0) continue;
        char buf[65536];
        const ssize_t n = read(from_child_, buf, sizeof buf);
        // End of output or an error; a last piece without a line break stays in buffer_ and is not
        // returned.
        if (n <= 0) return false;
        buffer_.append(buf, static_cast<size_t>(n));
    }
}

Json HeadlessSession::parse_line(const std::string& text) {
    std::string error;
    auto value = json::parse_bounded<Json>(text, &error);
    if (!value) throw std::runtime_error("ondrel wrote a line that is not JSON: " + error);
    return std::move(*value);
}

// An event goes by its "event" key even if it also has an id; a message that fits none of the
// three kinds is dropped.
void HeadlessSession::absorb(const Json& msg) {
    if (msg.contains("event")) {
        events_.push_back(msg);
    } else if (msg.contains("id") && msg["id"].is_number_integer()) {
        answers_[msg["id"].get<int>()] = msg;
    } else if (msg.contains("id") && msg["id"].is_null()) {
        unaddressed_.push_back(msg);
    }
}

Json HeadlessSession::call(const std::string& cmd, const Json& args, const std::string& window,
                           std::chrono::seconds timeout) {
    Json line{{"cmd", cmd}, {"args", args}};
    if (window != "main") line["window"] = window;
    return request(std::move(line), timeout);
}

Json HeadlessSession::request(Json line, std::chrono::seconds timeout) {
    const int id = next_id_++;
    line["id"] = id;
    send(line);
    return wait_answer(id, timeout);
}

std::string HeadlessSession::grant_file_bank_folder(const std::filesystem::path& folder,
                                                    const std::string& conversation) {
    // The picker's reply is queued first, because call() blocks until the command that needs it
    // has answered.
    queue_dialog({folder.string()});
    const auto a = call(
        "grant_file_bank_paths",
        {{"request", {{"conversationId", conversation}, {"selectionKind", "folder"}, {"extensions", Json::array()}}}});
    if (!a.value("ok", false)) throw std::runtime_error("grant failed: " + a.dump());
    return a["value"]["grantToken"].get<std::string>();
}

int HeadlessSession::start(const std::string& cmd, const Json& args) {
    const int id = next_id_++;
    send(Json{{"id", id}, {"cmd", cmd}, {"args", args}});
    return id;
}

Json HeadlessSession::wait_answer(int id, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Answers to other ids are stored on the way, so requests begun with start() can be collected
    // in any order.
    while (!answers_.contains(id)) {
        std::string text;
        if (!read_line(text, deadline)) throw std::runtime_error("no answer to request " + std::to_string(id));
        absorb(parse_line(text));
    }
    return answers_[id];
}

std::optional<Json> HeadlessSession::wait_event(const std::string& name, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // events_taken_ passes over events of other names for good: with A and B read, a wait for
        // B leaves a later wait for A only the newer events, though events() still lists both.
        for (; events_taken_ < events_.size(); ++events_taken_) {
            if (events_[events_taken_]["event"] == name) return events_[events_taken_++];
        }
        std::string text;
        if (!read_line(text, deadline)) return std::nullopt;
        absorb(parse_line(text));
    }
}

int HeadlessSession::wait_for_exit(std::chrono::steady_clock::time_point deadline) {
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // Marks the child as reaped, so the destructor neither waits for it nor kills it.
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        usleep(10'000);
    }
    return -1;
}

int HeadlessSession::end_by_signal(int signal, std::chrono::seconds timeout) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    return wait_for_exit(deadline);
}

int HeadlessSession::finish(std::chrono::seconds timeout) {
    if (to_child_ >= 0) {
        close(to_child_);
        to_child_ = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Reading to the end keeps the child from blocking on a full pipe, and files its last lines.
    // If the deadline passes here, wait_for_exit returns -1 at once.
    std::string text;
    while (read_line(text, deadline)) absorb(parse_line(text));
    return wait_for_exit(deadline);
}

}  // namespace ondrel::testing
