#pragma once
// Damaged and hostile PDFs, made at run time (none is ever committed): object streams whose members name
// numbers the cross-reference data cannot hold, files qpdf has to repair, page trees that loop or name
// what is not a page, wrong stream lengths, encryption, and seeded byte mutations of qpdf-made files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ondrel::testing {

struct HostilePdf {
    std::string name;
    std::string bytes;
};

// One page in objects 1-4 kept in object stream 10, its content (object 5) outside it, a cross-reference
// stream (object 11) with /Size 12, and a fifth member of the object stream numbered `extra_member`
// (as text, so it may be anything a file can say).
std::string object_stream_with_member(const std::string& extra_member);

// One page drawing `text`, in a file without a header whose cross-reference stream is damaged: qpdf
// rebuilds its table by scanning the objects.
std::string rebuilt_on_reading(const std::string& text);

// The fixed cases, each named for what is wrong with it.
std::vector<HostilePdf> hostile_pdfs();

// `count` mutations of qpdf-made files (a flat one, one with object streams, one with nested pages and a
// form), each from `seed` and its index: a few bytes overwritten, a range zeroed, digits changed or the
// file cut short. The same seed gives the same files.
std::vector<HostilePdf> mutated_pdfs(std::uint64_t seed, std::size_t count);

// A sound two-page file with text, for merges beside a hostile one.
std::string sound_pdf();

}  // namespace ondrel::testing
