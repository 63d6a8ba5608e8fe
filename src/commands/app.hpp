#pragma once
// The application handle that commands receive: shell, shared state, task pools, clock and folders.

#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/app_paths.hpp"
#include "commands/app_state.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/task_pool.hpp"
#include "platform/shell/shell.hpp"

namespace ondrel {

class App {
public:
    App(Shell& shell, AppPaths paths, Clock& clock = SystemClock::instance());

    Shell& shell() { return shell_; }
    AppState& state() { return state_; }
    // Commands and background tasks.
    TaskPool& tasks() { return tasks_; }
    // Blocking work a command hands off (parsing, hashing, waits on callbacks).
    TaskPool& blocking() { return blocking_; }
    Clock& clock() { return clock_; }
    const AppPaths& paths() const { return paths_; }

    void emit(std::string_view event, const nlohmann::ordered_json& payload) { shell_.emit(event, payload); }
    void emit_written(std::string_view event, const json::SelfWritten& payload) { shell_.emit_written(event, payload); }

    template <class T>
    T& get() const {
        return state_.get<T>();
    }

private:
    Shell& shell_;
    AppPaths paths_;
    Clock& clock_;
    AppState state_;
    TaskPool tasks_;
    TaskPool blocking_;
};

}  // namespace ondrel
