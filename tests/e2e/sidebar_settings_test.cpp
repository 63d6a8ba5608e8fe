// The signed-in frame in the real window against the stand-in backend: switching the organisation and the
// language from the sidebar, the organisation settings for an owner and a member, and a logo that the
// sidebar then shows.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/http/client.hpp"
#include "support/temp_dir.hpp"
#include "support/window_test.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The seeded demo user.
constexpr const char* kDemoUserId = "00000000-0000-4000-8000-00000000d001";

// A 2 by 2 red PNG handed to the logo picker as if the user had chosen it.
constexpr const char* kChooseLogo = R"JS(
    const bytes = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg=='), (c) => c.charCodeAt(0));
    const input = document.querySelector('input[type=file]');
    if (!input) return 'no picker';
    const files = new DataTransfer();
    files.items.add(new File([bytes], 'logo.png', {type: 'image/png'}));
    input.files = files.files;
    input.dispatchEvent(new Event('change', {bubbles: true}));
    return null;
)JS";

class SidebarSettingsTest : public WindowTest {
protected:
    void sign_out() {
        click_css(".sidebar .account-trigger");
        ASSERT_TRUE(s().wait_for("!!document.querySelector('[role=menuitem].menu-item-warning')", 10s));
        // Signing out ends in a fresh load of the sign-in page: wait for that document, not the one before it.
        s().execute("window.__beforeSignOut = true; return null;");
        click_css("[role=menuitem].menu-item-warning");
        ASSERT_TRUE(s().wait_for("!window.__beforeSignOut && document.readyState === 'complete' && !!document.getElementById('email')", 20s));
    }

    std::string new_user(const std::string& email, const std::string& password) {
        return backend_->control("POST", "users", {{"email", email}, {"password", password}}).at("userId").get<std::string>();
    }

    http::Response rest(const std::string& method, const std::string& path, const std::string& token,
                        std::optional<std::string> body = std::nullopt) {
        static const http::Client client(http::Limits{std::chrono::seconds(30), std::nullopt, std::chrono::seconds(10)});
        auto r = client.send({method, backend_->url() + path,
                              {{"apikey", backend_->publishable_key()},
                               {"Authorization", "Bearer " + token},
                               {"Content-Type", "application/json"},
                               {"Prefer", "return=representation"}},
                              std::move(body), std::nullopt, std::nullopt});
        if (!r) throw std::runtime_error("request failed: " + r.error().describe());
        return *r;
    }

    std::string token_of(const std::string& email, const std::string& password) {
        static const http::Client client(http::Limits{std::chrono::seconds(30), std::nullopt, std::chrono::seconds(10)});
        auto r = client.send({"POST", backend_->url() + "/auth/v1/token?grant_type=password",
                              {{"apikey", backend_->publishable_key()}, {"Content-Type", "application/json"}},
                              Json{{"email", email}, {"password", password}}.dump(), std::nullopt, std::nullopt});
        if (!r || r->status != 200) throw std::runtime_error("sign-in failed");
        return Json::parse(r->body).at("access_token").get<std::string>();
    }
};

TEST_F(SidebarSettingsTest, SwitchesTheOrganisationAndTheLanguageFromTheSidebar) {
    const std::string second =
        backend_->control("POST", "orgs", {{"name", "Beacon Tax Partners"}, {"members", Json::array({{{"userId", kDemoUserId}, {"role", "admin"}}})}})
            .at("orgId")
            .get<std::string>();
    sign_in(backend_->demo_email(), backend_->demo_password());

    // A first start shows the sidebar collapsed; the button expands it and the choice is kept.
    EXPECT_EQ(s().execute("return document.querySelector('.sidebar').dataset.collapsed;"), "true");
    click_css(".sidebar-collapse");
    ASSERT_TRUE(s().wait_for("document.querySelector('.sidebar').dataset.collapsed === 'false'", 5s));
    EXPECT_EQ(s().execute("return localStorage.getItem('app-sidebar-collapsed');"), "false");
    EXPECT_EQ(s().execute("return document.querySelector('.org-switcher-name')?.textContent;"), "Demo Accounting");

    click_css("button.org-switcher-trigger");
    click_text("[role=menuitem]", "BTBeacon Tax Partners");
    ASSERT_TRUE(s().wait_for("document.querySelector('.org-switcher-name')?.textContent === 'Beacon Tax Partners'", 20s)) << body_text();
    EXPECT_EQ(s().execute("return localStorage.getItem('active-org-id');"), second);
    EXPECT_EQ(s().execute("return document.querySelector('.sidebar').dataset.collapsed;"), "false");

    click_css(".sidebar .account-trigger");
    click_text("[role=menuitem]", "Language");
    click_text("[role=menuitemradio]", "Español");
    ASSERT_TRUE(s().wait_for("document.documentElement.lang === 'es'", 10s));
    ASSERT_TRUE(s().wait_for("!!document.querySelector('nav[aria-label=\"Navegación principal\"]')", 10s)) << body_text();
    s().execute("document.activeElement?.blur(); document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'})); return null;");

    // No English is left in the frame: neither shown nor given to assistive technology.
    const Json shown = s().execute(R"JS(
        const nav = document.querySelector('nav.sidebar');
        return [nav.innerText, ...[...nav.querySelectorAll('[aria-label],[title]')].map((e) => e.getAttribute('aria-label') ?? e.getAttribute('title'))].join('|');
    )JS");
    for (const char* english : {"Home", "Organize Files", "Compare Tax Years", "Markdown Editor", "Settings", "Collapse sidebar",
                                "Account menu", "Switch Organization", "Main navigation"}) {
        EXPECT_EQ(shown.get<std::string>().find(english), std::string::npos) << english << " in " << shown.dump();
    }
    EXPECT_NE(shown.get<std::string>().find("Organizar archivos"), std::string::npos) << shown.dump();
    screenshot("e2e-sidebar-spanish.png");
}

TEST_F(SidebarSettingsTest, OwnerChangesNamingAndRetentionMemberSeesThemReadOnlyAndIsRefused) {
    const std::string owner_id = new_user("books-owner2@example.test", "books-owner-pass-1");
    const std::string member_id = new_user("books-member@example.test", "books-member-pass-1");
    const std::string org = backend_->control("POST", "orgs",
                                              {{"name", "Shared Books"},
                                               {"members", Json::array({{{"userId", owner_id}, {"role", "owner"}},
                                                                        {{"userId", member_id}, {"role", "member"}}})}})
                                .at("orgId")
                                .get<std::string>();

    sign_in("books-owner2@example.test", "books-owner-pass-1");
    s().execute("window.location.assign('/settings'); return null;");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[data-testid=delimiter-example]')", 20s)) << body_text();
    EXPECT_EQ(s().text(s().find_css("[data-testid=delimiter-example]")), "Quick_Fox-Lazy_Brown_Dog");
    click_css(".delimiter-trigger");
    click_text(".settings-choice", ".Dot");
    ASSERT_TRUE(s().wait_for("document.querySelector('[data-testid=delimiter-example]').textContent === 'Quick_Fox.Lazy_Brown_Dog'", 5s));
    screenshot("e2e-settings-naming-owner.png");
    click_text("button[type=submit]", "Save Settings");
    ASSERT_TRUE(s().wait_for("document.querySelector('.settings-status')?.textContent === 'Naming Conventions saved successfully'", 20s))
        << body_text();

    click_text("[role=tab]", "Local Cache");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.retention-trigger')", 20s)) << body_text();
    click_css(".retention-trigger");
    click_text(".settings-choice", "3 days");
    click_text("button[type=submit]", "Save Cache Settings");
    ASSERT_TRUE(s().wait_for("document.querySelector('.settings-status')?.textContent === 'Local cache settings saved successfully'", 20s))
        << body_text();

    const std::string owner_token = token_of("books-owner2@example.test", "books-owner-pass-1");
    const auto row = Json::parse(rest("GET", "/rest/v1/org_settings?org_id=eq." + org + "&select=delimiter,subdelimiter,sidecar_cache_retention", owner_token).body);
    EXPECT_EQ(row, Json::parse(R"([{"delimiter":".","subdelimiter":"_","sidecar_cache_retention":"3d"}])"));

    sign_out();
    sign_in("books-member@example.test", "books-member-pass-1");
    s().execute("window.location.assign('/settings'); return null;");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[data-testid=delimiter-example]')", 20s)) << body_text();
    EXPECT_EQ(s().text(s().find_css("[data-testid=delimiter-example]")), "Quick_Fox.Lazy_Brown_Dog");
    EXPECT_EQ(s().execute("return document.querySelectorAll('.delimiter-trigger, .date-part-handle, button[type=submit]').length;"), 0);
    EXPECT_EQ(s().execute("return document.querySelector('.delimiter-static .delimiter-name').textContent;"), "Dot");
    screenshot("e2e-settings-naming-member.png");
    click_text("[role=tab]", "Local Cache");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.retention-static')", 20s)) << body_text();
    EXPECT_EQ(s().text(s().find_css(".retention-static")), "3 days");
    EXPECT_EQ(s().execute("return document.querySelectorAll('button[type=submit]').length;"), 0);

    // The backend refuses the member whatever the page would send.
    const std::string member_token = token_of("books-member@example.test", "books-member-pass-1");
    const auto refused = rest("PATCH", "/rest/v1/org_settings?org_id=eq." + org, member_token,
                              R"({"delimiter":" ","sidecar_cache_retention":"forever"})");
    EXPECT_EQ(Json::parse(refused.body), Json::array()) << refused.status << " " << refused.body;
    const auto after = Json::parse(rest("GET", "/rest/v1/org_settings?org_id=eq." + org + "&select=delimiter,sidecar_cache_retention", owner_token).body);
    EXPECT_EQ(after, Json::parse(R"([{"delimiter":".","sidecar_cache_retention":"3d"}])"));
}

TEST_F(SidebarSettingsTest, AnUploadedLogoAppearsInTheSidebar) {
    const std::string owner_id = new_user("logo-owner@example.test", "logo-owner-pass-1");
    backend_->control("POST", "orgs", {{"name", "Lantern Ledger"}, {"members", Json::array({{{"userId", owner_id}, {"role", "owner"}}})}});
    sign_in("logo-owner@example.test", "logo-owner-pass-1");
    EXPECT_EQ(s().execute("return document.querySelector('.org-switcher-trigger .org-avatar-initials')?.textContent;"), "LL");
    screenshot("e2e-sidebar-collapsed.png");

    s().execute("window.location.assign('/settings'); return null;");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[role=tab]')", 20s)) << body_text();
    click_text("[role=tab]", "Organization");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('input[type=file]')", 20s)) << body_text();
    ASSERT_EQ(s().execute(kChooseLogo), Json());
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.settings-logo-box img')", 20s)) << body_text();

    // The settings change reaches the organisation list, and the sidebar shows the picture.
    ASSERT_TRUE(s().wait_for("(() => { const img = document.querySelector('.org-switcher-trigger img');"
                             " return !!img && img.complete && img.naturalWidth === 2; })()",
                             20s))
        << body_text();
    EXPECT_NE(s().execute("return document.querySelector('.org-switcher-trigger img').src;").get<std::string>().find(
                  "/storage/v1/object/public/org-logos/"),
              std::string::npos);
    EXPECT_EQ(s().execute("return document.querySelectorAll('.org-switcher-trigger .org-avatar-initials').length;"), 0);
    EXPECT_EQ(s().execute("return [...document.querySelectorAll('.settings-logo-actions button')].map((b) => b.textContent);"),
              Json::array({"Replace logo", "Remove"}));
    screenshot("e2e-settings-logo.png");
}

}  // namespace
}  // namespace ondrel::testing
