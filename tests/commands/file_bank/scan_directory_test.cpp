/*
 * Runs headless sessions over temporary folder trees and checks what scan_directory_for_file_bank
 * answers, counts and sends as events. Each test writes its tree, starts a session, gets a token
 * by answering the folder dialog through grant(), and passes that token with the scan request.
 * Included files reach the caller twice, in the answer's includedFiles and in chunks as
 * file-bank:scan-progress events. The test with many chunks compares the two entry by entry, so
 * the order of the walk is part of what is checked.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include <fmt/format.h>

#include "platform/runtime/clock.hpp"
#include "services/sidecar_store/store.hpp"
#include "support/headless_session.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using testing::Json;

// The dialog's answer has to be queued before the call, because the command asks for it while it
// runs.
std::string grant(testing::HeadlessSession& s, const std::filesystem::path& folder) {
    s.queue_dialog({folder.string()});
    const auto a =
        s.call("grant_file_bank_paths",
               {{"request", {{"conversationId", "c1"}, {"selectionKind", "folder"}, {"extensions", Json::array()}}}});
    return a["value"]["grantToken"];
}

// Reparsing into nlohmann::json, which sorts its keys, lets a comparison ignore the order in which
// the fields were written.
nlohmann::json unordered(const Json& j) { return nlohmann::json::parse(j.dump()); }

TEST(ScanDirectory, WalksCountsAndSendsChunks) {
    testing::TempDir root;
    const auto docs = root.path() / "Docs";
    std::filesystem::create_directories(docs / "sub");
    std::filesystem::create_directories(docs / ".git");
    testing::write_file(docs / "a.pdf", "%PDF");
    testing::write_file(docs / "B.TXT", "hello");
    testing::write_file(docs / "c.xyz", "x");
    testing::write_file(docs / "noext", "x");
    // A name that ends in a dot has an empty extension and is counted together with "noext".
    testing::write_file(docs / "ends.", "x");
    testing::write_file(docs / ".hidden.pdf", "x");
    // Matched without regard to case: the lower-case name is counted under "AGENTS.md" although md
    // files have an ending of their own.
    testing::write_file(docs / "agents.md", "x");
    testing::write_file(docs / "sub" / "d.png", "png");
    testing::write_file(docs / ".git" / "e.pdf", "x");
    // Counted only in symlinkCount; it appears neither among the included files nor in
    // totalExcluded.
    std::filesystem::create_symlink(docs / "a.pdf", docs / "link.pdf");

    testing::HeadlessSession s(root.path());
    const auto token = grant(s, docs);
    const auto answer = s.call("scan_directory_for_file_bank",
                               {{"request", {{"path", docs.string()}, {"grantToken", token}, {"chunkSize", 2}}}});
    ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    const auto& v = answer["value"];
    ASSERT_EQ(v["includedFiles"].size(), 3u) << v.dump();
    EXPECT_EQ(v["includedFiles"][2]["path"], (docs / "sub" / "d.png").string());  // folder files first
    EXPECT_EQ(v["includedFiles"][2]["size"], 3);
    EXPECT_EQ(v["includedFiles"][2]["hasSidecar"], false);
    // The order of a.pdf and B.TXT within the folder depends on the file system, so the entry is
    // looked up by name.
    for (const auto& e : v["includedFiles"]) {
        if (e["name"] == "B.TXT") {
            EXPECT_EQ(e["extension"], "txt");
        }
    }
    // The five excluded are c.xyz, noext, "ends.", .hidden.pdf and agents.md. The .git folder is
    // not entered: subdirectoryCount is 1 for sub alone, and e.pdf shows up in no count.
    const auto expected = nlohmann::json::parse(
        R"({"includedCountByExtension":{"pdf":1,"txt":1,"png":1},)"
        R"x("excludedCountByExtension":{"xyz":1,"(no extension)":2,"OS/lock and hidden":1,"AGENTS.md":1},)x"
        R"("symlinkCount":1,"subdirectoryCount":1,"totalIncluded":3,"totalExcluded":5,"unreadableCount":0})");
    EXPECT_EQ(unordered(v["analysis"]), expected);

    // Three files in chunks of two give two events, the second holding the one file left over.
    const auto first = s.wait_event("file-bank:scan-progress");
    const auto second = s.wait_event("file-bank:scan-progress");
    ASSERT_TRUE(first && second);
    EXPECT_EQ((*first)["payload"]["operationId"], v["operationId"]);
    EXPECT_EQ((*first)["payload"]["chunkIndex"], 0);
    EXPECT_EQ((*first)["payload"]["includedInChunk"].size(), 2u);
    EXPECT_EQ((*second)["payload"]["chunkIndex"], 1);
    EXPECT_EQ((*second)["payload"]["includedInChunk"].size(), 1u);
    // The last event must already carry the final counts.
    EXPECT_EQ((*second)["payload"]["runningAnalysis"], v["analysis"]);
}

TEST(ScanDirectory, ChecksAndSingleFiles) {
    testing::TempDir root;
    const auto docs = root.path() / "Docs";
    std::filesystem::create_directories(docs);
    testing::write_file(docs / "one.pdf", "%PDF");
    testing::HeadlessSession s(root.path());
    const auto token = grant(s, docs);

    // This request lacks a token too, so the error shows that the path's existence is checked
    // first.
    const auto missing = s.call("scan_directory_for_file_bank", {{"request", {{"path", (docs / "none").string()}}}});
    EXPECT_EQ(missing["error"], Json({{"PathValidation", "Path does not exist"}}));
    const auto no_token = s.call("scan_directory_for_file_bank", {{"request", {{"path", docs.string()}}}});
    EXPECT_EQ(no_token["error"], Json({{"PathValidation", "grant_token is required"}}));
    // The parent of the granted folder contains it but does not lie in it, so the token does not
    // cover it.
    const auto outside =
        s.call("scan_directory_for_file_bank", {{"request", {{"path", root.path().string()}, {"grantToken", token}}}});
    EXPECT_EQ(outside["error"], Json({{"PathOutsideGrant", root.path().string()}}));
    // A missing field is refused while the arguments are read, and the error is a plain string
    // instead of an object keyed by its kind.
    const auto refused = s.call("scan_directory_for_file_bank", {{"request", {{"grantToken", token}}}});
    EXPECT_EQ(refused["error"],
              "invalid args `request` for command `scan_directory_for_file_bank`: missing field `path`");

    // A token for a folder also covers a single file below it as the scanned path.
    const auto single =
        s.call("scan_directory_for_file_bank",
               {{"request", {{"path", (docs / "one.pdf").string()}, {"grantToken", token}, {"chunkSize", 0}}}});
    ASSERT_TRUE(single["ok"].get<bool>()) << single.dump();
    EXPECT_EQ(single["value"]["includedFiles"].size(), 1u);
    // Chunk size 0 reads as 1: the single file's collection sends nothing, and no remainder is left.
    EXPECT_FALSE(s.wait_event("file-bank:scan-progress", std::chrono::seconds(1)).has_value());
}

// Many chunks whose sidecar checks overlap the walk: entries, flags and events come out as a walk that
// waited for each chunk would give them, each event with the counts of the moment its chunk filled.
TEST(ScanDirectory, ChunksComeOutInWalkOrderWithTheirOwnCounts) {
    testing::TempDir root;
    const auto docs = root.path() / "Docs";
    // Opened in the session's own data folder, so that the scan finds the entries written here.
    auto store =
        sidecar::open_sidecar_store(root.path() / "data" / "com.ondrel.app" / "sidecars", SystemClock::instance());
    ASSERT_TRUE(store) << store.error().message();
    std::set<std::string> with_sidecar;
    for (int d = 0; d < 6; ++d) {
        std::filesystem::create_directories(docs / fmt::format("d{}", d));
        for (int f = 0; f < 40; ++f) {
            const auto file = docs / fmt::format("d{}", d) / fmt::format("f{:02}.txt", f);
            // The numbers d and f make each content unique. Sidecars are found by content hash, so
            // two equal files would share one entry and the wrong file would report a sidecar.
            testing::write_file(file,
                                fmt::format("file {} {} {}", d, f, std::string(static_cast<std::size_t>(f * 97), 'x')));
            // True for f = 0, 9, 18, 27 and 36, which gives five files in each folder and 30 in
            // all.
            if (f % 9 == 0) {
                ASSERT_TRUE(store->write_sidecar_entry(file, R"({"version":1})", "md"));
                with_sidecar.insert(file.string());
            }
        }
        testing::write_file(docs / fmt::format("d{}", d) / "skip.xyz", "x");
    }
    // Divides neither 40 nor 240, so chunks run across folder borders and the last one is partly
    // filled.
    constexpr std::size_t kChunk = 7;
    testing::HeadlessSession s(root.path());
    const auto token = grant(s, docs);
    const auto answer = s.call("scan_directory_for_file_bank",
                               {{"request", {{"path", docs.string()}, {"grantToken", token}, {"chunkSize", kChunk}}}});
    ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    const auto& files = answer["value"]["includedFiles"];
    ASSERT_EQ(files.size(), 240u);
    for (const auto& e : files) {
        EXPECT_EQ(e["hasSidecar"].get<bool>(), with_sidecar.contains(e["path"].get<std::string>())) << e.dump();
    }
    // Listing order within a folder, folders one after another.
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Compares the path up to and including "/d" and its digit with that of the first file in
        // the same run of 40; for i = 85 that is file 80.
        EXPECT_EQ(files[i]["path"].get<std::string>().substr(0, docs.string().size() + 3),
                  files[i - i % 40]["path"].get<std::string>().substr(0, docs.string().size() + 3));
    }
    // Rounds up: (240 + 6) / 7 = 35 events, of which 34 are full and the last holds 2 files.
    const std::size_t events = (240 + kChunk - 1) / kChunk;
    for (std::size_t index = 0; index < events; ++index) {
        const auto event = s.wait_event("file-bank:scan-progress");
        ASSERT_TRUE(event);
        const auto& p = (*event)["payload"];
        ASSERT_EQ(p["chunkIndex"], index);
        const std::size_t from = index * kChunk;
        const std::size_t to = std::min<std::size_t>(from + kChunk, 240);
        ASSERT_EQ(p["includedInChunk"].size(), to - from);
        for (std::size_t i = from; i < to; ++i) EXPECT_EQ(p["includedInChunk"][i - from], files[i]);
        // Full chunks must report the count at the moment they filled, such as 35 for index 4,
        // even if the walk has gone further since. The last chunk ends at 240, which 7 does not
        // divide, and is left out.
        if (to % kChunk == 0) {
            EXPECT_EQ(p["runningAnalysis"]["totalIncluded"], to);
        }
    }
}

// A named pipe, a socket or a device under a document's name is never opened: the scan answers at once and
// counts it apart, in a folder and as the scanned path itself.
TEST(ScanDirectory, SpecialFilesAreCountedNotOpened) {
    testing::TempDir root;
    const auto docs = root.path() / "Docs";
    std::filesystem::create_directories(docs);
    testing::write_file(docs / "real.pdf", "%PDF");
    // Opening a pipe that has no writer would block, so the 20 second limit on the calls below
    // turns a hang into a failure.
    ASSERT_EQ(::mkfifo((docs / "x.pdf").c_str(), 0600), 0);
    testing::HeadlessSession s(root.path());
    const auto token = grant(s, docs);

    const auto folder =
        s.call("scan_directory_for_file_bank", {{"request", {{"path", docs.string()}, {"grantToken", token}}}}, "main",
               std::chrono::seconds(20));
    ASSERT_TRUE(folder["ok"].get<bool>()) << folder.dump();
    ASSERT_EQ(folder["value"]["includedFiles"].size(), 1u);
    EXPECT_EQ(folder["value"]["includedFiles"][0]["name"], "real.pdf");
    EXPECT_EQ(folder["value"]["analysis"]["excludedCountByExtension"], Json({{"(special file)", 1}}));
    // Unlike a symlink, a special file does count towards totalExcluded.
    EXPECT_EQ(folder["value"]["analysis"]["totalExcluded"], 1);

    const auto single = s.call("scan_directory_for_file_bank",
                               {{"request", {{"path", (docs / "x.pdf").string()}, {"grantToken", token}}}}, "main",
                               std::chrono::seconds(20));
    ASSERT_TRUE(single["ok"].get<bool>()) << single.dump();
    // When the pipe is the scanned path itself, the answer is an empty list with the same count,
    // not an error.
    EXPECT_TRUE(single["value"]["includedFiles"].empty());
    EXPECT_EQ(single["value"]["analysis"]["excludedCountByExtension"], Json({{"(special file)", 1}}));
}

// Folders nested past the system's path limit: what lies beyond it is counted as unreadable, not lost
// without a word, and what lies before it is listed.
TEST(ScanDirectory, EntriesPastThePathLimitAreCounted) {
    testing::TempDir root;
    const auto docs = root.path() / "Docs";
    std::filesystem::create_directories(docs);
    // Short enough for a single file name, while each level adds 201 bytes to the path, so about
    // twenty levels reach the limit of 4096.
    const std::string name(200, 'n');
    std::vector<std::string> levels;  // relative to docs
    int fd = ::open(docs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::size_t length = docs.string().size();
    std::size_t listed_levels = 0;
    // Goes at least 300 bytes past the limit, more than one level's 201, so at least one folder
    // certainly lies beyond it.
    while (length < PATH_MAX + 300) {
        // Works relative to the open parent folder, because mkdir with the full path would fail
        // once that path is too long.
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(next, 0);
        length += 1 + name.size();
        // PATH_MAX includes the closing null byte, so a path fits only while its length is
        // strictly below it.
        if (length < PATH_MAX) {
            ++listed_levels;
            // A document at each level whose own path still fits.
            if (length + 7 < PATH_MAX) {
                const int doc = ::openat(next, "a.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                ASSERT_GE(doc, 0);
                ::close(doc);
            }
        }
        ::close(fd);
        // The new folder becomes the parent of the next level; the old handle is closed first, so
        // open handles do not pile up with depth.
        fd = next;
    }
    ::close(fd);

    testing::HeadlessSession s(root.path());
    const auto token = grant(s, docs);
    const auto answer =
        s.call("scan_directory_for_file_bank", {{"request", {{"path", docs.string()}, {"grantToken", token}}}});
    ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    const auto& analysis = answer["value"]["analysis"];
    // Only folders whose own path fits are counted here; the first one beyond the limit goes into
    // unreadableCount.
    EXPECT_EQ(analysis["subdirectoryCount"], listed_levels);
    EXPECT_GE(analysis["unreadableCount"].get<int>(), 1);
    EXPECT_EQ(answer["value"]["includedFiles"].size(), analysis["totalIncluded"].get<std::size_t>());
    EXPECT_GE(analysis["totalIncluded"].get<int>(), 1);
    // The log says which folder was not entered, and where it is (the log keeps a path's last name only).
    EXPECT_EQ(s.finish(), 0);
    const std::string log = testing::read_file(s.data_home() / "com.ondrel.app" / "logs" / "ondrel.log");
    // The same name appears twice because each level is called the same.
    EXPECT_NE(log.find("Could not enter the folder " + name + " in " + name +
                       ": its path is longer than the system allows (4096 bytes)"),
              std::string::npos)
        << log.substr(0, 2000);

    // The tree is taken down level by level from the top, as no single path reaches its bottom.
    std::function<void(int)> remove_below = [&](int dir) {
        const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The open fails below the deepest folder, which ends the recursion.
        if (sub >= 0) {
            // A folder can be removed only when it is empty, so the call clears everything below
            // first, including the a.txt on that level, and the folder itself goes afterwards.
            remove_below(sub);
            ::close(sub);
            ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
        }
        ::unlinkat(dir, "a.txt", 0);
    };
    const int top = ::open(docs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Empties docs but leaves docs itself in place.
    remove_below(top);
    ::close(top);
}

}  // namespace
}  // namespace ondrel
