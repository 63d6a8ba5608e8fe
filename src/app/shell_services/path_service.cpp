// Paths for the page: the program's and the user's folders, and path texts taken apart and put together
// by their written form alone (nothing is looked up on disk).

#include <unistd.h>

#include <array>
#include <climits>
#include <functional>
#include <string>

#include "app/shell_services/core_services.hpp"
#include "app/shell_services/service_args.hpp"
#include "base/app_paths.hpp"
#include "platform/desktop/user_folders.hpp"

namespace ondrel {

using json::Json;

namespace {

namespace fs = std::filesystem;

using FolderFn = std::function<Result<fs::path>(const AppPaths&)>;

// Turns an absent folder into an error that names it: with "music" the text is "This desktop names
// no music folder".
Result<fs::path> known(std::optional<fs::path> p, const char* what) {
    if (!p) return fail(AppError::io(std::string("This desktop names no ") + what + " folder"));
    return *p;
}

// The lookup runs when the returned function is called, not when the table is built, so a folder
// the desktop lacks fails only the request for it.
FolderFn user(UserFolder f, const char* what) {
    return [f, what](const AppPaths&) { return known(user_folder(f), what); };
}

// Both pointers are kept as they are, not copied as text, so pass string literals or other storage
// that outlives the table.
FolderFn base(const char* variable, const char* home_relative) {
    return [variable, home_relative](const AppPaths&) -> Result<fs::path> {
        return xdg_base_folder(variable, home_relative);
    };
}

// The folders by the names the page gives them.
const std::array<std::pair<const char*, FolderFn>, 23>& folders() {
    // Built on the first call and shared from then on. The size in the type must equal the number
    // of rows: a surplus row does not compile, while a missing one leaves a null name that the
    // search in resolve_directory would compare with a string.
    static const std::array<std::pair<const char*, FolderFn>, 23> kFolders{{
        {"audio", user(UserFolder::Music, "music")},
        {"cache", base("XDG_CACHE_HOME", ".cache")},
        {"config", base("XDG_CONFIG_HOME", ".config")},
        {"data", base("XDG_DATA_HOME", ".local/share")},
        {"localData", base("XDG_DATA_HOME", ".local/share")},
        {"document", user(UserFolder::Documents, "documents")},
        {"download", user(UserFolder::Download, "download")},
        {"picture", user(UserFolder::Pictures, "pictures")},
        {"public", user(UserFolder::PublicShare, "public")},
        {"video", user(UserFolder::Videos, "videos")},
        {"resource",
         [](const AppPaths&) -> Result<fs::path> {
             // The name is listed so that the page gets this reason instead of "Unknown folder".
             return fail(AppError::io("Ondrel keeps its resources inside the program: it has no resource folder"));
         }},
        {"temp", [](const AppPaths& p) -> Result<fs::path> { return p.temp_dir; }},
        {"appConfig",
         [](const AppPaths&) -> Result<fs::path> {
             return xdg_base_folder("XDG_CONFIG_HOME", ".config") / kAppIdentifier;
         }},
        {"appData", [](const AppPaths& p) -> Result<fs::path> { return p.data_dir; }},
        {"appLocalData", [](const AppPaths& p) -> Result<fs::path> { return p.data_dir; }},
        {"appCache", [](const AppPaths& p) -> Result<fs::path> { return p.cache_dir; }},
        {"appLog", [](const AppPaths& p) -> Result<fs::path> { return p.log_dir; }},
        {"desktop", user(UserFolder::Desktop, "desktop")},
        {"executable", base("XDG_BIN_HOME", ".local/bin")},
        {"font",
         [](const AppPaths&) -> Result<fs::path> {
             return xdg_base_folder("XDG_DATA_HOME", ".local/share") / "fonts";
         }},
        {"home", base("HOME", "")},
        {"runtime", [](const AppPaths&) { return known(runtime_folder(), "runtime"); }},
        {"template", user(UserFolder::Templates, "templates")},
    }};
    return kFolders;
}

// "a//b/./c/../d/" -> "a/b/d"; "" -> "."; "/.." -> "/".
std::string normalized(const std::string& p) {
    if (p.empty()) return ".";
    // lexically_normal keeps a trailing slash, so "a/b/" needs the loop below to become "a/b"; the
    // loop stops at one character to keep the root "/". A ".." is cancelled as text, without
    // following symbolic links.
    std::string out = fs::path(p).lexically_normal().generic_string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out.empty() ? "." : out;
}

// Empty parts are skipped, so they add no leading slash that would make a relative path absolute.
// A later part with a leading slash does not start over: {"a", "/b"} gives "a/b", unlike the
// resolve command. No parts at all give ".".
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += '/';
        out += p;
    }
    return normalized(out);
}

// Cuts only the end and leaves the rest as written: "a//b//" gives "a//b", and "///" gives "/".
std::string without_trailing_separators(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Trailing slashes go first, so "/a/b/" gives "/a" and not "/a/b". The parent is trimmed again
// because separators may be doubled: "a//b" is cut at index 2 to "a/", then becomes "a". A bare
// name gives ".".
std::string dirname_of(const std::string& p) {
    const std::string t = without_trailing_separators(p);
    const auto cut = t.rfind('/');
    if (cut == std::string::npos) return ".";
    if (cut == 0) return "/";
    return without_trailing_separators(t.substr(0, cut));
}

// "a/b/" gives "b", since trailing slashes are dropped before the last separator is sought; the
// root has no name and gives an empty text.
std::string basename_of(const std::string& p) {
    const std::string t = without_trailing_separators(p);
    if (t == "/") return "";
    const auto cut = t.rfind('/');
    return cut == std::string::npos ? t : t.substr(cut + 1);
}

// Works on the last name alone, so the dot in "v1.2/readme" is not taken for an extension. Only
// the last dot counts, and it is kept: "x.tar.gz" gives ".gz".
std::string extname_of(const std::string& p) {
    const std::string name = basename_of(p);
    const auto dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot == 0) return "";
    return name.substr(dot);
}

// getcwd fails when, for instance, the working folder was deleted; "/" then stands in, so that
// resolve still starts from an absolute path.
std::string current_folder() {
    std::array<char, PATH_MAX> buf{};
    return ::getcwd(buf.data(), buf.size()) != nullptr ? std::string(buf.data()) : std::string("/");
}

}  // namespace

void register_path_service(ServiceRegistry& registry) {
    registry.add_command("path", "resolve_directory", [](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
        const ServiceArgs a(args, "plugin:path|resolve_directory");
        const auto name = a.get<std::string>("directory");
        const auto& table = folders();
        const auto it = std::find_if(table.begin(), table.end(), [&](const auto& f) { return name == f.first; });
        if (it == table.end()) return std::unexpected(Json("Unknown folder: " + name));
        auto folder = it->second(ctx.app.paths());
        if (!folder) return std::unexpected(service_error(folder.error()));
        const auto below = a.get<std::optional<std::string>>("path").value_or("");
        if (below.empty()) return Json(normalized(folder->string()));
        // A name within the folder only: the page's text may not lead out of it.
        const std::string rest = normalized(below);
        // After normalizing, a ".." that climbs out can stand only at the front, so the prefix
        // test is enough: "a/../../b" becomes "../b" and is refused, "a/../b" becomes "b" and
        // passes. The slash in "../" lets a name such as "..x" through.
        if (below.front() == '/' || rest == ".." || rest.starts_with("../")) {
            return std::unexpected(Json("The path must lie within the folder: " + below));
        }
        // rest is "." for a path like "a/..", and joining then yields the folder itself.
        return Json(joined({folder->string(), rest}));
    });
    registry.add_command("path", "resolve", [](ServiceCallContext&, const Json& args) -> ServiceResult {
        const ServiceArgs a(args, "plugin:path|resolve");
        std::string out = current_folder();
        for (const auto& p : a.get<std::vector<std::string>>("paths")) {
            if (p.empty()) continue;
            // An absolute part discards what came before: from /w, the parts "a", "/b", "c" give
            // "/b/c".
            out = p.front() == '/' ? p : out + "/" + p;
        }
        return Json(normalized(out));
    });
    registry.add_command("path", "normalize", [](ServiceCallContext&, const Json& args) -> ServiceResult {
        return Json(normalized(ServiceArgs(args, "plugin:path|normalize").get<std::string>("path")));
    });
    registry.add_command("path", "join", [](ServiceCallContext&, const Json& args) -> ServiceResult {
        return Json(joined(ServiceArgs(args, "plugin:path|join").get<std::vector<std::string>>("paths")));
    });
    registry.add_command("path", "dirname", [](ServiceCallContext&, const Json& args) -> ServiceResult {
        const auto p = ServiceArgs(args, "plugin:path|dirname").get<std::string>("path");
        // dirname_of would answer "." for an empty text; the command reports an error instead.
        if (p.empty()) return std::unexpected(Json("The path is empty"));
        return Json(dirname_of(p));
    });
    registry.add_command("path", "extname", [](ServiceCallContext&, const Json& args) -> ServiceResult {
        return Json(extname_of(ServiceArgs(args, "plugin:path|extname").get<std::string>("path")));
    });
    registry.add_command("path", "basename", [](ServiceCallContext&, const Json& args) -> ServiceResult {
        const ServiceArgs a(args, "plugin:path|basename");
        std::string name = basename_of(a.get<std::string>("path"));
        const auto ext = a.get<std::optional<std::string>>("ext");
        // ext is any suffix, with or without a dot: "a.txt" less ".txt" gives "a". The name must
        // be longer than ext, so ".txt" less ".txt" stays whole rather than becoming empty.
        if (ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext)) {
            name.resize(name.size() - ext->size());
        }
        return Json(name);
    });
    registry.add_command("path", "is_absolute", [](ServiceCallContext&, const Json& args) -> ServiceResult {
        const auto p = ServiceArgs(args, "plugin:path|is_absolute").get<std::string>("path");
        return Json(!p.empty() && p.front() == '/');
    });
}

}  // namespace ondrel
