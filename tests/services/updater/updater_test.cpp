// The updater against a local feed: only a newer, correctly signed program replaces the old one.

#include "services/updater/updater.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/minisign_signer.hpp"
#include "support/recording_http_server.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::updater {
namespace {

constexpr const char* kOld = "#!/bin/sh\necho old\n";
constexpr const char* kNew = "#!/bin/sh\necho new version 1.2.0\n";

struct Feed {
    testing::TempDir dir;
    testing::MinisignSigner signer;
    testing::RecordingHttpServer server;
    std::filesystem::path program = dir / "bin" / "ondrel";
    std::string version = "1.2.0";
    std::string signature;
    std::string artifact = kNew;
    int feed_status = 200;
    bool cut_download = false;

    Feed() {
        std::filesystem::create_directories(program.parent_path());
        testing::write_file(program, kOld);
        ::chmod(program.c_str(), 0755);
        signature = signer.sign(kNew);
        server.set_script([this](const testing::RecordedRequest& r) {
            testing::ScriptedResponse res;
            if (r.target == "/download/ondrel") {
                res.body = artifact;
                res.cut_body = cut_download;
                return res;
            }
            res.status = feed_status;
            if (feed_status == 204) return res;
            res.headers = {{"Content-Type", "application/json"}};
            res.body = nlohmann::json{{"version", version}, {"pub_date", "2026-12-01T10:00:00Z"}, {"notes", "### Fixes"},
                                      {"url", server.url() + "/download/ondrel"}, {"signature", signature}}
                           .dump();
            return res;
        });
    }

    Updater updater() const {
        UpdaterSettings s;
        s.endpoint = server.url() + "/update/quib/ondrel/{{target}}-{{arch}}/{{current_version}}";
        s.pubkey = signer.public_key_setting();
        s.current_version = "1.1.0";
        s.install_target = program;
        return Updater(s);
    }

    // The folder holds the program only: no staging file was left behind.
    void expect_untouched() const {
        EXPECT_EQ(testing::read_file(program), kOld);
        std::size_t entries = 0;
        for (const auto& e : std::filesystem::directory_iterator(program.parent_path())) {
            (void)e;
            ++entries;
        }
        EXPECT_EQ(entries, 1u);
    }
};

TEST(Updater, AsksTheFeedForThisBuild) {
    Feed f;
    f.feed_status = 204;
    const auto offer = f.updater().check();
    ASSERT_TRUE(offer) << offer.error().message();
    EXPECT_FALSE(offer->has_value());
    ASSERT_EQ(f.server.requests().size(), 1u);
    EXPECT_EQ(f.server.requests()[0].target, "/update/quib/ondrel/linux-x86_64/1.1.0");
}

TEST(Updater, GoodSignatureInstalls) {
    Feed f;
    const Updater u = f.updater();
    const auto offer = u.check();
    ASSERT_TRUE(offer && offer->has_value());
    EXPECT_EQ((*offer)->version, "1.2.0");
    EXPECT_EQ((*offer)->current_version, "1.1.0");
    EXPECT_EQ((*offer)->notes, "### Fixes");
    auto staged = u.download(**offer);
    ASSERT_TRUE(staged) << staged.error().message();
    EXPECT_EQ(testing::read_file(f.program), kOld);  // nothing replaced before install
    ASSERT_TRUE(staged->install());
    EXPECT_EQ(testing::read_file(f.program), kNew);
    struct stat st {};
    ASSERT_EQ(::stat(f.program.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(f.program.parent_path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST(Updater, NotNewerIsNotOffered) {
    for (const char* version : {"1.1.0", "1.0.9", "1.1.0-rc.1", "1.1.0+rebuild"}) {
        Feed f;
        f.version = version;
        const auto offer = f.updater().check();
        ASSERT_TRUE(offer) << version;
        EXPECT_FALSE(offer->has_value()) << version;
        f.expect_untouched();
    }
}

TEST(Updater, RefusedDownloadsChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(Feed&)> spoil;
        std::string message;
    };
    const Case cases[] = {
        {"bad signature", [](Feed& f) { f.signature = f.signer.sign("something else"); },
         "The update signature does not verify"},
        {"wrong key id",
         [](Feed& f) {
             testing::MinisignSigner other({8, 7, 6, 5, 4, 3, 2, 1});
             f.signature = other.sign(kNew);
         },
         "The update was signed with another key"},
        {"forged trusted comment", [](Feed& f) { f.signature = f.signer.sign_with_forged_comment(kNew); },
         "The trusted comment of the update signature does not verify"},
        {"tampered artifact", [](Feed& f) { f.artifact = std::string(kNew) + "rm -rf ~\n"; },
         "The update signature does not verify"},
    };
    for (const auto& c : cases) {
        Feed f;
        c.spoil(f);
        const Updater u = f.updater();
        const auto offer = u.check();
        ASSERT_TRUE(offer && offer->has_value()) << c.name;
        const auto staged = u.download(**offer);
        ASSERT_FALSE(staged) << c.name;
        EXPECT_EQ(staged.error().message(), c.message) << c.name;
        f.expect_untouched();
    }
}

TEST(Updater, TruncatedDownloadIsRefused) {
    Feed f;
    f.cut_download = true;
    const Updater u = f.updater();
    const auto offer = u.check();
    ASSERT_TRUE(offer && offer->has_value());
    const auto staged = u.download(**offer);
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().kind(), AppErrorKind::Network);
    f.expect_untouched();
}

TEST(Updater, FeedFaultsAreClearErrors) {
    EXPECT_EQ(read_feed_answer(500, "", "1.1.0").error().message(), "The update server answered with status 500");
    EXPECT_EQ(read_feed_answer(200, "<!doctype html>", "1.1.0").error().message(), "The update feed is not valid JSON");
    EXPECT_EQ(read_feed_answer(200, R"({"version":"1.2.0","url":"x"})", "1.1.0").error().message(),
              "The update feed has no `signature`");
    EXPECT_EQ(read_feed_answer(200, R"({"version":"soon","url":"https://x","signature":"s"})", "1.1.0").error().message(),
              "The update feed's version `soon` is not a version");
    EXPECT_EQ(read_feed_answer(200, R"({"version":"1.2.0","url":"file:///etc/passwd","signature":"s"})", "1.1.0")
                  .error()
                  .message(),
              "The update feed's url is not an http or https address");
}

TEST(Updater, UnreachableFeedIsANetworkFailure) {
    UpdaterSettings s;
    s.endpoint = "http://127.0.0.1:9/update/{{target}}";
    s.current_version = "1.1.0";
    const auto offer = Updater(s).check();
    ASSERT_FALSE(offer);
    EXPECT_EQ(offer.error().kind(), AppErrorKind::Network);
    EXPECT_TRUE(offer.error().message().starts_with("fetch failed: ")) << offer.error().message();
}

}  // namespace
}  // namespace ondrel::updater
