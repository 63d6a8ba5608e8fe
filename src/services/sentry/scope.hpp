#pragma once
// Tags and extra values merged into events. Each thread has its own stack of scopes, so the context
// of one failing command never reaches a report of another thread.

#include <string>

#include <nlohmann/json.hpp>

namespace ondrel::sentry {

using Json = nlohmann::ordered_json;

struct Scope {
    Json tags = Json::object();
    Json extra = Json::object();

    // A later value for a name replaces the earlier one where it stands.
    void set_tag(const std::string& name, std::string value) { tags[name] = std::move(value); }
    void set_extra(const std::string& name, Json value) { extra[name] = std::move(value); }
};

// The scope on top of this thread's stack (an empty one when nothing was pushed).
Scope& current_scope();

// Pushes a copy of the current scope for its lifetime, on the thread that created it.
class PushedScope {
public:
    PushedScope();
    ~PushedScope();
    PushedScope(const PushedScope&) = delete;
    PushedScope& operator=(const PushedScope&) = delete;
    Scope& scope() { return current_scope(); }
};

}  // namespace ondrel::sentry
