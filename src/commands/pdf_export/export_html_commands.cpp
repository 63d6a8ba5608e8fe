/*
 * Writes the prepared HTML of an export into a private cache folder and later deletes it again.
 * The writer waits at the sweep gate before it touches the folder, then returns both the path and
 * the prepared text. The cleanup takes that path back as plain input, so it checks that the path
 * lies in the same folder before deleting, and drops the folder once no HTML file is left in it.
 */
#include <sys/stat.h>

#include "base/text/lossy_path.hpp"
#include "commands/pdf_export/pdf_export_commands.hpp"
#include "platform/fs/path_components.hpp"
#include "platform/fs/private_files.hpp"
#include "platform/random/uuid.hpp"
#include "services/pdf_export/export_folder.hpp"
#include "services/pdf_export/export_html.hpp"

namespace ondrel {

Result<Json> write_pdf_export_temp_file(CommandInvocation& call) {
    const auto html = call.arg<std::string>("htmlContent");
    export_sweep_gate().wait();
    auto dir = pdf_export_cache_dir(call.app().paths());
    if (!dir) return fail(dir.error());
    if (auto ok = ensure_private_dir(*dir); !ok) return fail(ok.error());
    const auto path = *dir / (new_uuid_v4() + ".html");
    // Prepared before the file is created, so a failure here leaves no file behind.
    auto prepared = prepare_export_html(html);
    if (!prepared) return fail(prepared.error());
    if (auto ok = write_new_private_file(path, *prepared); !ok) return fail(ok.error());
    Json out;
    out["htmlPath"] = text::path_to_string_lossy(path);
    out["preparedHtml"] = *prepared;
    return out;
}

namespace {

// Compares the text after the last dot, case included: "a.html" passes, "a.HTML" does not, and
// ".html" fails because its only dot is at index 0.
bool has_html_extension(const std::filesystem::path& p) {
    const std::string name = p.filename().native();
    const auto dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "html";
}

Status validate_export_html_path(const App& app, const std::filesystem::path& path) {
    auto dir = pdf_export_cache_dir(app.paths());
    if (!dir) return fail(dir.error());
    std::error_code ec;
    // Both paths are made canonical so that links and ".." are resolved before the prefix test.
    // This needs both to exist, so cleaning up the same file twice is an error the second time.
    const auto folder = std::filesystem::canonical(*dir, ec);
    if (ec) return fail(AppError::path_validation("Export cache directory is unavailable."));
    const auto target = std::filesystem::canonical(path, ec);
    if (ec) return fail(AppError::path_validation("Export path is unavailable."));
    if (!pathc::starts_with(target, folder)) {
        return fail(AppError::path_validation("Export path is outside the allowed directory."));
    }
    if (!has_html_extension(target)) return fail(AppError::path_validation("Export path must reference an HTML file."));
    return {};
}

}  // namespace

Result<Json> cleanup_pdf_export_temp_file(CommandInvocation& call) {
    const std::filesystem::path given = call.arg<std::string>("htmlPath");
    if (auto ok = validate_export_html_path(call.app(), given); !ok) return fail(ok.error());
    // Delete the checked canonical path, never a path that a link could redirect after the check.
    std::error_code ec;
    const auto target = std::filesystem::canonical(given, ec);
    if (!ec) std::filesystem::remove(target, ec);
    auto dir = pdf_export_cache_dir(call.app().paths());
    if (!dir) return fail(dir.error());
    bool html_left = false;
    // A scan that cannot start or go on also leaves html_left false. That costs nothing, since
    // rmdir refuses a folder that still has entries.
    for (auto it = std::filesystem::directory_iterator(*dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        if (has_html_extension(it->path())) {
            html_left = true;
            break;
        }
    }
    // Removes the folder only when it is empty.
    if (!html_left) ::rmdir(dir->c_str());
    return Json(nullptr);
}

}  // namespace ondrel
