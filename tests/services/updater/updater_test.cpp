// The updater against a local feed: only a newer, correctly signed program replaces the old one.

#include "services/updater/updater.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "services/updater/release_binding.hpp"
#include "services/updater/staging_files.hpp"
#include "support/minisign_signer.hpp"
#include "support/recording_http_server.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::updater {
namespace {

constexpr const char* kOld = "#!/bin/sh\necho old\n";
constexpr const char* kNew = "#!/bin/sh\necho new version 1.2.0\n";

// A local update server together with an installed program at version 1.1.0. The defaults describe
// a valid update to 1.2.0; a test changes single fields to spoil one aspect, then calls updater()
// and runs check() and download() against it.
struct Feed {
    testing::TempDir dir;
    testing::MinisignSigner signer;
    testing::RecordingHttpServer server;
    // Sits in its own `bin` folder, apart from other files a test puts in dir, so that
    // expect_untouched() can count the entries next to the program.
    std::filesystem::path program = dir / "bin" / "ondrel";
    std::string version = "1.2.0";
    std::string signature;
    std::string artifact = kNew;
    int feed_status = 200;
    std::string url_path = "/download/ondrel";
    bool cut_download = false;
    bool stall_download = false;

    Feed() {
        std::filesystem::create_directories(program.parent_path());
        testing::write_file(program, kOld);
        ::chmod(program.c_str(), 0755);
        // The signature covers the bytes of kNew and also carries the version and file name in its
        // trusted comment. Changing artifact, version or the file name in url_path later does not
        // update it; a test that needs a matching signature must sign again.
        signature = signer.sign_release(kNew, "1.2.0", "ondrel");
        // The handler captures this and reads the fields at each request, so changes made after
        // construction take effect. For the same reason a Feed must stay where it was built: a
        // copy's handler would still read the first object.
        server.set_script([this](const testing::RecordedRequest& r) {
            testing::ScriptedResponse res;
            // The whole target is compared, including a query. A request for anything else gets
            // the feed answer.
            if (r.target == url_path) {
                res.body = artifact;
                res.cut_body = cut_download;
                res.stall_body = stall_download;
                return res;
            }
            res.status = feed_status;
            // Status 204 is the feed's way to say there is no update, so it returns before a body
            // is added. Other statuses still carry the JSON.
            if (feed_status == 204) return res;
            res.headers = {{"Content-Type", "application/json"}};
            res.body = nlohmann::json{{"version", version},
                                      {"pub_date", "2026-12-01T10:00:00Z"},
                                      {"notes", "### Fixes"},
                                      {"url", server.url() + url_path},
                                      {"signature", signature}}
                           .dump();
            return res;
        });
    }

    // The returned Updater talks to this Feed's server and replaces this Feed's program, so the
    // Feed has to outlive its use. The stall limit is a parameter so that a stall test need not
    // wait out the full 60 seconds.
    Updater updater(std::chrono::seconds stall = std::chrono::seconds(60)) const {
        UpdaterSettings s;
        s.download_limits.stall = stall;
        // The updater fills in the double-braced names: on a 64-bit x86 Linux build at 1.1.0 the
        // path ends in `linux-x86_64/1.1.0`.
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
        // The iterator also returns names that start with a dot, so a leftover hidden staging file
        // raises the count to 2.
        for (const auto& e : std::filesystem::directory_iterator(program.parent_path())) {
            (void)e;
            ++entries;
        }
        EXPECT_EQ(entries, 1u);
    }

    // Tells a refusal made from the feed answer alone from one made after the download, by looking
    // for the artifact's target among the recorded requests.
    bool artifact_was_requested() const {
        for (const auto& r : server.requests()) {
            if (r.target == url_path) return true;
        }
        return false;
    }
};

TEST(Updater, AsksTheFeedForThisBuild) {
    Feed f;
    f.feed_status = 204;
    const auto offer = f.updater().check();
    // Two layers are checked: the outer one says whether the check worked, the inner one whether
    // there is an offer. Having no update is a success with an empty inner value.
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
    // The mask drops the file type bits, which st_mode also holds. The new program must have the
    // 0755 given to the old one, or it could no longer be started by everyone who could before.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(f.program.parent_path())) {
        (void)e;
        ++entries;
    }
    // A count of 1 means the staging file became the program or was removed; no second file stays
    // beside it.
    EXPECT_EQ(entries, 1u);
}

TEST(Updater, NotNewerIsNotOffered) {
    // In order: the same version, an older one, a pre-release, which ranks below its release, and
    // a build that differs in metadata only, which ranks as equal.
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
        // Runs on a fresh Feed before the updater is made and changes either the signature or the
        // artifact, so each case has one cause of refusal.
        std::function<void(Feed&)> spoil;
        std::string message;
    };
    const Case cases[] = {
        {"bad signature", [](Feed& f) { f.signature = f.signer.sign_release("something else", "1.2.0", "ondrel"); },
         "The update signature does not verify"},
        {"wrong key id",
         [](Feed& f) {
             testing::MinisignSigner other({8, 7, 6, 5, 4, 3, 2, 1});
             f.signature = other.sign_release(kNew, "1.2.0", "ondrel");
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
        // The offer is still made for a spoiled signature: check() does not verify it, and the
        // refusal comes from download().
        ASSERT_TRUE(offer && offer->has_value()) << c.name;
        const auto staged = u.download(**offer);
        ASSERT_FALSE(staged) << c.name;
        EXPECT_EQ(staged.error().message(), c.message) << c.name;
        f.expect_untouched();
    }
}

// A validly signed build is installed only as the release its signature names: an older build offered
// under a newer version number, or a signature made for another file, is refused before it is fetched.
TEST(Updater, TheSignatureBindsTheOfferedVersionAndFile) {
    constexpr const char* kOlder = "#!/bin/sh\necho old version 1.0.0\n";
    struct Case {
        const char* name;
        std::function<void(Feed&)> offer;
        std::string message;
    };
    const Case cases[] = {
        {"older build offered as newer",
         [](Feed& f) {
             f.artifact = kOlder;
             f.signature = f.signer.sign_release(kOlder, "1.0.0", "ondrel");
         },
         "The update signature is for version `1.0.0`, not the offered `1.2.0`"},
        {"older build offered as newer, signature plain Ed25519",
         [](Feed& f) {
             f.artifact = kOlder;
             f.signature = f.signer.sign_release(kOlder, "1.0.0", "ondrel", false);
         },
         "The update signature is for version `1.0.0`, not the offered `1.2.0`"},
        {"older build, comment altered to the offered version",
         [](Feed& f) {
             f.artifact = kOlder;
             // The altered comment names 1.2.0 and so agrees with the offer. The version
             // comparison alone would let it pass; the signature over the comment has to be
             // checked as well, and before the fetch.
             f.signature = f.signer.sign_with_forged_comment(kOlder, "1.0.0", "1.2.0");
         },
         "The trusted comment of the update signature does not verify"},
        {"version with other build metadata",
         [](Feed& f) { f.signature = f.signer.sign_release(kNew, "1.2.0+1", "ondrel"); },
         "The update signature is for version `1.2.0+1`, not the offered `1.2.0`"},
        {"comment without a version (minisign's default)",
         [](Feed& f) { f.signature = f.signer.sign(kNew, true, "timestamp:1765769400\tfile:ondrel"); },
         "The update signature names no version"},
        {"signed for another file",
         [](Feed& f) { f.signature = f.signer.sign_release(kNew, "1.2.0", "ondrel-aarch64"); },
         "The update signature is for the file `ondrel-aarch64`, not the offered `ondrel`"},
        {"comment without a file", [](Feed& f) { f.signature = f.signer.sign(kNew, true, "version:1.2.0"); },
         "The update signature names no file"},
        {"url naming no file", [](Feed& f) { f.url_path = "/download/"; }, "The update feed's url names no file"},
    };
    // The version is compared as text and not by precedence: `1.2.0+1` ranks equal to `1.2.0` but
    // is refused.
    for (const auto& c : cases) {
        Feed f;
        c.offer(f);
        const Updater u = f.updater();
        const auto offer = u.check();
        ASSERT_TRUE(offer && offer->has_value()) << c.name;
        EXPECT_EQ((*offer)->version, "1.2.0");
        const auto staged = u.download(**offer);
        ASSERT_FALSE(staged) << c.name;
        // Compares the whole error, so the kind is fixed along with the message.
        EXPECT_EQ(staged.error(), AppError::serialization(c.message)) << c.name;
        EXPECT_FALSE(f.artifact_was_requested()) << c.name;
        f.expect_untouched();
    }
}

TEST(Updater, TheOfferedFileIsTheUrlsLastName) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://u.example/download/ondrel", "ondrel"},
        {"https://u.example/download/ondrel?token=a/b#x/y", "ondrel"},
        {"http://127.0.0.1:8080/ondrel-1.2.0", "ondrel-1.2.0"},
        {"https://u.example/a/ondrel#frag", "ondrel"},
        {"https://u.example/download/", std::nullopt},
        {"https://u.example", std::nullopt},
        {"https://u.example?x=/ondrel", std::nullopt},
        {"https://u.example/a/..", std::nullopt},
        {"ondrel", std::nullopt},
    };
    for (const auto& [url, name] : cases) EXPECT_EQ(offered_file_name(url), name) << url;
}

TEST(Updater, AnOfferWhoseUrlCarriesAQueryInstalls) {
    Feed f;
    // The signature names plain `ondrel`, so the query must be dropped for the name comparison,
    // yet still be sent, because the server matches the full target.
    f.url_path = "/download/ondrel?expires=1";
    const Updater u = f.updater();
    const auto offer = u.check();
    ASSERT_TRUE(offer && offer->has_value());
    auto staged = u.download(**offer);
    ASSERT_TRUE(staged) << staged.error().message();
    ASSERT_TRUE(staged->install());
    EXPECT_EQ(testing::read_file(f.program), kNew);
}

TEST(Updater, ADownloadThatStopsSendingFails) {
    Feed f;
    f.stall_download = true;
    const Updater u = f.updater(std::chrono::seconds(1));
    const auto offer = u.check();
    ASSERT_TRUE(offer && offer->has_value());
    const auto staged = u.download(**offer);
    ASSERT_FALSE(staged);
    // The message states the configured limit, here 1 second, so it changes with the argument
    // passed to updater().
    EXPECT_EQ(staged.error(), AppError::network("fetch failed: nothing was received for 1 s"));
    f.expect_untouched();
}

// What a killed download left is swept at the next start; a download in progress and every file that is
// not one of ours stays.
TEST(Updater, UnfinishedDownloadsAreSweptAtStart) {
    Feed f;
    const auto folder = f.program.parent_path();
    const std::string uuid = "0b6f1c2e-4a7d-4e1b-9c3a-5d8e7f6a1b2c";
    // The staging name is a dot, the program's name, a dot, a uuid and `.tmp`. The names in the
    // kept list each break one part of that pattern, except for the unrelated `notes.txt`.
    const auto left = folder / (".ondrel." + uuid + ".tmp");
    testing::write_file(left, std::string(4096, 'x'));
    const std::vector<std::string> kept = {
        ".ondrel.0b6f1c2e-4a7d-4e1b-9c3a-5d8e7f6a1b2.tmp",    // one character short
        ".ondrel.0b6f1c2e-4a7d-4e1b-9c3a-5d8e7f6a1b2cd.tmp",  // one too many
        ".ondrel.0b6f1c2e+4a7d-4e1b-9c3a-5d8e7f6a1b2c.tmp",   // not a uuid
        ".other.0b6f1c2e-4a7d-4e1b-9c3a-5d8e7f6a1b2c.tmp",    // another program's
        "ondrel.0b6f1c2e-4a7d-4e1b-9c3a-5d8e7f6a1b2c.tmp",    // not hidden
        ".ondrel.0b6f1c2e-4a7d-4e1b-9c3a-5d8e7f6a1b2c.tmp~",  // another suffix
        "notes.txt",
    };
    for (const auto& name : kept) testing::write_file(folder / name, "keep");
    // A link and a folder of the pattern's name are not files of a download.
    testing::write_file(f.dir / "outside.txt", "outside");
    // The link's name fits the pattern, so only its file type can spare it. The file it points to
    // is checked too, in case a sweep follows links.
    const auto link = folder / ".ondrel.11111111-2222-4333-8444-555555555555.tmp";
    std::filesystem::create_symlink(f.dir / "outside.txt", link);
    const auto sub = folder / ".ondrel.21111111-2222-4333-8444-555555555555.tmp";
    std::filesystem::create_directory(sub);
    // A download in progress holds its file.
    auto in_progress = create_staging_file(f.program);
    ASSERT_TRUE(in_progress) << in_progress.error().message();

    // Only the abandoned file counts. The download in progress lies in the same folder and is
    // spared while its descriptor is open.
    EXPECT_EQ(sweep_unfinished_downloads(f.program), 1u);
    // symlink_status does not follow links, so this tests that the name itself is gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(left)));
    for (const auto& name : kept) EXPECT_EQ(testing::read_file(folder / name), "keep") << name;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(testing::read_file(f.dir / "outside.txt"), "outside");
    EXPECT_TRUE(std::filesystem::is_directory(sub));
    EXPECT_TRUE(std::filesystem::exists(in_progress->path));
    EXPECT_EQ(testing::read_file(f.program), kOld);

    // Once its download is gone (the process killed), the next start takes it too.
    const auto abandoned = in_progress->path;
    // Closing the descriptor leaves the file on disk, just as the end of a killed process would.
    // The same path that was spared above now gets swept.
    in_progress->fd.close_now();
    EXPECT_EQ(sweep_unfinished_downloads(f.program), 1u);
    EXPECT_FALSE(std::filesystem::exists(abandoned));
}

TEST(Updater, TruncatedDownloadIsRefused) {
    Feed f;
    f.cut_download = true;
    const Updater u = f.updater();
    const auto offer = u.check();
    ASSERT_TRUE(offer && offer->has_value());
    const auto staged = u.download(**offer);
    ASSERT_FALSE(staged);
    // Only the kind is checked here: a body that ends early counts as a network failure, not as a
    // bad signature.
    EXPECT_EQ(staged.error().kind(), AppErrorKind::Network);
    f.expect_untouched();
}

TEST(Updater, FeedFaultsAreClearErrors) {
    // read_feed_answer takes the status, body and current version directly, so no server is
    // needed. The status is judged before the body: an empty body with status 500 reports the
    // status, not invalid JSON.
    EXPECT_EQ(read_feed_answer(500, "", "1.1.0").error().message(), "The update server answered with status 500");
    EXPECT_EQ(read_feed_answer(200, "<!doctype html>", "1.1.0").error().message(), "The update feed is not valid JSON");
    // The url `x` would be refused as well; the expected message shows that missing fields are
    // reported before the address is judged.
    EXPECT_EQ(read_feed_answer(200, R"({"version":"1.2.0","url":"x"})", "1.1.0").error().message(),
              "The update feed has no `signature`");
    EXPECT_EQ(
        read_feed_answer(200, R"({"version":"soon","url":"https://x","signature":"s"})", "1.1.0").error().message(),
        "The update feed's version `soon` is not a version");
    EXPECT_EQ(read_feed_answer(200, R"({"version":"1.2.0","url":"file:///etc/passwd","signature":"s"})", "1.1.0")
                  .error()
                  .message(),
              "The update feed's url is not an http or https address");
}

TEST(Updater, UnreachableFeedIsANetworkFailure) {
    UpdaterSettings s;
    // The test relies on nothing listening on this loopback port, so the connection fails at once.
    // No public key or install target is set, and check() must still report the network failure.
    s.endpoint = "http://127.0.0.1:9/update/{{target}}";
    s.current_version = "1.1.0";
    const auto offer = Updater(s).check();
    ASSERT_FALSE(offer);
    EXPECT_EQ(offer.error().kind(), AppErrorKind::Network);
    EXPECT_TRUE(offer.error().message().starts_with("fetch failed: ")) << offer.error().message();
}

}  // namespace
}  // namespace ondrel::updater
