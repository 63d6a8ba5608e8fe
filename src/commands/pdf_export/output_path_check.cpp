/*
 * Judges export window labels and output paths by their text, and touches the disk only at the end
 * to see that the parent folder exists. The textual checks come first, so stat is given a parent
 * without NUL bytes or ".." components. The output file itself is not looked at, so it may or may
 * not exist.
 */
#include "commands/pdf_export/output_path_check.hpp"

#include <sys/stat.h>

#include <string>

#include "base/text/unicode_space.hpp"

namespace ondrel {

bool is_export_window_label(std::string_view label) { return label.starts_with("pdf-export-"); }

namespace {
AppError invalid() { return AppError::path_validation("PDF output path is invalid."); }

// Trailing slashes are dropped first: "/a/b.pdf/" gives "b.pdf", and "/" gives an empty name.
std::string_view last_component(std::string_view p) {
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    const auto slash = p.rfind('/');
    return slash == std::string_view::npos ? p : p.substr(slash + 1);
}
}  // namespace

Status validate_pdf_output_path(std::string_view path_text) {
    const std::string_view p = text::trim_unicode(path_text);
    if (p.empty()) return fail(AppError::path_validation("PDF output path is required."));
    // stat reads a C string and would stop at a NUL, checking a different path from the one given.
    if (p.find('\0') != std::string_view::npos) return fail(invalid());
    // Compares whole components, so "/a/../b.pdf" is refused but "/a/..b.pdf" is not.
    for (std::size_t i = 0; i <= p.size();) {
        const std::size_t next = p.find('/', i);
        const std::string_view part = p.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i);
        if (part == "..") return fail(invalid());
        if (next == std::string_view::npos) break;
        i = next + 1;
    }
    const std::string_view name = last_component(p);
    const auto dot = name.rfind('.');
    // The dot may not come first, so ".pdf" is refused, and so is "a.PDF", as case counts.
    if (name == "." || name == ".." || dot == std::string_view::npos || dot == 0 || name.substr(dot + 1) != "pdf") {
        return fail(AppError::path_validation("PDF output path must end with .pdf."));
    }
    std::string_view trimmed = p;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    const auto slash = trimmed.rfind('/');
    if (slash == std::string_view::npos) return fail(invalid());
    // For "/a.pdf" the slash is at 0 and the cut would be empty, so the root is named outright;
    // "/docs/a.pdf" gives "/docs".
    const std::string parent = slash == 0 ? std::string("/") : std::string(trimmed.substr(0, slash));
    if (parent == "/" && trimmed == "/") return fail(invalid());
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return fail(AppError::path_validation("PDF output directory is unavailable."));
    }
    return {};
}

}  // namespace ondrel
