#pragma once
// Seeded damage to files the tests make: a small deterministic generator (xorshift64*), so each seed gives
// the same files on every machine.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace ondrel::testing {

class ByteMutator {
public:
    explicit ByteMutator(std::uint64_t seed) : state_(seed * 0x9e3779b97f4a7c15ULL + 1) {}
    std::uint64_t next();
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }

    // One of: a few bytes overwritten, a range zeroed, digits changed, the file cut short, a piece
    // repeated. Returns what was done and the result.
    std::pair<std::string, std::string> mutate(std::string bytes);

    // For binary formats, where lengths, counts and offsets are little-endian fields: one of the above
    // without the digits, or a 16- or 32-bit field at a random place set to 0, to all ones or moved by
    // one either way.
    std::pair<std::string, std::string> mutate_binary(std::string bytes);

private:
    std::uint64_t state_;
};

}  // namespace ondrel::testing
