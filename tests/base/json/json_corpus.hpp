#pragma once
// Values and texts of every kind the JSON readers and writers meet, made from a fixed seed, for tests
// that compare our own reading and writing with the library's.

#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ondrel::json::testing {

class JsonCorpus {
public:
    using Ordered = nlohmann::ordered_json;

    explicit JsonCorpus(std::uint32_t seed) : random_(seed) {}

    // Text of pieces that need nothing, need escaping, are not ASCII, or are not UTF-8 at all.
    std::string text() {
        static const char* const kPieces[] = {
            "a",
            "Z",
            "0",
            " ",
            "/",
            "~",
            "\"",
            "\\",
            "\t",
            "\n",
            "\x01",
            "\x1f",
            "\x7f",
            "\x7e",
            "\xc3\xa9",
            "\xe2\x82\xac",
            "\xf0\x9f\x93\x84",
            "\xff",
            "\xc3",
            "\xc0\xaf",
            "\xed\xa0\x80",
            "\xf4\x90\x80\x80",
            "\xe2\x82",
            "\xef\xbb\xbf",
            "%",
        };
        std::string out;
        // Some as long as paths, which are read and written eight bytes at a time.
        const int n = pick(0, 3) == 0 ? pick(8, 40) : pick(0, 6);
        for (int i = 0; i < n; ++i) {
            // Mostly plain letters, as file names and ids are.
            out += pick(0, 3) == 0 ? kPieces[pick(0, static_cast<int>(std::size(kPieces)) - 1)]
                                   : std::string(1, static_cast<char>('a' + pick(0, 25)));
        }
        return out;
    }

    Ordered value(int depth = 0) {
        switch (pick(0, depth >= 4 ? 5 : 7)) {
            case 0: return nullptr;
            case 1: return pick(0, 1) == 1;
            case 2: return number();
            case 3:
            case 4:
            case 5: return text();
            case 6: {
                Ordered a = Ordered::array();
                for (int i = pick(0, 4); i > 0; --i) a.push_back(value(depth + 1));
                return a;
            }
            default: {
                Ordered o = Ordered::object();
                for (int i = pick(0, 4); i > 0; --i) o[text()] = value(depth + 1);
                return o;
            }
        }
    }

    Ordered number() {
        const std::int64_t kLow = std::numeric_limits<std::int64_t>::min();
        const std::uint64_t kHigh = std::numeric_limits<std::uint64_t>::max();
        switch (pick(0, 9)) {
            case 0: return 0;
            case 1: return pick(-1000, 1000);
            case 2: return kLow;
            case 3: return kHigh;
            case 4: return std::int64_t{-999'999'999'999'999'999};
            case 5: return std::uint64_t{999'999'999'999'999'999};
            case 6: return std::uint64_t{1'000'000'000'000'000'000};
            case 7: return 1.5;
            case 8: return -0.0;
            default: return 1e300;
        }
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

private:
    std::mt19937 random_;
};

}  // namespace ondrel::json::testing
