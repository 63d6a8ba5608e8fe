#pragma once
// The program's entry.

namespace ondrel {

// The one entry of the program. Returns the process exit code.
int run(int argc, char** argv);

}  // namespace ondrel
