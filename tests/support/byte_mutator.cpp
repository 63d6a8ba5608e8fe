/*
 * Damages byte strings in ways drawn from a seeded generator, and names the damage along with the
 * result. Each draw goes through next() and moves the shared state, so a result depends on the
 * seed and on the calls made before it. mutate_binary hands one share of its draws to mutate and
 * otherwise changes one little-endian field in place.
 */
#include "support/byte_mutator.hpp"

#include <algorithm>
#include <vector>

namespace ondrel::testing {

std::uint64_t ByteMutator::next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    // The multiplication shapes only the returned number; the state carries on unmultiplied.
    return state_ * 0x2545f4914f6cdd1dULL;
}

std::pair<std::string, std::string> ByteMutator::mutate(std::string bytes) {
    switch (below(5)) {
        case 0: {
            const auto n = 1 + below(8);
            for (std::size_t i = 0; i < n; ++i) bytes[below(bytes.size())] = static_cast<char>(next() & 0xff);
            return {"bytes overwritten", bytes};
        }
        case 1: {
            const auto at = below(bytes.size());
            // One to 64 bytes, cut off at the end: from place 95 of 100 no more than 5 are zeroed.
            const auto n = std::min(bytes.size() - at, 1 + below(64));
            std::fill_n(bytes.begin() + static_cast<long>(at), n, '\0');
            return {"range zeroed", bytes};
        }
        case 2: {
            std::vector<std::size_t> digits;
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                if (bytes[i] >= '0' && bytes[i] <= '9') digits.push_back(i);
            }
            // A digit only gives way to a digit, so the collected places stay valid through the
            // loop and the length stays the same.
            const auto n = 1 + below(4);
            for (std::size_t i = 0; i < n && !digits.empty(); ++i) {
                bytes[digits[below(digits.size())]] = static_cast<char>('0' + below(10));
            }
            return {"digits changed", bytes};
        }
        case 3: bytes.resize(below(bytes.size())); return {"cut short", bytes};
        default: {
            const auto from = below(bytes.size());
            const auto n = std::min(bytes.size() - from, 1 + below(200));
            const auto piece = bytes.substr(from, n);
            bytes.insert(below(bytes.size()), piece);
            return {"piece repeated", bytes};
        }
    }
}

std::pair<std::string, std::string> ByteMutator::mutate_binary(std::string bytes) {
    const auto kind = below(3);
    // Fewer than 4 bytes cannot hold the wider field, and the size - width + 1 below could wrap.
    if (kind == 0 || bytes.size() < 4) {
        for (;;) {
            // Each try starts from the untouched bytes while the generator has moved on, so the
            // loop comes to another kind of damage.
            auto result = mutate(bytes);
            if (result.first != "digits changed") return result;
        }
    }
    const std::size_t width = kind == 1 ? 2 : 4;
    const auto at = below(bytes.size() - width + 1);
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    const std::uint32_t all_ones = width == 2 ? 0xffffu : 0xffffffffu;
    std::string how;
    switch (below(4)) {
        case 0:
            value = 0;
            how = "field zeroed";
            break;
        case 1:
            value = all_ones;
            how = "field set to all ones";
            break;
        case 2:
            // The mask keeps a 16-bit field in its width: 0xffff goes up to 0, and below 0 goes
            // down to 0xffff.
            value = (value + 1) & all_ones;
            how = "field one up";
            break;
        default:
            value = (value - 1) & all_ones;
            how = "field one down";
            break;
    }
    for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    return {how + " at " + std::to_string(at), bytes};
}

}  // namespace ondrel::testing
