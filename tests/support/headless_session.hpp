#pragma once
// Drives `ondrel --headless` as a child process: JSON lines in, answers and events out.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ondrel::testing {

using Json = nlohmann::ordered_json;

class HeadlessSession {
public:
    // `root` holds the private XDG_DATA_HOME, XDG_CACHE_HOME and TMPDIR of the child.
    explicit HeadlessSession(const std::filesystem::path& root, std::map<std::string, std::string> extra_env = {});
    ~HeadlessSession();
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;

    void send(const Json& line);
    // Sends one line as it stands (a line too deep for the test's own JSON writer, say).
    void send_text(const std::string& line);
    void queue_dialog(const std::vector<std::string>& paths);
    void queue_dialog_cancel();

    // Sends a command and waits for its answer ({"id","ok","value"|"error"}).
    Json call(const std::string& cmd, const Json& args, const std::string& window = "main",
              std::chrono::seconds timeout = std::chrono::seconds(60));

    // Sends a prepared line (its id is set here) and waits for its answer.
    Json request(Json line, std::chrono::seconds timeout = std::chrono::seconds(60));

    // Grants `folder` to the conversation's file bank through the folder picker; answers the grant token.
    std::string grant_file_bank_folder(const std::filesystem::path& folder, const std::string& conversation = "c1");

    // Sends a command without waiting; its answer comes from wait_answer with the returned id.
    int start(const std::string& cmd, const Json& args);
    Json wait_answer(int id, std::chrono::seconds timeout = std::chrono::seconds(60));

    // Waits for the next event of that name (events seen earlier count too).
    std::optional<Json> wait_event(const std::string& name, std::chrono::seconds timeout = std::chrono::seconds(60));
    std::vector<Json> events() const { return events_; }
    // Answers to lines that could not be read far enough to find their id.
    std::vector<Json> unaddressed_answers() const { return unaddressed_; }

    // Closes the input and waits for the exit code.
    int finish(std::chrono::seconds timeout = std::chrono::seconds(60));
    // Sends `signal` to the program and waits for it to end: its exit code, 128 + the signal that ended it,
    // or -1 when it did not end in time.
    int end_by_signal(int signal, std::chrono::seconds timeout = std::chrono::seconds(30));

    const std::filesystem::path& data_home() const { return data_home_; }
    const std::filesystem::path& cache_home() const { return cache_home_; }
    const std::filesystem::path& tmp_dir() const { return tmp_dir_; }

private:
    bool read_line(std::string& line, std::chrono::steady_clock::time_point deadline);
    static Json parse_line(const std::string& text);
    void absorb(const Json& msg);
    // The program's exit code (128 + signal when a signal ended it), or -1 when it is still running at `deadline`.
    int wait_for_exit(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    std::string buffer_;
    int next_id_ = 1;
    std::map<int, Json> answers_;
    std::vector<Json> events_;
    std::vector<Json> unaddressed_;
    std::size_t events_taken_ = 0;
    std::filesystem::path data_home_, cache_home_, tmp_dir_;
};

}  // namespace ondrel::testing
