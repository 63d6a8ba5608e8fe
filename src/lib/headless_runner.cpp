/*
 * Drives the bridge from a stream of JSON lines instead of a window. Each line that is not blank
 * either queues an answer for a dialog or becomes a page call, whose reply is written back with
 * the caller's id. Input ends at end of stream or once the shell has an exit code, and running
 * work then gets a limited time to finish.
 */
#include "lib/headless_runner.hpp"

#include <string>

#include <spdlog/spdlog.h>

#include "lib/json/bounded.hpp"
#include "lib/json/top_level_member.hpp"
#include "lib/permissions/page_url.hpp"

namespace ondrel {

namespace {

// The id a caller gave a line that is refused, as far as the line could be read; null when it could not.
json::Json readable_id(const std::string& line) {
    // The full parse has already failed here, so the id is looked for in the raw text to let the
    // caller match the error to its request.
    auto id = json::scalar_top_level_member(line, "id");
    return id ? json::Json(std::move(*id)) : json::Json(nullptr);
}

void handle_line(const Bridge& bridge, HeadlessShell& shell, const std::string& line) {
    std::string error;
    auto parsed = json::parse_bounded<json::Json>(line, &error);
    if (!parsed) {
        shell.write_line({{"id", readable_id(line)}, {"ok", false}, {"error", "invalid input line: " + error}});
        return;
    }
    json::Json msg = std::move(*parsed);
    if (!msg.is_object()) {
        shell.write_line({{"id", nullptr}, {"ok", false}, {"error", "invalid input line: not an object"}});
        return;
    }
    // A dialog member takes precedence over cmd, and an accepted dialog answer writes no reply
    // line.
    if (const auto d = msg.find("dialog"); d != msg.end()) {
        if (d->is_string() && *d == "cancel") {
            shell.queue_dialog_answer(std::nullopt);
        } else if (d->is_object() && d->contains("paths") && (*d)["paths"].is_array()) {
            std::vector<std::string> paths;
            for (const auto& p : (*d)["paths"]) {
                // Entries that are not strings are dropped, so [1, "a"] queues just "a". An empty
                // list is still queued as a list, unlike a cancel, which queues nullopt.
                if (p.is_string()) paths.push_back(p.get<std::string>());
            }
            shell.queue_dialog_answer(std::move(paths));
        } else {
            const json::Json id = msg.contains("id") ? msg["id"] : json::Json(nullptr);
            shell.write_line({{"id", id}, {"ok", false}, {"error", "invalid dialog answer"}});
        }
        return;
    }
    const json::Json id = msg.contains("id") ? msg["id"] : json::Json(nullptr);
    if (!msg.contains("cmd") || !msg["cmd"].is_string()) {
        shell.write_line({{"id", id}, {"ok", false}, {"error", "invalid input line: missing cmd"}});
        return;
    }
    std::string window = "main";
    if (msg.contains("window") && msg["window"].is_string()) window = msg["window"].get<std::string>();
    // A test may also say which page address the call comes from.
    std::string origin(kAppOrigin);
    if (msg.contains("origin") && msg["origin"].is_string()) origin = msg["origin"].get<std::string>();
    const auto args = msg.contains("args") ? msg["args"] : json::Json::object();
    PageCall call{window, origin, msg["cmd"].get<std::string>(), args.dump(), nullptr};
    // The id is captured by value because the answer may arrive after this function has returned;
    // the shell is held by reference and must still exist then.
    call.answer = [&shell, id](CommandAnswer answer) {
        json::Json out;
        out["id"] = id;
        out["ok"] = answer.ok;
        out[answer.ok ? "value" : "error"] = std::move(answer.value);
        shell.write_line(out);
    };
    bridge.handle(std::move(call));
}

}  // namespace

int run_headless(const Bridge& bridge, HeadlessShell& shell, std::istream& in, std::chrono::milliseconds drain) {
    std::string line;
    while (!shell.exit_code() && std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        handle_line(bridge, shell, line);
    }
    // No further dialog answers can come once reading has stopped, so the queue is closed before
    // the wait for running tasks.
    shell.close_dialog_queue();
    if (!bridge.app.tasks().wait_idle(drain)) {
        spdlog::warn("headless: work still running after {} ms; exiting", drain.count());
    }
    return shell.exit_code().value_or(0);
}

}  // namespace ondrel
