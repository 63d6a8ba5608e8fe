/*
 * Looks a command up by name, starts a task for it and turns whatever its body does into one
 * answer. invoke_handler finds the row and spawns run_command, which reads the arguments, labels
 * the capture context, runs the body and sorts the outcome into value, returned error, bad
 * argument or unexpected exception. The answer callback travels with the call from the start and
 * is held by an AnswerOnce.
 */
#include "app/dispatcher.hpp"

#include <cxxabi.h>

#include <exception>
#include <optional>
#include <typeinfo>

#include <spdlog/spdlog.h>

#include "base/json/bounded.hpp"
#include "base/scrub/scrub_log_text.hpp"

namespace ondrel {

namespace {

// Guarantees one answer per call, whatever happens in between.
class AnswerOnce {
public:
    AnswerOnce(AnswerFn fn, std::string command) : fn_(std::move(fn)), command_(std::move(command)) {}
    AnswerOnce(const AnswerOnce&) = delete;
    AnswerOnce& operator=(const AnswerOnce&) = delete;
    // Covers the ways out of run_command that sent nothing, such as an exception while the
    // arguments are being read, before its try block. After a send, fn_ is empty and this does
    // nothing.
    ~AnswerOnce() {
        if (fn_) send({false, Json("Command " + command_ + " failed unexpectedly")});
    }
    void send(CommandAnswer answer) {
        if (!fn_) return;
        auto fn = std::move(fn_);
        // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
        // This happens before the call, so a callback that throws is not tried a second time.
        fn_ = nullptr;
        try {
            fn(std::move(answer));
        } catch (const std::exception& e) {
            spdlog::error("answering {} failed: {}", command_, e.what());
        }
    }

private:
    AnswerFn fn_;
    std::string command_;
};

std::string demangled_type_name(const std::type_info& info) {
    int status = 0;
    char* name = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
    std::string out = (status == 0 && name != nullptr) ? name : info.name();
    // __cxa_demangle allocates the name with malloc, so it is freed here once copied; freeing null
    // after a failure does nothing.
    std::free(name);
    return out;
}

// Arguments too deep to read safely are refused (nullopt); any other non-object counts as no keys at all.
std::optional<Json> parse_args(const std::string& text) {
    if (text.empty()) return Json::object();
    std::string error;
    auto j = json::parse_bounded<Json>(text, &error);
    if (j && j->is_object()) return std::move(*j);
    // Malformed text also ends up as an empty object below; the depth case is told apart only by
    // comparing the error text.
    if (!j && error == json::depth_error_text()) return std::nullopt;
    return Json::object();
}

// One line per failed command in the log, cleaned as crash reports are.
void log_failure(std::string_view command, std::string_view what) {
    spdlog::warn("command {} failed: {}", command, scrub::scrub_log_text(what));
}

}  // namespace

const CommandSpec* find_command(std::string_view name) {
    for (const auto& spec : command_table()) {
        if (spec.name == name) return &spec;
    }
    return nullptr;
}

bool invoke_handler(App& app, CommandCall call) {
    const CommandSpec* spec = find_command(call.name);
    if (spec == nullptr) return false;
    // The task owns the call but only refers to app, which must outlive it. The lambda is mutable
    // so that the call can be moved on.
    app.tasks().spawn([&app, spec, call = std::move(call)]() mutable { run_command(app, *spec, std::move(call)); });
    return true;
}

namespace {
// The call's arguments as its body reads them. Nullopt: too deep to read.
std::optional<CommandInvocation> invocation_of(App& app, const CommandSpec& spec, CommandCall& call) {
    std::optional<Json> args;
    if (call.args) {
        // Any other non-object counts as no keys at all, as for a text.
        args = call.args->is_object() ? std::move(*call.args) : Json::object();
    } else {
        args = parse_args(call.args_json);
    }
    if (!args) return std::nullopt;
    return std::make_optional<CommandInvocation>(app, std::string(spec.name), std::move(*args),
                                                 std::move(call.window_label));
}
}  // namespace

void run_command(App& app, const CommandSpec& spec, CommandCall call) {
    // Taken out of the call before the arguments are read, so that a failure there is answered
    // too.
    AnswerOnce answer(std::move(call.answer), std::string(spec.name));
    auto invocation = invocation_of(app, spec, call);
    if (!invocation) {
        answer.send(
            {false, Json("invalid args for command `" + std::string(spec.name) + "`: " + json::depth_error_text())});
        return;
    }
    CommandInvocation& inv = *invocation;
    inv.capture_context().feature = spec.feature;
    inv.capture_context().operation = spec.operation;
    const auto refuse = [&](const AppError& error) {
        log_failure(spec.name, std::string(error.variant_name()) + ": " + error.message());
        if (spec.reports) capture_app_error(error, inv.capture_context());
        answer.send({false, error.to_json()});
    };
    try {
        if (spec.written_body != nullptr) {
            Result<WrittenAnswer> result = spec.written_body(inv);
            if (result) {
                answer.send({true, nullptr, std::move(*result)});
            } else {
                refuse(result.error());
            }
            return;
        }
        Result<Json> result = spec.body(inv);
        if (result) {
            answer.send({true, std::move(*result)});
            return;
        }
        refuse(result.error());
    } catch (const ArgumentError& e) {
        // Answered with its own text and not captured, whereas the handlers below capture the
        // exception and give the page a fixed text.
        log_failure(spec.name, e.what());
        answer.send({false, Json(e.what())});
    } catch (const std::exception& e) {
        // typeid on a reference to a polymorphic object yields its dynamic type, so the log names
        // the class actually thrown.
        log_failure(spec.name, demangled_type_name(typeid(e)) + ": " + e.what());
        capture_unexpected_exception(demangled_type_name(typeid(e)), e.what(), inv.capture_context());
        answer.send({false, Json("Command " + std::string(spec.name) + " failed unexpectedly")});
    } catch (...) {
        log_failure(spec.name, "unknown exception");
        capture_unexpected_exception("panic", "unknown exception", inv.capture_context());
        answer.send({false, Json("Command " + std::string(spec.name) + " failed unexpectedly")});
    }
}

}  // namespace ondrel
