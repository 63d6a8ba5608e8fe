#pragma once
// The number of files the process may hold open. The soft limit a desktop session starts with (1,024)
// exists for programs still using select(); a batch that keeps each of its files open from hashing to
// sending needs more, up to the hard limit the system allows.

namespace ondrel {

// Raises the soft limit to the hard limit, once per process; later calls do nothing.
void raise_open_file_limit();

}  // namespace ondrel
