#pragma once
// One call of a named command from a page, and what a command body sees of it.

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.hpp"
#include "base/json/bounded.hpp"
#include "base/json/strict_reader.hpp"
#include "commands/app.hpp"
#include "platform/shell/page_calls.hpp"
#include "services/sentry/capture.hpp"

namespace ondrel {

using json::Json;

struct CommandCall {
    std::string name;
    std::string args_json;  // the argument object as text; parsed on a worker, never on the event loop
    std::string window_label;
    AnswerFn answer;
    // Arguments that were parsed within the bounds already; when set, `args_json` is not read.
    std::optional<Json> args = std::nullopt;
};

// An argument that could not be taken; its text is the answer as it stands.
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CommandInvocation {
public:
    CommandInvocation(App& app, std::string command, Json args, std::string window_label)
        : app_(app), args_(std::move(args)), window_label_(std::move(window_label)) {
        context_.command = std::move(command);
    }

    CommandInvocation(const CommandInvocation&) = delete;
    CommandInvocation& operator=(const CommandInvocation&) = delete;
    ~CommandInvocation() {
        while (!kept_.empty()) kept_.pop_back();
    }

    App& app() { return app_; }
    const std::string& command() const { return context_.command; }
    const std::string& window_label() const { return window_label_; }

    // Takes one argument by its key. Optional types accept an absent key or null.
    template <class T>
    T arg(std::string_view key) {
        const auto it = args_.find(key);
        if (it == args_.end()) return absent<T>(key);
        return read_arg<T>(key, *it);
    }

    // Kept until the call has been answered, then let go, the last kept first: what a body need not take
    // down before its answer.
    void keep_until_answered(std::shared_ptr<const void> kept) { kept_.push_back(std::move(kept)); }

    void tag(std::string name, std::string value) { context_.tags.emplace_back(std::move(name), std::move(value)); }
    void extra(std::string name, Json value) { context_.extras.emplace_back(std::move(name), std::move(value)); }

    CaptureContext& capture_context() { return context_; }

private:
    template <class T>
    T absent(std::string_view key) {
        if constexpr (json::IsOptional<T>::value) {
            return std::nullopt;
        } else {
            throw ArgumentError(
                invalid_text(key, "command " + command() + " missing required key " + std::string(key)));
        }
    }

    template <class T>
    T read_arg(std::string_view key, const Json& value) {
        try {
            return json::read<T>(value);
        } catch (const json::ReadError& e) {
            throw ArgumentError(invalid_text(key, e.what()));
        }
    }

    std::string invalid_text(std::string_view key, const std::string& why) const {
        return "invalid args `" + std::string(key) + "` for command `" + command() + "`: " + why;
    }

    App& app_;
    Json args_;
    std::string window_label_;
    CaptureContext context_;
    std::vector<std::shared_ptr<const void>> kept_;
};

using CommandBody = Result<Json> (*)(CommandInvocation&);
// A command whose answer is a record that writes its own text (thousands of entries are then never
// built as one JSON value).
using WrittenAnswer = std::shared_ptr<const json::SelfWritten>;
using WrittenBody = Result<WrittenAnswer> (*)(CommandInvocation&);

// Exactly one of the two bodies is set.
struct CommandSpec {
    std::string_view name;
    std::string_view feature;
    std::string_view operation;
    bool reports;
    CommandBody body;
    WrittenBody written_body = nullptr;
};

}  // namespace ondrel
