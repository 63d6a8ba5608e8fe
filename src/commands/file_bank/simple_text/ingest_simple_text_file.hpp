#pragma once
// The command that fills a backend record from a plain-text file.

#include "commands/command.hpp"

namespace ondrel {

// Fills a backend file record from a granted plain-text file: classification by extension and the
// text as Markdown; nothing is uploaded or stored locally.
Result<Json> ingest_simple_text_file(CommandInvocation& call);

}  // namespace ondrel
