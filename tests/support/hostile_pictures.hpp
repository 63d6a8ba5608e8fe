#pragma once
// Damaged and hostile JPEG, PNG and GIF pictures, made at run time (none is ever committed): truncated
// files, headers that claim huge sizes, bad checksums and streams, out-of-range codes, scan floods,
// pictures at and just past a memory bound, and seeded byte mutations of small pictures.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ondrel::testing {

enum class PictureAnswer {
    Either,  // a mutation: a hash or none, as long as it answers within the bound
    Hash,
    None,
};

struct HostilePicture {
    std::string name;
    std::string bytes;
    PictureAnswer expected = PictureAnswer::Either;
    std::uint64_t max_bytes = 0;  // the decoder's bound for this case; 0 for the usual one
};

// The fixed cases, each named for what is wrong with it (or for the bound it sits at).
std::vector<HostilePicture> hostile_pictures();

// `count` mutations of small sound pictures of each format, each from `seed` and its index.
std::vector<HostilePicture> mutated_pictures(std::uint64_t seed, std::size_t count);

}  // namespace ondrel::testing
