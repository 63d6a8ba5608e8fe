#include "services/file_bank/perceptual_hash_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <vector>

#include "platform/fs/regular_file.hpp"
#include "services/file_bank/image_decode.hpp"
#include "services/file_bank/perceptual_hash.hpp"

namespace ondrel {

namespace {

// Enough for the segments a camera writes before a JPEG's frame header.
constexpr std::size_t kHeadBytes = std::size_t{256} << 10;

// Up to `n` bytes from `offset`; fewer only at the end of the file.
bool read_at(int fd, std::uint64_t offset, std::size_t n, std::vector<std::uint8_t>& out) {
    out.resize(n);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, out.data() + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    out.resize(done);
    return true;
}

}  // namespace

std::optional<std::string> perceptual_hash_of_file(const std::filesystem::path& path, ByteBudget& budget) {
    auto fd = open_regular_file(path);
    if (!fd) return std::nullopt;
    return perceptual_hash_of_open_file(fd->get(), budget);
}

std::optional<std::string> perceptual_hash_of_open_file(int fd, ByteBudget& budget) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kMaxPictureFileBytes) return std::nullopt;

    std::vector<std::uint8_t> bytes;
    if (!read_at(fd, 0, static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeadBytes)), bytes)) {
        return std::nullopt;
    }
    if (!guess_picture_format(bytes)) return std::nullopt;
    const auto header = read_picture_header(bytes);
    if (header && picture_exceeds_bound(*header)) return std::nullopt;
    // Without a header in reach the decoding may take up to the decoder's bound.
    const std::uint64_t decode = header ? header->decode_bytes : budget.total();
    const auto lease = budget.acquire(size + decode);
    if (!read_at(fd, 0, static_cast<std::size_t>(size), bytes)) return std::nullopt;
    return compute_perceptual_hash(std::span<const std::uint8_t>(bytes));
}

}  // namespace ondrel
