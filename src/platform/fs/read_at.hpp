#pragma once
// Reading a byte range of an open file whole, whatever the system hands back per call.

#include <cstddef>
#include <cstdint>

namespace ondrel {

// Reads bytes offset..offset+length of `fd` into `out` through interrupted and partial reads; `got` is
// how many arrived (fewer only where the file ends first, or before a failed read). 0 or that read's errno.
int read_at(int fd, std::int64_t offset, char* out, std::size_t length, std::size_t& got);

}  // namespace ondrel
