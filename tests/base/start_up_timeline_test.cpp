#include <gtest/gtest.h>

#include <string>

#include "base/start_up_timeline.hpp"

namespace ondrel {
namespace {

// One process, one timeline: the moments are noted in the order a start reaches them.
TEST(StartUpTimeline, KeepsTheFirstTimeOfEachMomentAndWritesTheReachedOnesAfterTheEntry) {
    EXPECT_EQ(start_up_timeline_text(), "not started");
    ASSERT_TRUE(note_start_up(StartUpMoment::entered));
    const auto entered = start_up_moment_us(StartUpMoment::entered);
    ASSERT_TRUE(entered.has_value());
    EXPECT_FALSE(note_start_up(StartUpMoment::entered));
    EXPECT_EQ(start_up_moment_us(StartUpMoment::entered), entered);

    EXPECT_TRUE(note_start_up(StartUpMoment::display_open));
    EXPECT_TRUE(note_start_up(StartUpMoment::page_loaded));
    EXPECT_FALSE(start_up_moment_us(StartUpMoment::context_built).has_value());
    EXPECT_GE(*start_up_moment_us(StartUpMoment::page_loaded), *entered);

    const std::string text = start_up_timeline_text();
    EXPECT_EQ(text.rfind("entered at " + std::to_string(*entered) + " us since the epoch; display open +", 0), 0u)
        << text;
    const auto display = text.find("display open +");
    const auto loaded = text.find(", page loaded +");
    EXPECT_NE(loaded, std::string::npos) << text;
    EXPECT_LT(display, loaded);
    EXPECT_EQ(text.find("context built"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(" ms")) << text;
}

}  // namespace
}  // namespace ondrel
