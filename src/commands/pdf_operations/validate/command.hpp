#pragma once
// The command that checks PDF edits before they run.

#include "commands/command.hpp"

namespace ondrel {

Result<Json> validate_pdf_edits(CommandInvocation& call);

}  // namespace ondrel
