#pragma once
// How a program started for the user (a default application, a browser for a link) is launched: with
// the user's environment, not with this program's own variables.

#include <gio/gio.h>

#include <memory>

namespace ondrel {

struct LaunchContextUnref {
    void operator()(GAppLaunchContext* context) const { g_object_unref(context); }
};
using LaunchContext = std::unique_ptr<GAppLaunchContext, LaunchContextUnref>;

LaunchContext user_launch_context();

}  // namespace ondrel
