#include "services/pdf/page_ops/descriptor_output.hpp"

#include <fcntl.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fs/unique_fd.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::pdf {
namespace {

void put(DescriptorPipeline& out, const std::string& bytes) {
    out.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Short writes gather in the buffer and long ones pass it, in their order; the writer's finishing of a
// stream writes nothing by itself, the flush does.
TEST(DescriptorPipeline, KeepsTheOrderOfShortAndLongWrites) {
    testing::TempDir dir;
    const auto path = dir / "out.bin";
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd.valid());
    DescriptorPipeline out(fd.get());
    std::string expected;
    const std::vector<std::string> pieces = {
        "%PDF-1.7\n", std::string(16370, 'a'), "bcdefgh", std::string(200000, 'c'),
        "tail",       std::string(16384, 'd'), "end\n",
    };
    for (const auto& piece : pieces) {
        put(out, piece);
        out.finish();
        expected += piece;
    }
    EXPECT_LT(testing::read_file(path).size(), expected.size());
    EXPECT_EQ(out.flush(), 0);
    EXPECT_EQ(testing::read_file(path), expected);
}

// A device that takes nothing: the flush answers its error, and a write that must reach it throws it.
TEST(DescriptorPipeline, ReportsAFullDevice) {
    UniqueFd fd(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    DescriptorPipeline small(fd.get());
    put(small, "a few bytes");
    EXPECT_EQ(small.flush(), ENOSPC);
    DescriptorPipeline large(fd.get());
    EXPECT_THROW(put(large, std::string(70000, 'x')), std::runtime_error);
}

}  // namespace
}  // namespace ondrel::pdf
