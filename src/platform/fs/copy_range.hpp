#pragma once
// Copying a byte range between open files, in the kernel where it can.

#include <cstdint>

namespace ondrel {

// Appends bytes offset..offset+length of the open file `in` at the current position of `out`, in the
// kernel where the file systems allow it; `in`'s own position is left alone. 0, EIO when `in` ends before
// the range does, or the errno of the failed call.
int copy_range(int in, std::int64_t offset, std::int64_t length, int out);

}  // namespace ondrel
