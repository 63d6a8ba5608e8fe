/*
 * Makes a shell script the default handler for the given content types and reads back what it was
 * started with. The constructor writes the script, the desktop entries and mimeapps.list; env()
 * then gives a child process the variables that lead it there. After that the two sides share only
 * two text files: the script writes them, and opened() and environment() read them afresh at each
 * call.
 */
#include "support/recording_default_app.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.hpp"

namespace ondrel::testing {

RecordingDefaultApp::RecordingDefaultApp(const std::filesystem::path& data_home,
                                         const std::filesystem::path& config_home,
                                         const std::vector<std::string>& content_types)
    : data_home_(data_home),
      config_home_(config_home),
      record_(config_home / "opened.txt"),
      environment_(config_home / "environment.txt") {
    std::filesystem::create_directories(data_home_ / "applications");
    std::filesystem::create_directories(config_home_);
    const auto script = config_home_ / "record.sh";
    // The environment first: a start counts as seen once its files are recorded.
    write_file(script, "#!/bin/sh\nenv > '" + environment_.string() +
                           "'\nfor f in \"$@\"; do printf '%s\\n' \"$f\" >> '" + record_.string() + "'; done\n");
    // The desktop entries name the script itself in Exec, so it needs the execute bit.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Files are recorded as paths (%F); addresses of a scheme ("x-scheme-handler/mailto") as given (%U).
    std::string file_types, scheme_types, defaults = "[Default Applications]\n";
    for (const auto& t : content_types) {
        const bool scheme = t.starts_with("x-scheme-handler/");
        (scheme ? scheme_types : file_types) += t + ";";
        // For example, text/plain adds "text/plain;" to file_types and the line
        // "text/plain=ondrel-recorder.desktop" to defaults.
        defaults += t + (scheme ? "=ondrel-url-recorder.desktop\n" : "=ondrel-recorder.desktop\n");
    }
    const auto entry = [&](const char* name, const char* field, const std::string& types) {
        write_file(data_home_ / "applications" / name,
                   "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script.string() + " " + field +
                       "\nMimeType=" + types + "\nNoDisplay=true\n");
    };
    entry("ondrel-recorder.desktop", "%F", file_types);
    if (!scheme_types.empty()) entry("ondrel-url-recorder.desktop", "%U", scheme_types);
    write_file(config_home_ / "mimeapps.list", defaults);
}

std::map<std::string, std::string> RecordingDefaultApp::env() const {
    return {{"XDG_DATA_HOME", data_home_.string()},
            {"XDG_CONFIG_HOME", config_home_.string()},
            {"XDG_DATA_DIRS", data_home_.string() + ":/usr/share"}};
}

std::vector<std::string> RecordingDefaultApp::opened(std::size_t count, int timeout_ms) const {
    std::vector<std::string> lines;
    // Reads the whole record again every 50 ms until it has enough lines or the waits add up to
    // timeout_ms, then returns what is there, possibly fewer than count. A timeout of 0 reads
    // once; a record that does not exist yet counts as empty.
    for (int waited = 0;; waited += 50) {
        lines.clear();
        std::ifstream in(record_);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        if (lines.size() >= count || waited >= timeout_ms) return lines;
        usleep(50'000);
    }
}

std::vector<std::string> RecordingDefaultApp::environment() const {
    std::vector<std::string> lines;
    std::ifstream in(environment_);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

}  // namespace ondrel::testing
