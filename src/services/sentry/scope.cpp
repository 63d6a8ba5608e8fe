#include "services/sentry/scope.hpp"

#include <vector>

namespace ondrel::sentry {

namespace {
// The bottom entry is the thread's own empty scope and is never popped.
std::vector<Scope>& stack() {
    thread_local std::vector<Scope> scopes(1);
    return scopes;
}
}  // namespace

Scope& current_scope() { return stack().back(); }

PushedScope::PushedScope() {
    auto& s = stack();
    s.push_back(s.back());
}

PushedScope::~PushedScope() {
    auto& s = stack();
    if (s.size() > 1) s.pop_back();
}

}  // namespace ondrel::sentry
