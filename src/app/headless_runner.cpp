/*
 * Serves calls that arrive as lines of JSON. run_headless reads line by line and handle_line
 * either queues a dialog answer or builds a PageCall for the bridge, whose answer callback writes
 * the reply line under the call's id. Replies may come from tasks after later lines have been
 * read, so the id is what pairs them with their calls. At the end of the input the running work
 * gets a bounded time to finish.
 */
#include "app/headless_runner.hpp"

#include <cstring>
#include <string>

#include <spdlog/spdlog.h>

#include "base/json/bounded.hpp"
#include "base/permissions/page_url.hpp"
#include "platform/os/line_reader.hpp"

namespace ondrel {

namespace {

// The answer line of the call `id`.
AnswerFn answer_line(HeadlessShell& shell, json::Json id) {
    // The callback keeps its own copy of the id but only a reference to the shell, which must
    // outlive every pending call.
    return [&shell, id = std::move(id)](CommandAnswer answer) {
        if (answer.written) {
            // The line {"id":…,"ok":…,"value":…} (or "error"), the value writing itself into it.
            std::string text = "{\"id\":";
            // Bytes in the id that are not valid UTF-8 are replaced; the default handler would
            // throw and the call would get no reply.
            text += id.dump(-1, ' ', false, json::Json::error_handler_t::replace);
            text += answer.ok ? ",\"ok\":true,\"value\":" : ",\"ok\":false,\"error\":";
            answer.written->append_json(text, false);
            text += "}\n";
            shell.write_line_text(std::move(text));
            return;
        }
        json::Json out;
        out["id"] = id;
        out["ok"] = answer.ok;
        out[answer.ok ? "value" : "error"] = std::move(answer.value);
        shell.write_line(out);
    };
}

void handle_line(const Bridge& bridge, HeadlessShell& shell, const std::string& line) {
    std::string error;
    // A refused line is answered under the id it gave, as far as the line could be read.
    json::MemberOnRefusal<json::Json> refused_id{"id"};
    auto parsed = json::parse_bounded<json::Json>(line, &error, &refused_id);
    if (!parsed) {
        shell.write_line(
            {{"id", refused_id.value.value_or(nullptr)}, {"ok", false}, {"error", "invalid input line: " + error}});
        return;
    }
    json::Json msg = std::move(*parsed);
    if (!msg.is_object()) {
        shell.write_line({{"id", nullptr}, {"ok", false}, {"error", "invalid input line: not an object"}});
        return;
    }
    // Checked before cmd, so a line holding both counts as a dialog answer. A valid one gets no
    // reply line of its own.
    if (const auto d = msg.find("dialog"); d != msg.end()) {
        if (d->is_string() && *d == "cancel") {
            shell.queue_dialog_answer(std::nullopt);
        } else if (d->is_object() && d->contains("paths") && (*d)["paths"].is_array()) {
            std::vector<std::string> paths;
            for (const auto& p : (*d)["paths"]) {
                // Entries that are not strings are dropped: [\"a\", 1, \"b\"] queues a and b.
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
    PageCall call{window, origin, msg["cmd"].get<std::string>(), {}, nullptr};
    // The line was read within the bounds already: its arguments go on as they were parsed.
    if (const auto a = msg.find("args"); a != msg.end()) {
        // Moves the arguments out of msg, so nothing after this may read them there.
        call.args = std::move(*a);
    } else {
        call.args = json::Json::object();
    }
    call.answer = answer_line(shell, id);
    bridge.handle(std::move(call));
}

}  // namespace

int run_headless(const Bridge& bridge, HeadlessShell& shell, int input, std::chrono::milliseconds drain) {
    LineReader in(input);
    std::string line;
    // The exit code is checked before each read, so once it is set no further line is taken.
    while (!shell.exit_code() && in.next(line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        handle_line(bridge, shell, line);
    }
    if (in.error() != 0) spdlog::warn("headless: reading the input failed: {}", std::strerror(in.error()));
    // No further dialog answer can be read from here on, so the queue is closed before the wait
    // for running work.
    shell.close_dialog_queue();
    if (!bridge.app.tasks().wait_idle(drain)) {
        spdlog::warn("headless: work still running after {} ms; exiting", drain.count());
    }
    shell.flush();
    // Running out of time above only logs a warning: unless the shell has set an exit code, the
    // result is 0.
    return shell.exit_code().value_or(0);
}

}  // namespace ondrel
