// The signed-in frame in the real window against the stand-in backend: switching the organisation and the
// language from the sidebar, the organisation settings for an owner and a member, and a logo that the
// sidebar then shows.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// Tests here arrange accounts and organisations through the backend's control calls, act in the
// window, and then judge the result either on the page or through rest(), which speaks to the
// backend directly. new_user() gives the ids an organisation's member list needs, and token_of()
// gives the token rest() sends, so a check can run with the rights of a chosen user whoever is
// signed in to the window.
class SidebarSettingsTest : public WindowTest {
protected:
    void sign_out() {
        click_css(".sidebar .account-trigger");
        // The menu opens after the click on the account button, so its sign-out entry has to be
        // there before it is clicked.
        ASSERT_TRUE(s().wait_for("!!document.querySelector('[role=menuitem].menu-item-warning')", 10s));
        // Signing out ends in a fresh load of the sign-in page: wait for that document, not the one before it.
        s().execute("window.__beforeSignOut = true; return null;");
        click_css("[role=menuitem].menu-item-warning");
        // A property set on window goes away with its document. While the flag is still there the
        // old page is answering; once it is gone, readyState and the email field tell that the new
        // page has loaded and drawn its form.
        ASSERT_TRUE(s().wait_for(
            "!window.__beforeSignOut && document.readyState === 'complete' && !!document.getElementById('email')",
            20s));
    }

    // Creates the account through the backend, not through a sign-up page, and returns its id for
    // use in an organisation's member list. A reply without userId makes at() throw, so the test
    // stops here and does not go on with an empty id.
    std::string new_user(const std::string& email, const std::string& password) {
        return backend_->control("POST", "users", {{"email", email}, {"password", password}})
            .at("userId")
            .get<std::string>();
    }

    // Sends one request with the given user's token, past the page and whatever it hides or
    // disables. The path is appended to the backend's address and so starts with a slash. Whatever
    // status the backend answers with is returned, and the caller has to judge it.
    http::Response rest(const std::string& method, const std::string& path, const std::string& token,
                        std::optional<std::string> body = std::nullopt) {
        // Built on the first call and shared by the later ones, across tests too, so nothing that
        // belongs to one test or one user may be put in it; the address, key and token go in with
        // the request.
        static const http::Client client(
            http::Limits{std::chrono::seconds(30), std::nullopt, std::chrono::seconds(10)});
        // The Prefer header asks for the changed rows in the answer to a write. Without it a PATCH
        // may answer with an empty body, which the callers could not parse as JSON.
        auto r = client.send({method,
                              backend_->url() + path,
                              {{"apikey", backend_->publishable_key()},
                               {"Authorization", "Bearer " + token},
                               {"Content-Type", "application/json"},
                               {"Prefer", "return=representation"}},
                              std::move(body),
                              std::nullopt,
                              std::nullopt});
        // ASSERT macros need a function that returns void, so a request that got no answer is
        // thrown, and the test framework reports it as a failure. A refusal with an HTTP status is
        // an answer and does not come this way.
        if (!r) throw std::runtime_error("request failed: " + r.error().describe());
        return *r;
    }

    // Signs in with the password a second time, apart from the window's own session, and returns
    // the access token. The account must already exist.
    std::string token_of(const std::string& email, const std::string& password) {
        static const http::Client client(
            http::Limits{std::chrono::seconds(30), std::nullopt, std::chrono::seconds(10)});
        auto r = client.send({"POST",
                              backend_->url() + "/auth/v1/token?grant_type=password",
                              {{"apikey", backend_->publishable_key()}, {"Content-Type", "application/json"}},
                              Json{{"email", email}, {"password", password}}.dump(),
                              std::nullopt,
                              std::nullopt});
        // Stricter than rest(): a status other than 200 is an error too, since such a body holds
        // no access token. The result is tested first because status can be read only when there
        // is a response.
        if (!r || r->status != 200) throw std::runtime_error("sign-in failed");
        return Json::parse(r->body).at("access_token").get<std::string>();
    }
};

TEST_F(SidebarSettingsTest, SwitchesTheOrganisationAndTheLanguageFromTheSidebar) {
    // The second organisation is made before the sign-in, so the list the page then loads can
    // already hold it. Its id is kept to compare with the one the page stores after the switch.
    const std::string second = backend_
                                   ->control("POST", "orgs",
                                             {{"name", "Beacon Tax Partners"},
                                              {"members", Json::array({{{"userId", kDemoUserId}, {"role", "admin"}}})}})
                                   .at("orgId")
                                   .get<std::string>();
    sign_in(backend_->demo_email(), backend_->demo_password());

    // A first start shows the sidebar collapsed; the button expands it and the choice is kept.
    EXPECT_EQ(s().execute("return document.querySelector('.sidebar').dataset.collapsed;"), "true");
    click_css(".sidebar-collapse");
    // Data attributes are strings, so the comparison is with 'false' in quotes; a bare false would
    // not match.
    ASSERT_TRUE(s().wait_for("document.querySelector('.sidebar').dataset.collapsed === 'false'", 5s));
    // A key that was never written reads as null, so the text "false" proves that the click stored
    // the choice and did not merely redraw the sidebar.
    EXPECT_EQ(s().execute("return localStorage.getItem('app-sidebar-collapsed');"), "false");
    EXPECT_EQ(s().execute("return document.querySelector('.org-switcher-name')?.textContent;"), "Demo Accounting");

    click_css("button.org-switcher-trigger");
    // The entry's text runs the initials and the name together without a space: "BT" from the
    // first two words, then "Beacon Tax Partners".
    click_text("[role=menuitem]", "BTBeacon Tax Partners");
    ASSERT_TRUE(
        s().wait_for("document.querySelector('.org-switcher-name')?.textContent === 'Beacon Tax Partners'", 20s))
        << body_text();
    EXPECT_EQ(s().execute("return localStorage.getItem('active-org-id');"), second);
    // Switching reloads the window, so the sidebar can still be expanded only if the stored choice
    // was read again.
    EXPECT_EQ(s().execute("return document.querySelector('.sidebar').dataset.collapsed;"), "false");

    click_css(".sidebar .account-trigger");
    click_text("[role=menuitem]", "Language");
    click_text("[role=menuitemradio]", "Español");
    // Two waits, because the lang attribute and the translated labels need not change in the same
    // moment. Reading the frame after the first alone could still find English in it.
    ASSERT_TRUE(s().wait_for("document.documentElement.lang === 'es'", 10s));
    ASSERT_TRUE(s().wait_for("!!document.querySelector('nav[aria-label=\"Navegación principal\"]')", 10s))
        << body_text();
    // Drops the focus and sends Escape, so that the menu used for the choice is not left open when
    // the frame is read and pictured.
    s().execute(
        "document.activeElement?.blur(); document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'})); return "
        "null;");

    // No English is left in the frame: neither shown nor given to assistive technology.
    const Json shown = s().execute(R"JS(
        const nav = document.querySelector('nav.sidebar');
        return [nav.innerText, ...[...nav.querySelectorAll('[aria-label],[title]')].map((e) => e.getAttribute('aria-label') ?? e.getAttribute('title'))].join('|');
    )JS");
    // The searched text is the sidebar's visible text plus its labels, joined by bars. An element
    // with both aria-label and title adds just its aria-label. The search respects case and finds
    // parts of words, so an English label inside a longer text fails as well.
    for (const char* english : {"Home", "Organize Files", "Compare Tax Years", "Markdown Editor", "Settings",
                                "Collapse sidebar", "Account menu", "Switch Organization", "Main navigation"}) {
        EXPECT_EQ(shown.get<std::string>().find(english), std::string::npos) << english << " in " << shown.dump();
    }
    // An empty sidebar would pass every check in the loop above, so one Spanish label must be
    // found too.
    EXPECT_NE(shown.get<std::string>().find("Organizar archivos"), std::string::npos) << shown.dump();
    screenshot("e2e-sidebar-spanish.png");
}

// The owner's part comes first because it sets the values the rest relies on: the member must see
// the same two settings, and they must still stand after the member's own attempt to write.
TEST_F(SidebarSettingsTest, OwnerChangesNamingAndRetentionMemberSeesThemReadOnlyAndIsRefused) {
    const std::string owner_id = new_user("books-owner2@example.test", "books-owner-pass-1");
    const std::string member_id = new_user("books-member@example.test", "books-member-pass-1");
    const std::string org = backend_
                                ->control("POST", "orgs",
                                          {{"name", "Shared Books"},
                                           {"members", Json::array({{{"userId", owner_id}, {"role", "owner"}},
                                                                    {{"userId", member_id}, {"role", "member"}}})}})
                                .at("orgId")
                                .get<std::string>();

    sign_in("books-owner2@example.test", "books-owner-pass-1");
    s().execute("window.location.assign('/settings'); return null;");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[data-testid=delimiter-example]')", 20s)) << body_text();
    // The example shows both separators: "-" stands between the two parts and "_" between the
    // words within a part. Choosing Dot below replaces only the first, which gives
    // Quick_Fox.Lazy_Brown_Dog.
    EXPECT_EQ(s().text(s().find_css("[data-testid=delimiter-example]")), "Quick_Fox-Lazy_Brown_Dog");
    click_css(".delimiter-trigger");
    // The choice's text is the character followed directly by its name, "." and "Dot".
    click_text(".settings-choice", ".Dot");
    // Nothing has been saved yet at this point: the example has to follow the choice in the form.
    ASSERT_TRUE(s().wait_for(
        "document.querySelector('[data-testid=delimiter-example]').textContent === 'Quick_Fox.Lazy_Brown_Dog'", 5s));
    screenshot("e2e-settings-naming-owner.png");
    click_text("button[type=submit]", "Save Settings");
    // Splitting at the message gives one piece more than it has occurrences, so a length of 2
    // means it is shown exactly once. A notice shown twice gives 3, and the wait runs out.
    ASSERT_TRUE(
        s().wait_for("document.body.innerText.split('Naming Conventions saved successfully').length === 2", 20s))
        << body_text();

    click_text("[role=tab]", "Local Cache");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.retention-trigger')", 20s)) << body_text();
    click_css(".retention-trigger");
    click_text(".settings-choice", "3 days");
    click_text("button[type=submit]", "Save Cache Settings");
    ASSERT_TRUE(
        s().wait_for("document.body.innerText.split('Local cache settings saved successfully').length === 2", 20s))
        << body_text();

    const std::string owner_token = token_of("books-owner2@example.test", "books-owner-pass-1");
    // Reads the stored row itself, so the check does not rest on what the page says it saved. The
    // answer is a list even for a single row, hence the brackets in the expected value.
    const auto row = Json::parse(
        rest("GET", "/rest/v1/org_settings?org_id=eq." + org + "&select=delimiter,subdelimiter,sidecar_cache_retention",
             owner_token)
            .body);
    // The two forms were saved one after the other into the same row. "." must have outlived the
    // second save, "3 days" is stored as "3d", and the "_" nobody touched must be unchanged.
    EXPECT_EQ(row, Json::parse(R"([{"delimiter":".","subdelimiter":"_","sidecar_cache_retention":"3d"}])"));

    sign_out();
    sign_in("books-member@example.test", "books-member-pass-1");
    s().execute("window.location.assign('/settings'); return null;");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[data-testid=delimiter-example]')", 20s)) << body_text();
    EXPECT_EQ(s().text(s().find_css("[data-testid=delimiter-example]")), "Quick_Fox.Lazy_Brown_Dog");
    // No control for changing or saving may be there. The count has meaning only after the wait
    // above, since a page that is not drawn yet has none either.
    EXPECT_EQ(
        s().execute(
            "return document.querySelectorAll('.delimiter-trigger, .date-part-handle, button[type=submit]').length;"),
        0);
    EXPECT_EQ(s().execute("return document.querySelector('.delimiter-static .delimiter-name').textContent;"), "Dot");
    screenshot("e2e-settings-naming-member.png");
    click_text("[role=tab]", "Local Cache");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.retention-static')", 20s)) << body_text();
    EXPECT_EQ(s().text(s().find_css(".retention-static")), "3 days");
    // Counted again because the earlier count was made on the naming tab, before this tab was
    // opened.
    EXPECT_EQ(s().execute("return document.querySelectorAll('button[type=submit]').length;"), 0);

    // The backend refuses the member whatever the page would send.
    const std::string member_token = token_of("books-member@example.test", "books-member-pass-1");
    // An update that the row rules keep from a user matches no rows and can answer with success
    // and an empty list, so the body is checked and not the status. Both values sent differ from
    // the stored ones, so a write that got through would show.
    const auto refused = rest("PATCH", "/rest/v1/org_settings?org_id=eq." + org, member_token,
                              R"({"delimiter":" ","sidecar_cache_retention":"forever"})");
    EXPECT_EQ(Json::parse(refused.body), Json::array()) << refused.status << " " << refused.body;
    // Read with the owner's token, because an empty answer to the member does not by itself prove
    // that the row was left alone.
    const auto after = Json::parse(
        rest("GET", "/rest/v1/org_settings?org_id=eq." + org + "&select=delimiter,sidecar_cache_retention", owner_token)
            .body);
    EXPECT_EQ(after, Json::parse(R"([{"delimiter":".","sidecar_cache_retention":"3d"}])"));
}

TEST_F(SidebarSettingsTest, AnUploadedLogoAppearsInTheSidebar) {
    const std::string owner_id = new_user("logo-owner@example.test", "logo-owner-pass-1");
    backend_->control(
        "POST", "orgs",
        {{"name", "Lantern Ledger"}, {"members", Json::array({{{"userId", owner_id}, {"role", "owner"}}})}});
    sign_in("logo-owner@example.test", "logo-owner-pass-1");
    // The starting point: without a logo the button shows initials, "LL" for Lantern Ledger. They
    // must be gone once the picture is there.
    EXPECT_EQ(s().execute("return document.querySelector('.org-switcher-trigger .org-avatar-initials')?.textContent;"),
              "LL");
    screenshot("e2e-sidebar-collapsed.png");

    s().execute("window.location.assign('/settings'); return null;");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[role=tab]')", 20s)) << body_text();
    click_text("[role=tab]", "Organization");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('input[type=file]')", 20s)) << body_text();
    // The script returns null when it found the picker and a message when it did not, and an empty
    // Json equals null. Setting an input's files from a script fires no change event, so the
    // script sends one itself; without it the page would not notice the file.
    ASSERT_EQ(s().execute(kChooseLogo), Json());
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.settings-logo-box img')", 20s)) << body_text();

    // The settings change reaches the organisation list, and the sidebar shows the picture.
    ASSERT_TRUE(
        s().wait_for("(() => { const img = document.querySelector('.org-switcher-trigger img');"
                     " return !!img && img.complete && img.naturalWidth === 2; })()",
                     20s))
        << body_text();
    // The width of 2 awaited above matches the file that was handed in. The address shows that the
    // sidebar loads it from the backend's storage and not from a copy held in the page.
    EXPECT_NE(s().execute("return document.querySelector('.org-switcher-trigger img').src;")
                  .get<std::string>()
                  .find("/storage/v1/object/public/org-logos/"),
              std::string::npos);
    // The picture takes the place of the initials and does not merely cover them.
    EXPECT_EQ(s().execute("return document.querySelectorAll('.org-switcher-trigger .org-avatar-initials').length;"), 0);
    EXPECT_EQ(s().execute(
                  "return [...document.querySelectorAll('.settings-logo-actions button')].map((b) => b.textContent);"),
              Json::array({"Replace logo", "Remove"}));
    screenshot("e2e-settings-logo.png");
}

// Types into the input a label names, the way a keyboard would.
constexpr const char* kTypeIntoLabelled = R"JS(
    const [labelText, text] = arguments;
    const label = [...document.querySelectorAll('label')].find((l) => l.textContent.trim() === labelText);
    const input = label && document.getElementById(label.htmlFor);
    if (!input) return 'no input labelled ' + labelText;
    input.focus();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, text);
    input.dispatchEvent(new Event('input', {bubbles: true}));
    return null;
)JS";

TEST_F(SidebarSettingsTest, ARenamedOrganisationShowsItsNewNameInTheSidebarAlsoAfterARestart) {
    const std::string owner_id = new_user("rename-owner@example.test", "rename-owner-pass-1");
    backend_->control(
        "POST", "orgs",
        {{"name", "Harbor Books"}, {"members", Json::array({{{"userId", owner_id}, {"role", "owner"}}})}});
    sign_in("rename-owner@example.test", "rename-owner-pass-1");
    click_css(".sidebar-collapse");
    ASSERT_TRUE(s().wait_for("document.querySelector('.org-switcher-name')?.textContent === 'Harbor Books'", 10s))
        << body_text();

    s().execute("window.location.assign('/settings'); return null;");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[role=tab]')", 20s)) << body_text();
    click_text("[role=tab]", "Organization");
    // The wait compares the trimmed label text just as the typing script does, so the script finds
    // its field once this has passed.
    ASSERT_TRUE(s().wait_for(
        "[...document.querySelectorAll('label')].some((l) => l.textContent.trim() === 'Organization name')", 20s))
        << body_text();
    // The script calls the value setter of the input prototype and then sends an input event. A
    // page library that puts its own value property on the element, as React does, could otherwise
    // take the field as unchanged. The "&" in the name also shows whether it comes back as plain
    // text.
    ASSERT_EQ(s().execute(kTypeIntoLabelled, Json::array({"Organization name", "Harbor & Hale Bookkeeping"})), Json());
    click_text("button[type=submit]", "Save Profile");
    ASSERT_TRUE(
        s().wait_for("document.body.innerText.split('Organization profile saved successfully').length === 2", 20s))
        << body_text();
    // The sidebar has to take over the new name while the program runs, before the restart below.
    ASSERT_TRUE(
        s().wait_for("document.querySelector('.org-switcher-name')?.textContent === 'Harbor & Hale Bookkeeping'", 20s))
        << s().execute("return document.querySelector('.org-switcher-name')?.textContent;").dump();
    screenshot("e2e-sidebar-renamed-organisation.png");

    // The next start reads the name the profile holds, not the one the organisation was created with.
    window_->restart();
    // The test does not sign in again after the restart, so the account button has to come back
    // from the kept session.
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.sidebar .account-trigger')", 30s)) << body_text();
    ASSERT_TRUE(
        s().wait_for("document.querySelector('.org-switcher-name')?.textContent === 'Harbor & Hale Bookkeeping'", 20s))
        << s().execute("return document.querySelector('.org-switcher-name')?.textContent;").dump();
    screenshot("e2e-sidebar-renamed-after-restart.png");
}

// Leaves two tabs in the comparison and two in the editor under the first organisation, changes
// the organisation within the running page, and expects a single empty tab in both. The editor is
// checked first because it is the page in view at the change.
TEST_F(SidebarSettingsTest, AChangeOfOrganisationStartsTheReportAndNoteTabsAfresh) {
    const std::string second = backend_
                                   ->control("POST", "orgs",
                                             {{"name", "Beacon Tax Partners"},
                                              {"members", Json::array({{{"userId", kDemoUserId}, {"role", "admin"}}})}})
                                   .at("orgId")
                                   .get<std::string>();
    // The folder has to exist before the dialog is answered with it. Its last part, 2023, is what
    // the test later looks for in the slot, first to be there and then to be gone.
    const fs::path prior = window_->root().path() / "Clients" / "Reyes" / "2023";
    fs::create_directories(prior);
    write_file(prior / "notes.txt", "W-2 from Acme.\n");
    sign_in(backend_->demo_email(), backend_->demo_password());
    click_css(".sidebar-collapse");

    // In the first organisation: a second Compare Tax Years tab with a prior-year folder, and a note.
    click_css(".sidebar a[href='/tax-document-receipt']");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.tdr-slot[data-slot=prior]')", 30s)) << body_text();
    click_css(".tab-bar-new");
    ASSERT_TRUE(s().wait_for("document.querySelectorAll('[role=tab]').length === 2", 10s)) << body_text();
    // The answer is queued before the click that opens the dialog, so that it is waiting when the
    // dialog asks.
    window_->queue_dialog_answer(std::vector<std::string>{prior.string()});
    click_text(".tdr-slot[data-slot=prior] button", "Choose folder");
    ASSERT_TRUE(s().wait_for("document.body.innerText.includes('Review folder before processing')", 30s))
        << body_text();
    click_text(".folder-review button", "Process folder");
    // A slot that is missing for a moment counts as empty text, so the wait goes on and the script
    // does not fail.
    ASSERT_TRUE(
        s().wait_for("(document.querySelector('.tdr-slot[data-slot=prior]')?.innerText ?? '').includes('2023')", 30s))
        << body_text();
    screenshot("e2e-org-change-report-before.png");

    click_css(".sidebar a[href='/markdown-editor']");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.markdown-editor .cm-content')", 30s)) << body_text();
    // The click puts the focus in the editor, which the key presses below need to arrive there.
    click_css(".markdown-editor .cm-content");
    std::vector<std::string> keys;
    // Makes one string of length 1 per character, "E", "n", "g" and so on. This splits by byte, so
    // the text has to stay plain ASCII; an accented letter would be cut into pieces.
    for (const char c : std::string("Engagement letter for the Reyes family")) keys.emplace_back(1, c);
    s().press_keys(keys);
    ASSERT_TRUE(s().wait_for(
        "document.querySelector('.markdown-editor .cm-content').innerText.includes('Engagement letter')", 10s))
        << body_text();
    click_css(".markdown-editor .tab-bar-new");
    // The count covers the whole document, so 2 also means that the two comparison tabs are not in
    // it while the editor is shown.
    ASSERT_TRUE(s().wait_for("document.querySelectorAll('[role=tab]').length === 2", 10s)) << body_text();

    // The other organisation becomes the active one without a reload: the switcher reloads the window, but
    // the choice stored by another window of the program reaches this one when its list refreshes on focus.
    s().execute("window.__sameDocument = true; return null;");
    // A window gets no storage event for its own writes, so the focus event is what makes the page
    // look at the stored id again.
    ASSERT_EQ(s().execute("localStorage.setItem('active-org-id', arguments[0]); window.dispatchEvent(new "
                          "Event('focus')); return null;",
                          Json::array({second})),
              Json());
    // Focus again while waiting: a refresh comes at most once in five seconds.
    ASSERT_TRUE(
        s().wait_for("(window.dispatchEvent(new Event('focus')), "
                     "document.querySelector('.org-switcher-name')?.textContent === 'Beacon Tax Partners')",
                     20s))
        << body_text();

    // One fresh note, empty.
    ASSERT_TRUE(
        s().wait_for("document.querySelectorAll('[role=tab]').length === 1 && "
                     "!!document.querySelector('.markdown-editor .cm-content')",
                     10s))
        << body_text();
    // A single tab could still be the old one, so its text is checked as well.
    EXPECT_EQ(
        s().execute(
            "return document.querySelector('.markdown-editor .cm-content').innerText.includes('Engagement letter');"),
        false);
    screenshot("e2e-org-change-note-fresh.png");

    // One fresh comparison, no folder of the old organisation, nothing that failed to come back.
    click_css(".sidebar a[href='/tax-document-receipt']");
    // Both conditions belong in one wait: the editor already shows a single tab, so the count
    // alone would pass before the comparison page is drawn.
    ASSERT_TRUE(
        s().wait_for("!!document.querySelector('.tdr-slot[data-slot=prior]') && "
                     "document.querySelectorAll('[role=tab]').length === 1",
                     30s))
        << body_text();
    EXPECT_EQ(
        s().execute("return (document.querySelector('.tdr-slot[data-slot=prior]')?.innerText ?? '').includes('2023');"),
        false)
        << body_text();
    // An attempt to bring back the old organisation's folder under the new one would show up as
    // this message, even with the slot empty.
    EXPECT_EQ(body_text().find("Could not restore a saved folder"), std::string::npos) << body_text();
    // The flag set before the change must still be there. After a reload it would be undefined,
    // and the checks above would then tell only how a newly loaded page starts.
    EXPECT_EQ(s().execute("return window.__sameDocument === true;"), true) << "the page was reloaded";
    screenshot("e2e-org-change-report-fresh.png");
}

}  // namespace
}  // namespace ondrel::testing
