#pragma once
// Random access to the bytes of a ZIP archive, held in memory or read from a file as needed.

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/app_error.hpp"
#include "platform/fs/unique_fd.hpp"

namespace ondrel {

class ZipSource {
public:
    virtual ~ZipSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `out` from `offset`; false when the range is not all there or cannot be read.
    virtual bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

class MemoryZipSource final : public ZipSource {
public:
    explicit MemoryZipSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

class FileZipSource final : public ZipSource {
public:
    static Result<FileZipSource> open(const std::filesystem::path& path);
    // Reads the object the caller opened, through a duplicate of its descriptor.
    static Result<FileZipSource> over(int fd);
    std::uint64_t size() const override { return size_; }
    bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    FileZipSource(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}
    UniqueFd fd_;
    std::uint64_t size_;
};

}  // namespace ondrel
