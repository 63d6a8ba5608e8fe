#pragma once
// The commands that hand a calendar event to the desktop's calendar, or save it where the user chooses.

#include "commands/command.hpp"

namespace ondrel {

inline constexpr const char* kCalendarFolderName = "ondrel-calendar-events";
// The name the save dialog suggests for an event.
inline constexpr const char* kCalendarFileName = "event.ics";

Result<Json> write_calendar_event_temp_file(CommandInvocation& call);
Result<Json> save_calendar_event_file(CommandInvocation& call);

}  // namespace ondrel
