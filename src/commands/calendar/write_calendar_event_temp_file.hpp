/*
 * Declares the command that opens a calendar event through a temporary file.
 */
#pragma once

#include "commands/command.hpp"

namespace ondrel {

inline constexpr const char* kCalendarFolderName = "ondrel-calendar-events";

Result<Json> write_calendar_event_temp_file(CommandInvocation& call);

}  // namespace ondrel
