#pragma once
// Reading a large open file through a bounded memory-mapped window that moves along it, so that its bytes
// are used where the page cache holds them instead of being copied out first.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace ondrel {

enum class MappedRead {
    Done,         // every byte of [0, size) was handed over
    Unavailable,  // the file cannot be mapped (before anything was handed over): read it instead
    Faulted,      // a page could not be read (the file shrank meanwhile): what was handed over is void
};

inline constexpr std::size_t kMappedWindowBytes = std::size_t{8} << 20;

// Hands the bytes of [0, size) of `fd` to `consume` window by window, in order. A bus error while a window
// is read (another program truncated the file) ends the read with Faulted instead of ending the process.
MappedRead read_mapped_windows(int fd, std::uint64_t size, const std::function<void(std::span<const std::uint8_t>)>& consume,
                               std::size_t window = kMappedWindowBytes);

}  // namespace ondrel
