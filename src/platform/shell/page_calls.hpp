#pragma once
// A call from a page as a shell hands it over, its one answer, and who takes such calls: the shell
// knows nothing of commands or permissions.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/json/self_written.hpp"

namespace ondrel {

// The one answer to a call: a value, or an error value (an argument-error text or an AppError object).
// A value of thousands of entries may come as a record that writes its own text instead: `written`
// set, `value` null.
struct CommandAnswer {
    bool ok = false;
    nlohmann::ordered_json value;
    std::shared_ptr<const json::SelfWritten> written = nullptr;
};

// The answer's value, read back from its text when it came written.
nlohmann::ordered_json value_of(const CommandAnswer& answer);

using AnswerFn = std::function<void(CommandAnswer)>;

struct PageCall {
    std::string window_label;  // from our own window record, never from the page
    std::string origin;        // from the web view's current address
    std::string key;           // command name or "plugin:<service>|<command>"
    std::string args_json;     // argument object as text
    AnswerFn answer;
    // The arguments already parsed within the bounds (the headless protocol reads each line whole); when
    // set, `args_json` is not read.
    std::optional<nlohmann::ordered_json> args = std::nullopt;
};

// Takes every call from a page and answers it exactly once, on any thread.
class PageCalls {
public:
    virtual void handle(PageCall call) const = 0;

protected:
    ~PageCalls() = default;
};

}  // namespace ondrel
