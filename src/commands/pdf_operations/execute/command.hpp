#pragma once
// The command that starts a PDF edit run.

#include "commands/command.hpp"

namespace ondrel {

Result<Json> start_pdf_edit_execution(CommandInvocation& call);

}  // namespace ondrel
