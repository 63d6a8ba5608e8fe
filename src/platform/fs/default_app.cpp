/*
 * Looks up the default application for a file and launches it, both inside one callback on the
 * main context. The callback reports through `ok` and `error_text`, which are turned into the
 * result afterwards. Small deleters release the GLib objects on each way out, including the early
 * return when no application is found.
 */
#include "platform/fs/default_app.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/desktop/launch_context.hpp"
#include "platform/glib/main_context.hpp"

namespace ondrel {

namespace {
struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
}  // namespace

Result<void> open_with_default_app(const std::filesystem::path& path) {
    struct stat st {};
    // stat follows links, so a dangling link fails here, before the desktop is asked.
    if (::stat(path.c_str(), &st) != 0) return fail(AppError::io(os_error_text(errno)));
    std::string error_text;
    bool ok = false;
    // Launch from the main loop so the child is watched and reaped there.
    run_on_main_context([&] {
        std::unique_ptr<GFile, GObjectUnref> file(g_file_new_for_path(path.c_str()));
        GError* raw = nullptr;
        std::unique_ptr<GAppInfo, GObjectUnref> app(g_file_query_default_handler(file.get(), nullptr, &raw));
        std::unique_ptr<GError, GErrorFree> err(raw);
        if (!app) {
            error_text = err ? err->message : "no default application";
            return;
        }
        // A one-element list on the stack: it borrows the file, which outlives the launch call,
        // and must not be freed as a list.
        GList files{file.get(), nullptr, nullptr};
        // GLib expects the error pointer to be null on entry, and `err` already owns any earlier
        // error.
        raw = nullptr;
        ok = g_app_info_launch(app.get(), &files, user_launch_context().get(), &raw) != FALSE;
        err.reset(raw);
        if (!ok) error_text = err ? err->message : "the application could not be started";
    });
    if (!ok) return fail(AppError::file_system(error_text));
    return {};
}

}  // namespace ondrel
