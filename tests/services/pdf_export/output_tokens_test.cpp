#include "services/pdf_export/output_tokens.hpp"

#include <gtest/gtest.h>

#include "support/fake_clock.hpp"

namespace ondrel {
namespace {

const AppError kInvalid = AppError::path_validation("PDF output token is invalid or expired.");

TEST(PdfOutputTokens, SingleUseAndBoundToTheLabel) {
    PdfOutputTokenRegistry r;
    testing::FakeClock clock;
    const auto t = r.register_token("/out/a.pdf", "pdf-export-1", clock.now());
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->size(), 36u);
    EXPECT_EQ(r.take(*t, "pdf-export-2", clock.now()).error(), kInvalid);
    // The failed take used the token up.
    EXPECT_EQ(r.take(*t, "pdf-export-1", clock.now()).error(), kInvalid);

    const auto u = r.register_token("/out/b.pdf", "pdf-export-1", clock.now());
    EXPECT_EQ(r.take(*u, "pdf-export-1", clock.now()).value(), "/out/b.pdf");
    EXPECT_EQ(r.take(*u, "pdf-export-1", clock.now()).error(), kInvalid);
}

TEST(PdfOutputTokens, ValidForExactlyThreeHundredSeconds) {
    PdfOutputTokenRegistry r;
    testing::FakeClock clock;
    const auto edge = r.register_token("/o/x.pdf", "pdf-export-a", clock.now());
    const auto late = r.register_token("/o/y.pdf", "pdf-export-a", clock.now());
    clock.advance(std::chrono::seconds(300));
    EXPECT_TRUE(r.take(*edge, "pdf-export-a", clock.now()).has_value());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(r.take(*late, "pdf-export-a", clock.now()).error(), kInvalid);
}

TEST(PdfOutputTokens, RemovalAndPoisonedLock) {
    PdfOutputTokenRegistry r;
    testing::FakeClock clock;
    const auto t = r.register_token("/o/x.pdf", "pdf-export-a", clock.now());
    EXPECT_TRUE(r.remove(*t).has_value());
    EXPECT_TRUE(r.remove("never-registered").has_value());
    EXPECT_EQ(r.take(*t, "pdf-export-a", clock.now()).error(), kInvalid);
    const auto u = r.register_token("/o/x.pdf", "pdf-export-a", clock.now());
    r.discard(*u);
    EXPECT_EQ(r.take(*u, "pdf-export-a", clock.now()).error(), kInvalid);

    r.poison_for_test();
    const AppError poisoned = AppError::file_system("PDF token registry lock poisoned.");
    EXPECT_EQ(r.register_token("/o/z.pdf", "pdf-export-a", clock.now()).error(), poisoned);
    EXPECT_EQ(r.take("x", "pdf-export-a", clock.now()).error(), poisoned);
    EXPECT_EQ(r.remove("x").error(), poisoned);
    r.discard("x");
}

}  // namespace
}  // namespace ondrel
