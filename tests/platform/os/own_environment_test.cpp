// The program's own variables: set for this process, kept out of the environment a restart is given.

#include "platform/os/own_environment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace ondrel {
namespace {

bool has(const std::vector<std::string>& environment, const std::string& entry) {
    return std::ranges::find(environment, entry) != environment.end();
}

TEST(OwnEnvironment, AnOwnVariableIsSetHereAndLeftOutOfTheEnvironmentHandedOnWhileTheUsersStay) {
    ::setenv("ONDREL_TEST_USERS_CHOICE", "kept", 1);
    ::setenv("ONDREL_TEST_OWN_CHOICE", "the user's", 1);
    set_own_variable("ONDREL_TEST_OWN_CHOICE", "1");
    set_own_variable("ONDREL_TEST_OWN_CHOICE", "1");
    ASSERT_NE(std::getenv("ONDREL_TEST_OWN_CHOICE"), nullptr);
    EXPECT_STREQ(std::getenv("ONDREL_TEST_OWN_CHOICE"), "1");
    EXPECT_EQ(std::ranges::count(own_variable_names(), "ONDREL_TEST_OWN_CHOICE"), 1);

    const auto handed_on = environment_without_own_variables();
    EXPECT_TRUE(has(handed_on, "ONDREL_TEST_USERS_CHOICE=kept"));
    EXPECT_FALSE(
        std::ranges::any_of(handed_on, [](const std::string& e) { return e.starts_with("ONDREL_TEST_OWN_CHOICE="); }));
    // A name that only begins like an own one is someone else's.
    ::setenv("ONDREL_TEST_OWN_CHOICE_2", "x", 1);
    EXPECT_TRUE(has(environment_without_own_variables(), "ONDREL_TEST_OWN_CHOICE_2=x"));
}

}  // namespace
}  // namespace ondrel
