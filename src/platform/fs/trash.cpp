/*
 * Hands one path to GIO's trash call and turns a GError into an Io failure; the smart pointers
 * release the file object and the error on return.
 */
#include "platform/fs/trash.hpp"

#include <gio/gio.h>

#include <memory>

namespace ondrel {

Result<void> trash_item(const std::filesystem::path& p) {
    if (p.empty()) return fail(AppError::io("empty path"));
    std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(p.c_str()), &g_object_unref);
    GError* raw = nullptr;
    if (g_file_trash(file.get(), nullptr, &raw) != FALSE) return {};
    std::unique_ptr<GError, decltype(&g_error_free)> err(raw, &g_error_free);
    return fail(AppError::io(err ? err->message : "the item could not be moved to the trash"));
}

}  // namespace ondrel
