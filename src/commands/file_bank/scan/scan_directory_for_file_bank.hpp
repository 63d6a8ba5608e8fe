#pragma once
// The command that scans a granted folder for the file bank.

#include "commands/command.hpp"

namespace ondrel {

// Walks a granted folder (or classifies a granted file) and answers what the file bank can take in.
Result<Json> scan_directory_for_file_bank(CommandInvocation& call);

}  // namespace ondrel
