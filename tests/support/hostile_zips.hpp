#pragma once
// ZIP archives for differential and hostile tests, made at run time (none is ever committed): sound ones
// from three writers (our byte-level builder, python3's zipfile and the `zip` tool) with the entries each
// must read as, hand-made damaged shapes, and seeded byte mutations of the sound ones.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::testing {

struct ExpectedZipEntry {
    std::string name;  // as UTF-8, the way a reader must give it
    bool directory = false;
    std::string content;

    bool operator==(const ExpectedZipEntry&) const = default;
};

struct SoundZip {
    std::string name;
    std::string bytes;
    std::vector<ExpectedZipEntry> entries;  // in directory order
};

// Every sound archive; `scratch` is an empty folder the outside writers work in. Throws when python3 or
// `zip` does not write what was asked.
std::vector<SoundZip> sound_zips(const std::filesystem::path& scratch);

enum class ZipReading {
    Either,    // a mutation: any answer, as long as it is a sound one
    Document,  // keyed over its entries
    Plain,     // keyed over its bytes: it is no document that reads whole
};

struct HostileZip {
    std::string name;
    std::string bytes;
    ZipReading expected = ZipReading::Either;
    std::uint64_t max_total = 0;    // the content key's output bound for this case; 0 for the usual one
    bool libarchive_agrees = true;  // false where libarchive reads the names otherwise than they are stored
};

// The hand-made shapes, each named for what is wrong with it.
std::vector<HostileZip> hostile_zips();

// `count` mutations of `bases` (taken in turn), each from `seed` and its index.
std::vector<HostileZip> mutated_zips(const std::vector<SoundZip>& bases, std::uint64_t seed, std::size_t count);

}  // namespace ondrel::testing
