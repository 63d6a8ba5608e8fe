#pragma once

#include "commands/command.hpp"

namespace ondrel {

Result<Json> validate_pdf_edits(CommandInvocation& call);

}  // namespace ondrel
