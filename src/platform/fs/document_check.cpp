#include "platform/fs/document_check.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string_view>

namespace ondrel {

namespace {

struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};

// Types that start a program through their default handler and that no "application/x-executable"
// parent announces (Windows programs run by an emulator, Java archives, shortcuts).
constexpr std::array<std::string_view, 9> kLaunchableTypes = {
    "application/x-desktop",        "application/x-ms-dos-executable",
    "application/x-msdownload",     "application/x-msi",
    "application/x-ms-shortcut",    "application/x-java-archive",
    "application/x-java-jnlp-file", "application/vnd.appimage",
    "application/x-sharedlib",
};

bool ends_with_desktop(const std::string& name) {
    constexpr std::string_view suffix = ".desktop";
    if (name.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(b)) == a; });
}

// The content type the desktop would choose the handler by: name and, where the name leaves doubt, content.
std::string content_type_of(const std::filesystem::path& path) {
    std::unique_ptr<GFile, GObjectUnref> file(g_file_new_for_path(path.c_str()));
    std::unique_ptr<GFileInfo, GObjectUnref> info(g_file_query_info(
        file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
    const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    return type != nullptr ? type : "";
}

}  // namespace

std::optional<NotADocument> not_a_document(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return NotADocument::Special;
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    if (!S_ISREG(st.st_mode)) return NotADocument::Special;
    if (ends_with_desktop(path.filename().string())) return NotADocument::DesktopEntry;

    const std::string type = content_type_of(path);
    if (type.empty()) return NotADocument::Program;  // unknown to the desktop: not known to be a document
    if (g_content_type_is_a(type.c_str(), "application/x-desktop")) return NotADocument::DesktopEntry;
    if (g_content_type_is_a(type.c_str(), "application/x-executable")) return NotADocument::Program;
    for (const auto launchable : kLaunchableTypes) {
        if (g_content_type_is_a(type.c_str(), std::string(launchable).c_str())) return NotADocument::Program;
    }
    if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 && g_content_type_can_be_executable(type.c_str())) {
        return NotADocument::Executable;
    }
    return std::nullopt;
}

}  // namespace ondrel
