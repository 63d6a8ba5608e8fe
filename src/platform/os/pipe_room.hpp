#pragma once
// Room in the pipe the program's lines leave through. A pipe holds 64 KiB unless asked for more, so an
// answer of 10,000 plan steps (2.5 MB) would leave in forty turns, each waiting for the reader to take
// what is held; with the most a user's pipe may have (1 MiB by default) most answers leave in one write.

namespace ondrel {

// Grows the pipe `fd` writes into to the system's limit for a user's pipes. Nothing changes when `fd` is
// no pipe or the system refuses.
void widen_pipe(int fd);

}  // namespace ondrel
