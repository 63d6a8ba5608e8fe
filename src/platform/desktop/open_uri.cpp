#include "platform/desktop/open_uri.hpp"

#include <gio/gio.h>

#include "platform/desktop/launch_context.hpp"
#include "platform/glib/main_context.hpp"

namespace ondrel {

Status open_uri_with_default_handler(const std::string& uri) {
    std::string error_text;
    // Launch from the main loop so the child is watched and reaped there.
    run_on_main_context([&] {
        GError* err = nullptr;
        if (g_app_info_launch_default_for_uri(uri.c_str(), user_launch_context().get(), &err) == FALSE) {
            error_text = err != nullptr ? err->message : "no application handles this address";
        }
        if (err != nullptr) g_error_free(err);
    });
    if (!error_text.empty()) return fail(AppError::file_system(error_text));
    return {};
}

}  // namespace ondrel
