// Updates in the real window, from a local feed: a copy of the program offered a newer, signed build
// shows the offer with its notes, installs it over itself on "Update" and starts the new file; a build
// whose bytes do not match their signature is refused with a notice and the old program stays as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/minisign_signer.hpp"
#include "support/recording_http_server.hpp"
#include "support/temp_dir.hpp"
#include "support/window_test.hpp"
#include "support/x_pointer.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kFeedPath = "/update/quib/ondrel/linux-x86_64/1.1.0";
constexpr const char* kOldAgent = "ondrel-desktop/1.1.0";
constexpr const char* kNewAgent = "ondrel-desktop/1.2.0";
constexpr const char* kNotes =
    "### What's new\n\n- Faster folder scans\n- <b>Bold</b> claims <img src=x onerror=alert(1)>\n";

// A file by its device and inode: which file a path, or a process's executable, is now.
using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> inode_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// Whether some process runs the file that has this inode now (stat follows /proc/<pid>/exe to it).
bool a_process_runs(const FileId& inode) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        if (inode_of(entry.path() / "exe") == inode) return true;
    }
    return false;
}

template <typename Check>
bool within(std::chrono::milliseconds timeout, Check check) {
    for (auto waited = 0ms; waited < timeout; waited += 100ms) {
        if (check()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return check();
}

class UpdateInstallTest : public WindowTest {
protected:
    UpdateInstallTest() {
        fs::create_directories(bin_.path());
        fs::copy_file(ONDREL_BINARY, program_);
        fs::permissions(program_, fs::perms::owner_all);
        original_ = read_file(program_);
        // A working program that tells itself apart from the running one: the version its requests carry.
        update_ = original_;
        if (const auto at = update_.find(kOldAgent);
            at != std::string::npos && update_.find(kOldAgent, at + 1) == std::string::npos) {
            update_.replace(at, std::string_view(kNewAgent).size(), kNewAgent);
        }
        served_ = update_;
        // The program checks once at its start, so the feed answers before the window opens.
        serve(signer_.sign_release(update_, "1.2.0", "ondrel-1.2.0"));
    }

    AppWindowOptions window_options() override {
        return {.binary = program_.string(),
                .env = {{"ONDREL_TEST_UPDATE_FEED",
                         feed_.url() + "/update/quib/ondrel/{{target}}-{{arch}}/{{current_version}}"},
                        {"ONDREL_TEST_UPDATE_PUBKEY", signer_.public_key_setting()},
                        {"ONDREL_END_WITH_PARENT", "1"}}};
    }

    // A restarted program is no longer the one the WebDriver session started: it ends with its parent,
    // and whatever still runs this copy of the program after the window is closed is ended here.
    void TearDown() override {
        WindowTest::TearDown();
        window_.reset();
        const auto inode = inode_of(program_);
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc", ec)) {
            const std::string pid = entry.path().filename().string();
            if (inode && pid.find_first_not_of("0123456789") == std::string::npos &&
                inode_of(entry.path() / "exe") == inode) {
                ::kill(static_cast<pid_t>(std::stol(pid)), SIGTERM);
            }
        }
    }

    // The feed offers 1.2.0, signed with `signature`, until its file was fetched, then nothing; the file
    // served is `served_` as it is when the download comes.
    void serve(const std::string& signature) {
        feed_.set_script([this, signature](const RecordedRequest& r) {
            ScriptedResponse res;
            if (r.target == "/ondrel-1.2.0") {
                downloaded_ = true;
                res.headers = {{"Content-Type", "application/octet-stream"}};
                std::lock_guard lock(served_mutex_);
                res.body = served_;
            } else if (r.target != kFeedPath) {
                res.status = 404;
                res.reason = "Not Found";
            } else if (downloaded_) {
                res.status = 204;
                res.reason = "No Content";
            } else {
                res.headers = {{"Content-Type", "application/json"}};
                res.body = Json{{"version", "1.2.0"},
                                {"pub_date", "2026-12-15T09:00:00Z"},
                                {"notes", notes_},
                                {"url", feed_.url() + "/ondrel-1.2.0"},
                                {"signature", signature}}
                               .dump();
            }
            return res;
        });
    }

    // The User-Agent of each check of the feed, in order.
    std::vector<std::string> feed_check_agents() const {
        std::vector<std::string> agents;
        for (const auto& r : feed_.requests()) {
            if (r.target == kFeedPath) agents.push_back(r.header("User-Agent"));
        }
        return agents;
    }

    std::string log_text() { return read_file(window().root() / "data" / "com.ondrel.app" / "logs" / "ondrel.log"); }

    void offer_is_shown(const std::string& screenshot_name) {
        ASSERT_TRUE(s().wait_for("!!document.querySelector('[data-testid=update-dialog]')", 30s)) << body_text();
        // The notes' Markdown renderer is loaded with the offer, so the notes may come a moment after the dialog.
        ASSERT_TRUE(s().wait_for("!!document.querySelector('.update-notes h3')", 30s)) << body_text();
        const auto text = [&](const char* selector) {
            return s()
                .execute(std::string("return document.querySelector('") + selector + "')?.innerText ?? '';")
                .get<std::string>();
        };
        EXPECT_EQ(text("[data-testid=update-dialog] h2"), "A new update is available!");
        EXPECT_EQ(text(".update-version"), "1.2.0");
        EXPECT_EQ(text(".update-notes h3"), "What's new");
        EXPECT_NE(text(".update-notes").find("Faster folder scans"), std::string::npos);
        // The feed's raw HTML is not part of the page.
        EXPECT_EQ(s().execute("return document.querySelectorAll('.update-notes b, .update-notes img').length;"), 0);
        screenshot(screenshot_name);
    }

    // The feed's release notes; a fixture may set others in its constructor, before the window opens.
    std::string notes_ = kNotes;
    TempDir bin_;
    fs::path program_ = bin_ / "ondrel";
    std::string original_, update_;
    std::mutex served_mutex_;
    std::string served_;
    MinisignSigner signer_;
    std::atomic<bool> downloaded_{false};
    // Last, so that it stops answering before what its answers read goes away.
    RecordingHttpServer feed_;
};

TEST_F(UpdateInstallTest, ASignedUpdateIsInstalledAndTheNewProgramStarts) {
    ASSERT_NE(update_, original_) << "the program carries its User-Agent text more than once or not at all";
    offer_is_shown("e2e-update-offered.png");
    const auto old_inode = inode_of(program_);
    ASSERT_TRUE(old_inode && a_process_runs(*old_inode));
    EXPECT_EQ(feed_check_agents(), std::vector<std::string>{kOldAgent});

    click_text("button", "Update");
    ASSERT_TRUE(within(120s, [&] { return inode_of(program_) != old_inode; })) << log_text();
    EXPECT_EQ(read_file(program_), update_);
    EXPECT_TRUE(fs::status(program_).permissions() == (fs::status(program_).permissions() | fs::perms::owner_exec));
    const auto new_inode = inode_of(program_);
    ASSERT_TRUE(new_inode);
    EXPECT_NE(*new_inode, *old_inode);

    // The restart runs the installed file, whose page checks the feed once more at its start, and the
    // check is the new program's own.
    ASSERT_TRUE(within(60s, [&] { return a_process_runs(*new_inode); })) << log_text();
    EXPECT_TRUE(within(60s, [&] { return feed_check_agents().size() >= 2; })) << log_text();
    EXPECT_EQ(feed_check_agents(), (std::vector<std::string>{kOldAgent, kNewAgent}));
    EXPECT_FALSE(a_process_runs(*old_inode));
    // Nothing but the program is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(bin_.path()), fs::directory_iterator()), 1);
    const std::string log = log_text();
    EXPECT_NE(log.find("update installed over"), std::string::npos);
    // The new program started in the same place after the old one asked for the restart.
    const auto restart = log.find("restart requested");
    ASSERT_NE(restart, std::string::npos) << log;
    EXPECT_NE(log.find("Ondrel 1.1.0 started (window)", restart), std::string::npos) << log;

    // What the screen shows once the new program has drawn its window.
    std::this_thread::sleep_for(3s);
    XPointer screen(window().display_name());
    const fs::path artefacts = fs::path(ONDREL_SOURCE_DIR) / "test-artifacts";
    fs::create_directories(artefacts);
    write_file(artefacts / "e2e-update-restarted.png", screen.screen_png(0, 0, 1024, 800));
}

TEST_F(UpdateInstallTest, AnUpdateWhoseSignatureDoesNotMatchIsRefusedAndTheOldProgramStays) {
    {
        // The feed's signature is over the right file; the bytes downloaded are not those.
        std::lock_guard lock(served_mutex_);
        served_[served_.size() - 3] ^= 0x20;
    }
    offer_is_shown("e2e-update-offered-tampered.png");
    const auto old_inode = inode_of(program_);

    click_text("button", "Update");
    ASSERT_TRUE(s().wait_for("document.body.innerText.includes('Update failed')", 120s)) << body_text();
    EXPECT_NE(body_text().find("Failed to download and install update"), std::string::npos);
    EXPECT_TRUE(downloaded_.load());
    // The offer stays, ready for another try or "Later"; the buttons are usable again.
    EXPECT_EQ(
        s().execute(
            "return [...document.querySelectorAll('[data-testid=update-dialog] button')].map((b) => b.disabled);"),
        Json::array({false, false}));
    screenshot("e2e-update-refused.png");

    EXPECT_EQ(inode_of(program_), old_inode);
    EXPECT_EQ(read_file(program_), original_);
    EXPECT_EQ(std::distance(fs::directory_iterator(bin_.path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(a_process_runs(*old_inode));
    EXPECT_NE(log_text().find("refusing update 1.2.0"), std::string::npos);
    EXPECT_EQ(log_text().find("update installed over"), std::string::npos);
}

// Release notes of a list nested 3,000 deep (6 KB): the offer shows them as their text and stays
// usable, and the window behind it goes on; the notes once took the whole window away at every start.
class DeeplyNestedNotesTest : public UpdateInstallTest {
protected:
    DeeplyNestedNotesTest() {
        notes_.clear();
        for (int i = 0; i < 3000; ++i) notes_ += "- ";
        notes_ += "x";
    }
};

TEST_F(DeeplyNestedNotesTest, NotesNestedThreeThousandDeepAreShownAsTextAndTheWindowStays) {
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[data-testid=update-dialog] .update-notes .md-plain')", 30s))
        << body_text();
    EXPECT_EQ(s().execute("return document.querySelector('.update-notes .md-plain').textContent.length;"), 6001);
    EXPECT_EQ(s().execute("return document.querySelectorAll('.update-notes li').length;"), 0);
    EXPECT_EQ(
        s().execute(
            "return [...document.querySelectorAll('[data-testid=update-dialog] button')].map((b) => b.disabled);"),
        Json::array({false, false}));
    screenshot("e2e-update-deep-notes.png");

    click_text("button", "Later");
    ASSERT_TRUE(s().wait_for("!document.querySelector('[data-testid=update-dialog]')", 10s)) << body_text();
    ASSERT_TRUE(s().wait_for("!!document.getElementById('email')", 30s)) << body_text();
    screenshot("e2e-update-deep-notes-later.png");
}

}  // namespace
}  // namespace ondrel::testing
