// The content key over damaged and hostile ZIP archives, read from memory and from a file (the form the
// scan, the upload preparation and the sidecar store read): each case runs in a child process with a
// bound on its time, so a crash or a hang is seen as such and named with its case. Every case must
// answer; a document key (rather than the key of the plain bytes) is given only for an archive that
// libarchive, checking every CRC, reads to the same key, and the case's folder is left as it was.

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/file_bank/content_key.hpp"
#include "services/file_bank/zip/libarchive_listing.hpp"
#include "support/bounded_child.hpp"
#include "support/hostile_corpus.hpp"
#include "support/hostile_zips.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;
using testing::HostileZip;
using testing::ZipReading;

// Time for one case; far above what it takes, even under the sanitizers.
constexpr std::chrono::seconds kCaseBound{60};

// The child's findings: "memory <key>", "file <key>", "oracle <key or none>" and the names libarchive lists.
void key_case(const HostileZip& zip, const fs::path& path, int report) {
    ZipKeyLimits limits;
    if (zip.max_total != 0) limits.max_total = zip.max_total;
    testing::report_line(report, "memory " + compute_content_hash(zip.bytes, "docx", limits));
    if (zip.max_total == 0) {
        const auto file = compute_content_hash_of_file(path, "docx");
        testing::report_line(report, "file " + (file ? *file : "error " + file.error().display()));
    }
    const auto oracle = testing::libarchive_document_key(zip.bytes);
    testing::report_line(report, "oracle " + oracle.value_or("none"));
    std::string names;
    if (const auto listing = testing::libarchive_listing(zip.bytes)) {
        for (const auto& e : *listing)
            names += (names.empty() ? "" : " | ") + e.name + (e.read_whole ? "" : " (unread)");
    }
    testing::report_line(report, "names " + names);
}

using testing::CorpusTally;

void run_case(const HostileZip& zip, const fs::path& folder, CorpusTally& tally) {
    fs::create_directories(folder);
    const auto path = folder / "case.docx";
    testing::write_file(path, zip.bytes);
    const auto outcome = testing::run_in_bounded_child([&](int report) { key_case(zip, path, report); }, kCaseBound);
    const auto fail = [&](const std::string& why) { tally.failures.push_back(zip.name + ": " + why); };
    if (const auto why = testing::child_failure(outcome)) return fail(*why);
    auto said = testing::report_fields(outcome.report);
    if (!said.contains("memory") || !said.contains("oracle")) return fail("no answer: " + outcome.report);
    const auto& key = said["memory"];
    if (zip.max_total == 0 && said["file"] != key)
        return fail("the file's key " + said["file"] + " differs from " + key);
    const bool plain = key == blake3_hex(zip.bytes);
    ++tally.answers[plain ? "plain" : "document"];
    if (zip.expected == ZipReading::Plain && !plain) fail("keyed as a document");
    if (zip.expected == ZipReading::Document && plain) fail("keyed as plain bytes");
    if (!plain && zip.max_total == 0 && zip.libarchive_agrees && said["oracle"] != key) {
        fail("a document key libarchive does not read to (it reads " + said["oracle"] + " from " + said["names"] + ")");
    }
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.path() != path) fail("left in its folder: " + e.path().filename().string());
    }
}

CorpusTally run_corpus(const std::vector<HostileZip>& corpus) { return testing::run_corpus(corpus, run_case); }

TEST(HostileZips, TheHandMadeShapesAnswerAsTheyShould) {
    const auto tally = run_corpus(testing::hostile_zips());
    EXPECT_GT(tally.answers.at("document"), 0);
}

TEST(HostileZips, SeededMutationsAnswerAndNoDamagedEntryCountsAsRead) {
    testing::TempDir scratch;
    // The archive of many entries is left out: each of its mutations costs a hundred of the others.
    auto bases = testing::sound_zips(scratch.path());
    std::erase_if(bases, [](const testing::SoundZip& z) { return z.entries.size() > 1000; });
    const auto tally = run_corpus(testing::mutated_zips(bases, 71, 300));
    // The mutations reach both answers: some leave an archive whole, most damage it.
    EXPECT_GT(tally.answers.count("document"), 0u);
    EXPECT_GT(tally.answers.count("plain"), 0u);
}

}  // namespace
}  // namespace ondrel
