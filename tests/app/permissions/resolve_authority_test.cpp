// Faults in the permission data stop the start; nothing is half-resolved.

#include "app/permissions/resolve_authority.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace ondrel {
namespace {

// The command do_it gives rise to the permission allow-do-it, its underscores turned into hyphens,
// and the set all refers to it by that name.
constexpr const char* kApp = R"({"identifier":"__app-acl__","commands":["do_it"],"sets":{"all":["allow-do-it"]}})";
// The default of core names the default of another manifest, so core:default reaches emit only by
// way of core:event:default.
constexpr const char* kServices =
    R"({"manifests":[{"name":"core","commands":[],"default":["core:event:default"]},
       {"name":"core:event","commands":["emit"],"default":["allow-emit"]},
       {"name":"store","commands":["get"],"default":["allow-get"]}]})";

// The three arguments are pasted in as JSON texts, so callers bring their own brackets and quotes
// and can put in faulty patterns as they are.
std::string capability(const std::string& windows, const std::string& remote, const std::string& permissions) {
    return R"({"identifier":"c","windows":)" + windows + R"(,"remote":)" + remote + R"(,"permissions":)" + permissions +
           "}";
}

TEST(ResolveAuthority, ResolvesSetsAndQualifiedNames) {
    // all leads to do_it, core:default leads to plugin:event|emit, and store:deny-get puts
    // plugin:store|get on the denied side.
    const std::string cap =
        capability(R"(["w-*"])", R"(["https://a.example/*"])", R"(["all","core:default","store:deny-get"])");
    const auto table = resolve_command_authority({kApp, kServices, {cap}});
    EXPECT_TRUE(table.allows("w-1", "ondrel://localhost/", "do_it"));
    EXPECT_TRUE(table.allows("w-1", "https://a.example/x", "plugin:event|emit"));
    EXPECT_FALSE(table.allows("w-1", "https://b.example/x", "plugin:event|emit"));
    EXPECT_FALSE(table.allows("w-1", "ondrel://localhost/", "plugin:store|get"));
    EXPECT_EQ(table.allowed().at("do_it").size(), 2u);  // local and one remote context
    // allows is false for a denied command and for one never granted alike, so the denied table is
    // looked at to tell that the deny was recorded.
    EXPECT_TRUE(table.denied().contains("plugin:store|get"));
}

// The three texts are whole inputs for one resolve call; name serves only to tell the cases apart
// when one fails.
struct BadData {
    const char* name;
    std::string app;
    std::string services;
    std::string capability;
};

class ResolveFault : public ::testing::TestWithParam<BadData> {};

TEST_P(ResolveFault, Throws) {
    const auto& c = GetParam();
    // An exception of an unrelated type fails the case, so even broken JSON has to surface as
    // std::invalid_argument.
    EXPECT_THROW(resolve_command_authority({c.app, c.services, {c.capability}}), std::invalid_argument) << c.name;
}

// Each case spoils one input and keeps the others usable, so the throw can be put down to that
// fault. In the last, a_b and a-b both become allow-a-b. The two cases with faulty app data ask
// for no permissions at all, so the fault must be found without being referred to.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveFault,
    ::testing::Values(
        BadData{"window pattern", kApp, kServices, capability(R"(["pdf-[export"])", "[]", R"(["all"])")},
        BadData{"remote pattern", kApp, kServices, capability(R"(["main"])", R"(["not a url"])", R"(["all"])")},
        BadData{"unknown permission", kApp, kServices, capability(R"(["main"])", "[]", R"(["store:allow-nothing"])")},
        BadData{"unknown manifest", kApp, kServices, capability(R"(["main"])", "[]", R"(["clipboard:default"])")},
        BadData{"no window", kApp, kServices, capability("[]", "[]", R"(["all"])")},
        BadData{"unknown key", kApp, kServices, R"({"identifier":"c","windows":["main"],"permissions":[],"x":1})"},
        BadData{"broken JSON", kApp, kServices, "{"},
        BadData{"set member missing", R"({"identifier":"__app-acl__","commands":["a"],"sets":{"s":["allow-b"]}})",
                kServices, capability(R"(["main"])", "[]", "[]")},
        BadData{"duplicate identifier", R"({"identifier":"__app-acl__","commands":["a_b","a-b"]})", kServices,
                capability(R"(["main"])", "[]", "[]")}));

TEST(ResolveAuthority, EmbeddedDataResolves) {
    EXPECT_NO_THROW(resolve_command_authority(embedded_permission_sources()));
    // Only the command's underscores change; the prefix is put in front as given.
    EXPECT_EQ(permission_identifier("allow-", "grant_file_bank_paths"), "allow-grant-file-bank-paths");
}

}  // namespace
}  // namespace ondrel
