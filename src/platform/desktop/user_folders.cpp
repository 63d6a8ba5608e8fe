/*
 * Maps the program's folder names to GLib's special directories and reads the runtime folder from
 * the environment. Both lookups hand out absolute paths only; a missing or relative value becomes
 * nullopt.
 */
#include "platform/desktop/user_folders.hpp"

#include <glib.h>

#include <cstdlib>

namespace ondrel {

std::optional<std::filesystem::path> user_folder(UserFolder folder) {
    // The start value matters only for a value outside the enumeration, since each listed one
    // assigns its own.
    GUserDirectory which = G_USER_DIRECTORY_DESKTOP;
    switch (folder) {
        case UserFolder::Desktop: which = G_USER_DIRECTORY_DESKTOP; break;
        case UserFolder::Documents: which = G_USER_DIRECTORY_DOCUMENTS; break;
        case UserFolder::Download: which = G_USER_DIRECTORY_DOWNLOAD; break;
        case UserFolder::Music: which = G_USER_DIRECTORY_MUSIC; break;
        case UserFolder::Pictures: which = G_USER_DIRECTORY_PICTURES; break;
        case UserFolder::PublicShare: which = G_USER_DIRECTORY_PUBLIC_SHARE; break;
        case UserFolder::Templates: which = G_USER_DIRECTORY_TEMPLATES; break;
        case UserFolder::Videos: which = G_USER_DIRECTORY_VIDEOS; break;
    }
    // GLib owns this string; the returned path holds a copy, so nothing is freed here.
    const char* path = g_get_user_special_dir(which);
    if (path == nullptr || path[0] != '/') return std::nullopt;
    return std::filesystem::path(path);
}

std::optional<std::filesystem::path> runtime_folder() {
    const char* v = std::getenv("XDG_RUNTIME_DIR");
    // An empty value fails the slash test too, as its first character is the terminator.
    if (v == nullptr || v[0] != '/') return std::nullopt;
    return std::filesystem::path(v);
}

}  // namespace ondrel
