/*
 * Checks that a picture's size can be read from its first bytes, and that hashing a picture on
 * disk answers as hashing its bytes does, with the memory drawn from a byte budget. Pictures are
 * generated in memory, so the header, the decoder and the hash are compared on the same input. The
 * file tests write them to a temporary folder and expect the budget back at zero afterwards, after
 * a hash and after a refusal alike. The last test drives the budget alone, with two threads
 * competing for it.
 */
#include "services/file_bank/perceptual_hash_file.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <span>
#include <thread>

#include "services/file_bank/image_decode.hpp"
#include "services/file_bank/perceptual_hash.hpp"
#include "support/picture_writer.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;

// The span owns nothing, so the string must outlive every use of it.
std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::vector<std::uint8_t> ramp(unsigned w, unsigned h) {
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * h);
    // Values wrap at 256: with a width of 40, pixel 40 starts row 1 and gets 280 + 1 = 281, stored
    // as 25.
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i * 7 + i / w);
    return grey;
}

// A JPEG with an application segment of `n` bytes between its start and its frame header.
std::string with_segment_before_frame(const std::string& jpeg, std::size_t n) {
    std::string segment = "\xff\xe1";
    // The length field is big-endian and counts its own two bytes: 60,000 bytes of payload give
    // 60,002, written as ea 62. More than 65,533 bytes of payload would overflow it.
    segment += static_cast<char>(((n + 2) >> 8) & 0xff);
    segment += static_cast<char>((n + 2) & 0xff);
    segment += std::string(n, 'x');
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

TEST(PictureHeader, SizesComeFromTheLeadingBytes) {
    const std::string jpeg = testing::grey_jpeg(40, 30, ramp(40, 30));
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> size;
    };
    // The PNG cut at 20 bytes keeps its width (bytes 16 to 19) but loses its height, and half a
    // size must count as none.
    const Case cases[] = {
        {"png", testing::grey_png(64, 48, ramp(64, 48)), std::pair<std::uint64_t, std::uint64_t>{64, 48}},
        {"gif", testing::gif_bytes(30, 20, {{0, 0, 1, 1, {5}}}), std::pair<std::uint64_t, std::uint64_t>{30, 20}},
        {"jpeg", jpeg, std::pair<std::uint64_t, std::uint64_t>{40, 30}},
        {"jpeg after a large segment", with_segment_before_frame(jpeg, 60'000),
         std::pair<std::uint64_t, std::uint64_t>{40, 30}},
        {"jpeg cut before its frame", jpeg.substr(0, 4), std::nullopt},
        {"png cut in its header", testing::grey_png(64, 48, ramp(64, 48)).substr(0, 20), std::nullopt},
        {"no picture", "plain text, not a picture", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto h = read_picture_header(as_bytes(c.bytes));
        ASSERT_EQ(h.has_value(), c.size.has_value()) << c.what;
        if (!h) continue;
        EXPECT_EQ(h->width, c.size->first) << c.what;
        EXPECT_EQ(h->height, c.size->second) << c.what;
        EXPECT_GE(h->decode_bytes, h->width * h->height * 4) << c.what;
        // The decoder agrees with the header.
        const auto decoded = decode_picture(as_bytes(c.bytes));
        ASSERT_TRUE(decoded) << c.what;
        EXPECT_EQ(decoded->width, h->width) << c.what;
        EXPECT_EQ(decoded->height, h->height) << c.what;
    }
}

class PictureFileHash : public ::testing::Test {
protected:
    testing::TempDir dir;
    fs::path write(const std::string& name, const std::string& bytes) const {
        testing::write_file(dir / name, bytes);
        return dir / name;
    }
};

TEST_F(PictureFileHash, EqualsTheHashOfTheWholeBytes) {
    ByteBudget budget(std::uint64_t{64} << 20);
    for (const std::string& bytes : {testing::grey_png(64, 48, ramp(64, 48)), testing::grey_jpeg(40, 30, ramp(40, 30)),
                                     testing::gif_bytes(12, 10, {{0, 0, 12, 10, ramp(12, 10)}})}) {
        const auto path = write("p", bytes);
        const auto expected = compute_perceptual_hash(as_bytes(bytes));
        // Without this check two missing hashes would compare equal and the test would pass.
        ASSERT_TRUE(expected);
        EXPECT_EQ(perceptual_hash_of_file(path, budget), expected);
        EXPECT_EQ(budget.in_use(), 0u);
    }
}

TEST_F(PictureFileHash, RefusesWhatWouldNotFitBeforeReadingItWhole) {
    ByteBudget budget(std::uint64_t{64} << 20);
    const std::string png = testing::grey_png(64, 48, ramp(64, 48));
    // A real picture with a long tail: its bytes would hash (the decoder stops at the end of the image),
    // but a file this large is never read whole.
    const auto long_tail = write("tail.png", png);
    // Growing the file fills the tail with zeros, up to one byte past the limit.
    fs::resize_file(long_tail, kMaxPictureFileBytes + 1);
    ASSERT_TRUE(compute_perceptual_hash(as_bytes(png)));
    EXPECT_FALSE(perceptual_hash_of_file(long_tail, budget));

    // A header that claims more pixels than the decoder's bound (its check sum is not even looked at).
    std::string huge = png;
    const unsigned side = 20'000;
    // A PNG holds its width at offset 16 and its height at 20, both big-endian; 20,000 becomes 00
    // 00 4e 20.
    for (const std::size_t at : {std::size_t{16}, std::size_t{20}}) {
        huge[at] = static_cast<char>(side >> 24);
        huge[at + 1] = static_cast<char>((side >> 16) & 0xff);
        huge[at + 2] = static_cast<char>((side >> 8) & 0xff);
        huge[at + 3] = static_cast<char>(side & 0xff);
    }
    // The header must still parse, so that the refusal below comes from the claimed size and not
    // from damage.
    const auto header = read_picture_header(as_bytes(huge));
    ASSERT_TRUE(header);
    EXPECT_TRUE(picture_exceeds_bound(*header));
    EXPECT_FALSE(perceptual_hash_of_file(write("huge.png", huge), budget));

    // A pipe is never opened for reading (nothing would ever be written to it).
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    // A blocking open of a pipe without a writer would hang the test here rather than fail it.
    EXPECT_FALSE(perceptual_hash_of_file(dir / "pipe.png", budget));
    EXPECT_FALSE(perceptual_hash_of_file(dir / "missing.png", budget));
    EXPECT_EQ(budget.in_use(), 0u);
}

TEST(ByteBudget, AnAskWaitsForFreedBytesAndALargeOneTakesTheWhole) {
    ByteBudget budget(100);
    {
        // An ask above the capacity is cut down to it, 500 to 100; otherwise it could never be
        // met.
        const auto all = budget.acquire(500);
        EXPECT_EQ(all.bytes(), 100u);
        EXPECT_EQ(budget.in_use(), 100u);
    }
    EXPECT_EQ(budget.in_use(), 0u);

    // The optional lets the lease be given back before the end of the scope.
    std::optional<ByteBudget::Lease> first(budget.acquire(60));
    std::atomic<bool> second_held{false};
    std::thread second([&] {
        const auto lease = budget.acquire(60);
        second_held = true;
    });
    // The second ask cannot be met while the first holds its bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A thread that is slow to start also leaves the flag false, so timing cannot fail this check.
    // A fatal assertion here would return with the thread unjoined, which ends the program.
    EXPECT_FALSE(second_held.load());
    EXPECT_EQ(budget.in_use(), 60u);
    // The release must come before the join: 60 + 60 is more than 100, so the second thread would
    // otherwise wait for ever.
    first.reset();
    second.join();
    EXPECT_TRUE(second_held.load());
    EXPECT_EQ(budget.in_use(), 0u);
}

}  // namespace
}  // namespace ondrel
