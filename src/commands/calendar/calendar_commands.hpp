#pragma once
// The command that writes a calendar event to a temporary file for the desktop's calendar.

#include "commands/command.hpp"

namespace ondrel {

inline constexpr const char* kCalendarFolderName = "ondrel-calendar-events";

Result<Json> write_calendar_event_temp_file(CommandInvocation& call);

}  // namespace ondrel
