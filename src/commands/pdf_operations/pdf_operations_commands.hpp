#pragma once
// The commands that check PDF edits and run them.

#include "commands/command.hpp"

namespace ondrel {

// Checks PDF edits before they run.
Result<Json> validate_pdf_edits(CommandInvocation& call);
// Starts a PDF edit run.
Result<Json> start_pdf_edit_execution(CommandInvocation& call);

}  // namespace ondrel
