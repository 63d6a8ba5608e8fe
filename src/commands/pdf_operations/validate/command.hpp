#pragma once

#include "lib/command.hpp"

namespace ondrel {

Result<Json> validate_pdf_edits(CommandInvocation& call);

}  // namespace ondrel
