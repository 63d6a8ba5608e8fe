#pragma once
// A desktop application registered in private XDG folders as the default for some content types; it
// appends every file it is started with to a record file and keeps the environment it was started with.
// Used to check what was handed to the desktop.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ondrel::testing {

class RecordingDefaultApp {
public:
    // Writes applications/ondrel-recorder.desktop under `data_home` and mimeapps.list under `config_home`.
    RecordingDefaultApp(const std::filesystem::path& data_home, const std::filesystem::path& config_home,
                        const std::vector<std::string>& content_types);

    // XDG variables for the child process.
    std::map<std::string, std::string> env() const;
    // Files started so far, waiting up to `timeout_ms` for at least `count` of them.
    std::vector<std::string> opened(std::size_t count = 1, int timeout_ms = 30000) const;
    // The environment ("NAME=value" each) of its latest start, read once `opened` has seen that start.
    std::vector<std::string> environment() const;

private:
    std::filesystem::path data_home_, config_home_, record_, environment_;
};

}  // namespace ondrel::testing
