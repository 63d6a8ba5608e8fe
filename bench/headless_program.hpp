#pragma once
// `ondrel --headless` as the page's shell drives it, for the benchmarks: request lines written to its
// input, its output read in blocks, event lines counted and passed over, the answer line's text handed
// back unparsed (the reader's own parse stays out of the time).

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/child_process.hpp"

namespace ondrel::bench {

// `ondrel --headless` with a pipe on each side; its log goes to a file. Ended by closing its input.
class HeadlessProgram {
public:
    explicit HeadlessProgram(const std::filesystem::path& root) {
        for (const char* d : {"data", "cache", "tmp"}) std::filesystem::create_directories(root / d);
        auto env = ondrel::testing::environment_with({{"XDG_DATA_HOME", (root / "data").string()},
                                                      {"XDG_CACHE_HOME", (root / "cache").string()},
                                                      {"TMPDIR", (root / "tmp").string()}});
        std::vector<char*> envp;
        for (auto& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        const int log = ::open((root / "program.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        if (log >= 0) posix_spawn_file_actions_adddup2(&fa, log, 2);
        char arg0[] = "ondrel";
        char arg1[] = "--headless";
        char* argv[] = {arg0, arg1, nullptr};
        const int rc = ::posix_spawn(&pid_, ONDREL_BINARY, &fa, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        if (log >= 0) ::close(log);
        if (rc != 0) throw std::runtime_error("cannot start ondrel");
        to_ = in[1];
        from_ = out[0];
    }
    ~HeadlessProgram() {
        ::close(to_);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (::waitpid(pid_, &status, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            ::usleep(10'000);
        }
        ::close(from_);
    }
    HeadlessProgram(const HeadlessProgram&) = delete;
    HeadlessProgram& operator=(const HeadlessProgram&) = delete;

    void send(const std::string& line) {
        std::string text = line + "\n";
        for (std::size_t off = 0; off < text.size();) {
            const ssize_t n = ::write(to_, text.data() + off, text.size() - off);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw std::runtime_error("write to ondrel failed");
            off += static_cast<std::size_t>(n);
        }
    }

    // Reads lines until the answer to `id`; counts the event lines on the way. The answer's text.
    std::string answer_of(int id, std::size_t& events, std::chrono::seconds timeout = std::chrono::seconds(600)) {
        const std::string head = "{\"id\":" + std::to_string(id) + ",";
        static constexpr std::string_view kEvent = "{\"event\":";
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            std::size_t nl;
            while ((nl = buffer_.find('\n', scanned_)) != std::string::npos) {
                const std::string_view line(buffer_.data() + start_, nl - start_);
                start_ = scanned_ = nl + 1;
                if (line.starts_with(head)) return std::string(line);
                if (line.starts_with(kEvent)) ++events;
            }
            buffer_.erase(0, start_);
            start_ = 0;
            scanned_ = buffer_.size();
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0) throw std::runtime_error("no answer to request " + std::to_string(id));
            pollfd p{from_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char block[1 << 16];
            const ssize_t n = ::read(from_, block, sizeof block);
            if (n <= 0) throw std::runtime_error("ondrel ended before answering");
            buffer_.append(block, static_cast<std::size_t>(n));
            bytes_read_ += static_cast<std::size_t>(n);
        }
    }

    pid_t pid() const { return pid_; }
    // Processor time the program's threads have had so far, in seconds (each thread's schedstat).
    double cpu_seconds() const {
        double total = 0;
        const std::filesystem::path tasks = "/proc/" + std::to_string(pid_) + "/task";
        std::error_code ec;
        for (const auto& t : std::filesystem::directory_iterator(tasks, ec)) {
            if (FILE* f = std::fopen((t.path() / "schedstat").c_str(), "r")) {
                unsigned long long ns = 0;
                if (std::fscanf(f, "%llu", &ns) == 1) total += static_cast<double>(ns) * 1e-9;
                std::fclose(f);
            }
        }
        return total;
    }
    // Page faults the program has taken so far, all its threads (the tenth field of its stat line).
    unsigned long long minor_faults() const {
        unsigned long long faults = 0;
        if (FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/stat").c_str(), "r")) {
            // The name in parentheses may hold spaces: the fields are counted from its closing one.
            char line[1024];
            if (std::fgets(line, sizeof line, f) != nullptr) {
                if (const char* at = std::strrchr(line, ')')) {
                    if (std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %llu", &faults) != 1) faults = 0;
                }
            }
            std::fclose(f);
        }
        return faults;
    }
    // Keeps every thread the program has on `cpu` (threads it starts later inherit it from theirs).
    void pin_to(int cpu) const {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        std::error_code ec;
        for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec)) {
            ::sched_setaffinity(std::atoi(t.path().filename().c_str()), sizeof set, &set);
        }
    }
    std::size_t bytes_read() const { return bytes_read_; }

    // Grants `folder` as the page does (the picker's answer queued, then the grant command) under request
    // id `id`; the grant token, or "" with the answer on stderr.
    std::string grant_folder(const std::filesystem::path& folder, int id) {
        using Json = nlohmann::ordered_json;
        send(R"({"dialog":{"paths":[)" + Json(folder.string()).dump() + "]}}");
        send(Json{
            {"id", id},
            {"cmd", "grant_file_bank_paths"},
            {"args",
             {{"request", {{"conversationId", "bench"}, {"selectionKind", "folder"}, {"extensions", Json::array()}}}}}}
                 .dump());
        std::size_t events = 0;
        const auto grant = Json::parse(answer_of(id, events, std::chrono::seconds(120)));
        if (!grant.value("ok", false)) {
            std::fprintf(stderr, "grant failed: %s\n", grant.dump().c_str());
            return {};
        }
        return grant["value"]["grantToken"].get<std::string>();
    }

private:
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string buffer_;
    std::size_t start_ = 0;    // where the next line begins
    std::size_t scanned_ = 0;  // bytes before it hold no line's end
    std::size_t bytes_read_ = 0;
};

}  // namespace ondrel::bench
