#pragma once
// An output stream onto a descriptor the caller keeps open: what is written is held until a flush hands
// all of it to the system in one write, and a large piece leaves at once, with what is held before it, in
// one write and without being copied. Through the C library's stream a flush leaves in 4 KiB pieces and
// the rest, and each write into a pipe may wake its reader: on a virtual machine such a wake-up costs as
// much as the write.

#include <ostream>
#include <streambuf>
#include <string>

namespace ondrel {

class FdOutput final : public std::streambuf {
public:
    explicit FdOutput(int fd) : fd_(fd), stream_(this) {}
    FdOutput(const FdOutput&) = delete;
    FdOutput& operator=(const FdOutput&) = delete;

    std::ostream& stream() { return stream_; }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int_type overflow(int_type c) override;
    // 0 once everything held is written; -1 when the system refused (what was held is dropped).
    int sync() override;

private:
    int fd_;
    std::string held_;
    std::ostream stream_;
};

}  // namespace ondrel
