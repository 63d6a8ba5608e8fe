// The commands this build serves. A command is listed here in the same change that builds its body.

#include "commands/calendar/write_calendar_event_temp_file.hpp"
#include "lib/dispatcher.hpp"

namespace ondrel {

namespace {
constexpr CommandSpec kCommands[] = {
    {"write_calendar_event_temp_file", "chat", "write-calendar-temp", true, write_calendar_event_temp_file},
};
}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

}  // namespace ondrel
