/*
 * Builds a GIO launch context in which each variable named by own_variable_names() is unset, so a
 * started program does not inherit it.
 */
#include "platform/desktop/launch_context.hpp"

#include "platform/os/own_environment.hpp"

namespace ondrel {

LaunchContext user_launch_context() {
    LaunchContext context(g_app_launch_context_new());
    for (const auto& name : own_variable_names()) g_app_launch_context_unsetenv(context.get(), name.c_str());
    return context;
}

}  // namespace ondrel
