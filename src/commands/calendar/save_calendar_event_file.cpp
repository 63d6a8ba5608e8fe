// The way out when no calendar program takes an event: the user saves it as a file where they choose.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>

#include "base/text/lossy_path.hpp"
#include "commands/calendar/calendar_commands.hpp"
#include "commands/calendar/ics_payload.hpp"
#include "platform/fs/fs_entry.hpp"
#include "platform/fs/fs_system.hpp"
#include "platform/fs/private_files.hpp"

namespace ondrel {

namespace {

// The save dialog has asked before a file is replaced; the one replaced goes to the trash, not away. The
// folder is opened once: the entry checked is the one trashed, by the same trash the plans use.
Status make_room(const std::filesystem::path& path) {
    std::error_code ec;
    const auto folder = std::filesystem::canonical(path.parent_path(), ec);
    if (ec) return fail(AppError::from_errno(ec.value()));
    std::shared_ptr<const DirAnchor> anchor;
    if (const int err = open_anchor(folder, anchor); err != 0) return fail(AppError::from_errno(err));
    const auto name = path.filename();
    struct stat st {};
    if (::fstatat(anchor->fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        return fail(AppError::from_errno(errno));
    }
    if (!S_ISREG(st.st_mode)) return fail(AppError::path_validation("Only a file can be replaced by the event."));
    const auto entry = FsEntry::anchored(anchor, name, path);
    if (auto trashed = default_fs_system().move_to_trash(entry); !trashed) {
        return fail(AppError::file_system("The file there could not be moved to the trash, so nothing was saved: " +
                                          trashed.error().message()));
    }
    return {};
}

}  // namespace

Result<Json> save_calendar_event_file(CommandInvocation& call) {
    const auto ics = call.arg<std::string>("icsContent");
    if (auto ok = validate_ics_payload(ics); !ok) return fail(ok.error());

    DialogOptions options;
    options.title = call.arg<std::optional<std::string>>("dialogTitle").value_or("");
    options.suggested_name = kCalendarFileName;
    options.filters = {FileFilter{"iCalendar", {"ics"}}};
    auto future = call.app().blocking().submit(
        [&app = call.app(), options] { return app.shell().show_dialog(DialogKind::Save, options); });
    const auto chosen = future.get();
    if (!chosen || chosen->empty()) return fail(AppError::path_validation("Dialog cancelled."));
    const std::filesystem::path path = chosen->front();
    if (!path.is_absolute() || !path.has_filename())
        return fail(AppError::path_validation("The chosen path is invalid."));

    if (auto ok = make_room(path); !ok) return fail(ok.error());
    if (auto ok = write_new_file(path, ics); !ok) return fail(ok.error());
    return Json(text::path_to_string_lossy(path));
}

}  // namespace ondrel
