// The perceptual hash over damaged and hostile pictures: each case runs in a child process with a bound
// on its time, so a crash or a hang is seen as such and named with its case. Every case must answer (a
// hash or none), the file form must answer as the bytes do, and the memory the hashing takes at its
// peak must stay within the decoder's bound (with the luminance the hash adds and the codecs' own
// state): counted by this program's own malloc, outside the sanitizer builds, which bring theirs.

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/file_bank/image_decode.hpp"
#include "services/file_bank/perceptual_hash.hpp"
#include "services/file_bank/perceptual_hash_file.hpp"
#include "support/bounded_child.hpp"
#include "support/hostile_corpus.hpp"
#include "support/hostile_pictures.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define ONDREL_COUNTS_ALLOCATIONS 0
#else
#define ONDREL_COUNTS_ALLOCATIONS 1
#endif

#if ONDREL_COUNTS_ALLOCATIONS
// The live bytes of the glibc heap and their peak, kept by wrapping its allocator.
namespace {
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};
void counted(void* p) {
    if (p == nullptr) return;
    const auto now = g_live.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                     static_cast<std::int64_t>(malloc_usable_size(p));
    auto peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}
void uncounted(void* p) {
    if (p != nullptr) g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
}
}  // namespace

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
    void* p = __libc_malloc(n);
    counted(p);
    return p;
}
void* calloc(std::size_t n, std::size_t size) {
    void* p = __libc_calloc(n, size);
    counted(p);
    return p;
}
void* realloc(void* old, std::size_t n) {
    uncounted(old);
    void* p = __libc_realloc(old, n);
    // A failed realloc leaves the old block as it was.
    counted(p != nullptr || n == 0 ? p : old);
    return p;
}
void free(void* p) {
    uncounted(p);
    __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t n) {
    void* p = __libc_memalign(alignment, n);
    counted(p);
    return p;
}
void* aligned_alloc(std::size_t alignment, std::size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    void* p = memalign(alignment, n);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
}
#endif

namespace ondrel {
namespace {

namespace fs = std::filesystem;
using testing::HostilePicture;
using testing::PictureAnswer;

// Time for one case; far above what it takes, even under the sanitizers.
constexpr std::chrono::seconds kCaseBound{60};
// The codecs' own state (zlib's window, libjpeg's pools, giflib's tables) and the hash's grid.
constexpr std::int64_t kCodecAllowance = std::int64_t{1} << 20;

// The child's findings: "hash <hex or none>", "peak <bytes>" where counted, and "file <hex or none>".
void hash_case(const HostilePicture& picture, const fs::path& path, int report) {
    const std::uint64_t bound = picture.max_bytes != 0 ? picture.max_bytes : kMaxDecodedPictureBytes;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(picture.bytes.data()), picture.bytes.size());
#if ONDREL_COUNTS_ALLOCATIONS
    g_peak.store(g_live.load());
    const auto before = g_live.load();
#endif
    const auto hash = compute_perceptual_hash(bytes, bound);
#if ONDREL_COUNTS_ALLOCATIONS
    testing::report_line(report, "peak " + std::to_string(g_peak.load() - before));
#endif
    testing::report_line(report, "hash " + hash.value_or("none"));
    if (picture.max_bytes == 0) {
        ByteBudget budget(kPictureHashingBudget);
        testing::report_line(report, "file " + perceptual_hash_of_file(path, budget).value_or("none"));
    }
}

using testing::CorpusTally;

void run_case(const HostilePicture& picture, const fs::path& folder, CorpusTally& tally) {
    fs::create_directories(folder);
    const auto path = folder / "picture";
    testing::write_file(path, picture.bytes);
    const auto outcome =
        testing::run_in_bounded_child([&](int report) { hash_case(picture, path, report); }, kCaseBound);
    const auto fail = [&](const std::string& why) { tally.failures.push_back(picture.name + ": " + why); };
    if (const auto why = testing::child_failure(outcome)) return fail(*why);
    auto said = testing::report_fields(outcome.report);
    if (!said.contains("hash")) return fail("no answer: " + outcome.report);
    const bool hashed = said["hash"] != "none";
    ++tally.answers[hashed ? "hash" : "none"];
    if (picture.expected == PictureAnswer::Hash && !hashed) fail("no hash");
    if (picture.expected == PictureAnswer::None && hashed) fail("hashed as " + said["hash"]);
    if (picture.max_bytes == 0 && said["file"] != said["hash"]) fail("the file hashes to " + said["file"]);
    if (said.contains("peak")) {
        const std::uint64_t bound = picture.max_bytes != 0 ? picture.max_bytes : kMaxDecodedPictureBytes;
        const auto allowed = static_cast<std::int64_t>(bound + bound / 3) + kCodecAllowance;
        const auto peak = std::stoll(said["peak"]);
        if (peak > allowed)
            fail("took " + std::to_string(peak) + " bytes at its peak, more than " + std::to_string(allowed));
    }
}

CorpusTally run_corpus(const std::vector<HostilePicture>& corpus) { return testing::run_corpus(corpus, run_case); }

TEST(HostilePictures, TheFixedCasesAnswerWithinTheBound) { run_corpus(testing::hostile_pictures()); }

TEST(HostilePictures, SeededMutationsAnswerWithinTheBound) {
    const auto tally = run_corpus(testing::mutated_pictures(83, 300));
    EXPECT_GT(tally.answers.count("hash"), 0u);
    EXPECT_GT(tally.answers.count("none"), 0u);
}

}  // namespace
}  // namespace ondrel
