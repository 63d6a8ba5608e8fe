/*
 * Checks that hashing a granted local file block by block gives the key of its whole bytes, and
 * how access checks, read retries and picture hashes behave at their limits. The LocalFileHashing
 * fixture grants a Docs folder and keeps the token that its tests hand to hash_checked_local_file.
 * Its fake clock records retry pauses, which tells a refusal before the read from a read that
 * failed and was tried again. The link swap test builds its own app because it needs a clock that
 * changes the folder tree during the first pause.
 */
#include "commands/file_bank/local_file.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sstream>

#include "platform/shell/headless/headless_shell.hpp"
#include "services/file_bank/content_key.hpp"
#include "services/file_bank/perceptual_hash.hpp"
#include "services/file_bank/perceptual_hash_file.hpp"
#include "services/fs/grant_registry.hpp"
#include "services/sidecar_store/presence.hpp"
#include "services/sidecar_store/store.hpp"
#include "support/fake_clock.hpp"
#include "support/picture_writer.hpp"
#include "support/swap_on_first_sleep.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;

// The sizes tested below sit around this value, so it has to equal the block that the hashing code
// reads, or the cases no longer fall on a block's edge.
constexpr std::size_t kReadBlock = std::size_t{1} << 20;

// Keeps the low byte of the shifted product: index 1 gives 324027, stored as 187. One read block
// further on, each byte is 128 higher modulo 256, so neighbouring blocks always differ and a key
// would change if two of them were swapped.
std::string patterned(std::size_t n) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    return bytes;
}

class LocalFileHashing : public ::testing::Test {
protected:
    // The registry has to be in the app's state before app.get can fetch it for the grant.
    LocalFileHashing() {
        fs::create_directories(docs);
        app.state().manage(std::make_shared<FileBankGrantRegistry>());
        token = app.get<FileBankGrantRegistry>().grant_paths("c1", {docs}).value().token;
    }

    std::string file(const std::string& name, const std::string& bytes) const {
        testing::write_file(docs / name, bytes);
        return (docs / name).string();
    }

    // The order of these members matters: docs is built from root, shell takes out, and app takes
    // shell and clock.
    testing::TempDir root;
    fs::path docs = root / "Docs";
    std::ostringstream out;
    HeadlessShell shell{out};
    testing::FakeClock clock;
    App app{shell, AppPaths{root / "data", root / "cache", root / "logs", root / "tmp"}, clock};
    std::string token;
};

// The streamed key must be the key of the whole bytes at every size around the read block; the fixed
// keys are b3sum's for the same bytes.
TEST_F(LocalFileHashing, StreamedKeysEqualTheKeysOfTheWholeBytes) {
    struct Case {
        std::size_t size;
        // Null where no fixed key is given; the streamed key is then compared only with the key of
        // the whole bytes.
        const char* b3sum;
    };
    const std::vector<Case> cases = {
        {0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
        {1, nullptr},
        {4096, nullptr},
        {kReadBlock - 1, nullptr},
        {kReadBlock, "6fbaf80bd5940fc4964899fa0b99d26f14de7b0e795bf864f289a6ad1ff27f60"},
        {kReadBlock + 1, "901537b98a78511f3c8390102f8d0ded4d87bae5679868daf6462270237e1062"},
        {5 * kReadBlock + 3, "0fb65f3c4b04631cbc0e450f370c3aad0c3a505b8c9ec929b53baabb9c3945d3"},
    };
    testing::FakeClock store_clock;
    const auto store = sidecar::open_sidecar_store(root / "sidecars", store_clock).value();
    for (const auto& c : cases) {
        const std::string bytes = patterned(c.size);
        const std::string path = file("f" + std::to_string(c.size) + ".pdf", bytes);
        const std::string whole = compute_content_hash(bytes, "pdf");
        if (c.b3sum != nullptr) {
            // Ties the in-memory key to an outside tool, so a mistake shared by the streamed and
            // the whole computation would still show.
            EXPECT_EQ(whole, c.b3sum) << c.size;
        }

        const auto hashed = hash_checked_local_file(app, path, token);
        ASSERT_TRUE(hashed.has_value()) << hashed.error().message;
        EXPECT_EQ(hashed->content_key, whole) << c.size;
        EXPECT_EQ(hashed->size, c.size);
        EXPECT_EQ(hashed->extension, "pdf");
        EXPECT_FALSE(hashed->phash.has_value());
        // The sidecar code has its own way to hash a file. If it disagreed, an entry stored under
        // one key would not be found under the other.
        EXPECT_EQ(sidecar::hash_file(path).value(), whole) << c.size;
    }
    // The presence check of the scan reaches the same key for a file larger than the read block.
    const std::string big = (docs / ("f" + std::to_string(5 * kReadBlock + 3) + ".pdf")).string();
    // The entry is written by path but found below by the fixed key, which shows that the store
    // files it under the hash of the content.
    ASSERT_TRUE(store.write_sidecar_entry(big, R"({"version":1})", "md"));
    EXPECT_TRUE(store.has_sidecar("0fb65f3c4b04631cbc0e450f370c3aad0c3a505b8c9ec929b53baabb9c3945d3"));
    EXPECT_TRUE(sidecar::sidecar_exists_for_file(store, big).second);
}

TEST_F(LocalFileHashing, PicturesAlsoGetTheirPerceptualHash) {
    std::vector<std::uint8_t> grey(64 * 48);
    // Wraps at 256, so pixel 37 is 259 - 256 = 3 and the picture is not a flat grey.
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i * 7);
    const std::string png = testing::grey_png(64, 48, grey);
    // The upper-case ending must come back as "png" and still be treated as a picture.
    const auto hashed = hash_checked_local_file(app, file("p.PNG", png), token);
    ASSERT_TRUE(hashed.has_value()) << hashed.error().message;
    EXPECT_EQ(hashed->extension, "png");
    // The key covers the bytes of the PNG file, not the decoded pixels.
    EXPECT_EQ(hashed->content_key, blake3_hex(png));
    EXPECT_EQ(hashed->size, png.size());
    ASSERT_TRUE(hashed->phash.has_value());
    EXPECT_EQ(hashed->phash, compute_perceptual_hash(std::span<const std::uint8_t>(
                                 reinterpret_cast<const std::uint8_t*>(png.data()), png.size())));
}

TEST_F(LocalFileHashing, ALargePictureIsKeyedButNeverReadWholeForItsLook) {
    const std::string path = file("big.png", testing::grey_png(64, 48, std::vector<std::uint8_t>(64 * 48, 9)));
    // Growing the file leaves the PNG data at its start intact and puts it one byte over the
    // limit, so the missing perceptual hash comes from the size and not from damaged content.
    fs::resize_file(path, kMaxPictureFileBytes + 1);
    const auto hashed = hash_checked_local_file(app, path, token);
    ASSERT_TRUE(hashed.has_value()) << hashed.error().message;
    EXPECT_EQ(hashed->size, kMaxPictureFileBytes + 1);
    EXPECT_EQ(hashed->content_key, compute_content_hash_of_file(path, "png").value());
    EXPECT_FALSE(hashed->phash.has_value());
}

TEST_F(LocalFileHashing, ASpecialFileIsNeverOpened) {
    const fs::path pipe = docs / "pipe.png";
    // Opening a pipe for reading blocks until a writer appears, and there is none here, so code
    // that opened it would hang instead of returning an error.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto hashed = hash_checked_local_file(app, pipe.string(), token);
    ASSERT_FALSE(hashed.has_value());
    EXPECT_EQ(hashed.error().message,
              AppError::file_system("Failed to read " + pipe.string() + ": " + pipe.string() + " is not a regular file")
                  .display());
}

TEST_F(LocalFileHashing, AFailedReadIsRetriedAndReportedWithThePath) {
    // A folder inside the grant passes the access checks under a document's name, but reading it
    // fails with error 21 on each attempt, which drives the retry loop to its end.
    const fs::path folder = docs / "folder.pdf";
    fs::create_directories(folder);
    const auto hashed = hash_checked_local_file(app, folder.string(), token);
    ASSERT_FALSE(hashed.has_value());
    EXPECT_EQ(hashed.error().local_path, folder.string());
    EXPECT_EQ(hashed.error().message,
              AppError::file_system("Failed to read " + folder.string() + ": Is a directory (os error 21)").display());
    EXPECT_EQ(clock.pauses().size(), 3u);  // the standard retry settings: three pauses, four attempts
}

TEST_F(LocalFileHashing, ChecksComeBeforeTheRead) {
    const std::string path = file("a.txt", "a");
    EXPECT_EQ(hash_checked_local_file(app, path, std::nullopt).error().message,
              AppError::path_validation("grant_token is required").display());
    testing::write_file(root / "outside.txt", "o");
    EXPECT_FALSE(hash_checked_local_file(app, (root / "outside.txt").string(), token).has_value());
    EXPECT_EQ(hash_checked_local_file(app, (docs / "missing.txt").string(), token).error().message,
              "Failed to read metadata: No such file or directory (os error 2)");
    // None of the three refusals above reached the retry loop, which would have left pauses on the
    // clock.
    EXPECT_TRUE(clock.pauses().empty());
}

// The folder of a checked file swapped for a link during the read's retry pause (the first read fails:
// the checked item was a folder): the next attempt reads through the granted folder's handle and fails,
// never hashing the file the link leads to.
TEST(LocalFileLinkSwap, ASwapDuringTheRetryFailsTheFileWithAClearError) {
    struct Case {
        const char* link_to;  // below the test folder: an absolute link; otherwise relative to Docs
        bool absolute;
        const char* error;
    };
    for (const Case c : {Case{"outside", true, "Path leads outside the folder it was checked in"},
                         Case{"other", false, "changed after it was checked"}}) {
        testing::TempDir root;
        // Resolves links in the temporary path itself, so the one swapped in later is the only
        // link on the way to the file.
        const fs::path base = fs::canonical(root.path());
        const fs::path docs = base / "Docs";
        // Creates a.pdf as a folder, so that the first read fails and the retry pause, where the
        // swap happens, is reached.
        fs::create_directories(docs / "sub/a.pdf");
        // Both link targets hold a real a.pdf, so a retry that followed the link would succeed and
        // return a key.
        testing::write_file(docs / "other/a.pdf", "other");
        testing::write_file(base / "outside/a.pdf", "outside");
        std::ostringstream out;
        HeadlessShell shell{out};
        testing::SwapOnFirstSleep clock;
        App app{shell, AppPaths{base / "data", base / "cache", base / "logs", base / "tmp"}, clock};
        app.state().manage(std::make_shared<FileBankGrantRegistry>());
        const auto token = app.get<FileBankGrantRegistry>().grant_paths("c1", {docs}).value().token;
        clock.swap = [&] {
            fs::rename(docs / "sub", base / "moved-away");
            // A relative target resolves from Docs, where the link lies: "other" stays inside the
            // grant and must still be refused, while the absolute link leads out of it.
            fs::create_directory_symlink(c.absolute ? base / c.link_to : fs::path(c.link_to), docs / "sub");
        };
        const std::string path = (docs / "sub/a.pdf").string();
        const auto hashed = hash_checked_local_file(app, path, token);
        ASSERT_FALSE(hashed.has_value()) << c.link_to;
        EXPECT_NE(hashed.error().message.find(c.error), std::string::npos) << hashed.error().message;
        // The clock is expected to empty swap once it has run. If it is still set, no pause took
        // place and the error above had another cause.
        EXPECT_EQ(clock.swap, nullptr) << "the swap never ran";
    }
}

}  // namespace
}  // namespace ondrel
