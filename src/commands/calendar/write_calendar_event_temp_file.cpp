/*
 * Checks the event text, writes it to a new file in a private folder and opens that file with the
 * default program. The first step that fails ends the command, so nothing is written for a refused
 * text.
 */
#include "commands/calendar/calendar_commands.hpp"

#include "base/text/lossy_path.hpp"
#include "commands/calendar/ics_payload.hpp"
#include "platform/fs/default_app.hpp"
#include "platform/fs/private_files.hpp"
#include "platform/random/uuid.hpp"

namespace ondrel {

Result<Json> write_calendar_event_temp_file(CommandInvocation& call) {
    const auto ics = call.arg<std::string>("icsContent");
    if (auto ok = validate_ics_payload(ics); !ok) return fail(ok.error());

    // The temporary folder is shared with other users: the folder and the files are ours alone.
    const auto folder = call.app().paths().temp_dir / kCalendarFolderName;
    if (auto ok = ensure_private_dir(folder); !ok) return fail(ok.error());
    // A fresh name for each call keeps an event that is still open elsewhere from being
    // overwritten.
    const auto path = folder / (new_uuid_v4() + ".ics");
    if (auto ok = write_new_private_file(path, ics); !ok) return fail(ok.error());

    // The file is left in place whether or not it opens.
    if (auto opened = open_with_default_app(path); !opened) {
        return fail(AppError::file_system("Could not open calendar event: " + opened.error().message()));
    }
    return Json(text::path_to_string_lossy(path));
}

}  // namespace ondrel
