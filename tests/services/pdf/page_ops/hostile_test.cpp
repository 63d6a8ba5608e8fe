// Every page operation over damaged and hostile files: each file's operations run in a child process of
// their own with a bound on their time, so a crash or a hang is seen as such and named with its file.
// Every operation must answer, with a result or a clear error; a result must pass `qpdf --check` (its
// warnings, the source's own content oddities carried as they are, aside), hold the page count the
// operation planned and be the only file the operation left in its folder.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include "services/pdf/page_ops/document.hpp"
#include "services/pdf/page_ops/page_ops.hpp"
#include "services/pdf/page_ops/rotation.hpp"
#include "support/bounded_child.hpp"
#include "support/hostile_pdfs.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::pdf {
namespace {

namespace fs = std::filesystem;

// Time for all of one file's operations; far above what they take, even under the sanitizers.
constexpr std::chrono::seconds kCaseBound{60};

struct SourceFacts {
    bool readable = false;
    std::uint32_t pages = 0;
    std::int32_t first_rotation = 0;
};

SourceFacts facts_of(const fs::path& source) {
    SourceFacts facts;
    auto doc = load_document(source);
    if (!doc) return facts;
    auto pages = document_pages(**doc);
    if (!pages) return facts;
    facts.readable = true;
    facts.pages = static_cast<std::uint32_t>(pages->size());
    if (!pages->empty()) facts.first_rotation = page_rotation(pages->front());
    return facts;
}

// What is wrong with a written result, or nothing.
std::string problem_with(const fs::path& written, const fs::path& expected, std::uint32_t planned_pages,
                         std::optional<std::int32_t> first_rotation) {
    if (written != expected) return "answered " + written.string() + " for " + expected.string();
    try {
        // Warnings (3) are the source's own content oddities, carried as they are; errors are refusals.
        const int check = testing::qpdf_check(written);
        if (check != 0 && check != 3) return "qpdf --check answers " + std::to_string(check);
    } catch (const std::exception& e) {
        return std::string("qpdf --check rejects it: ") + e.what();
    }
    QPDF q;
    q.setSuppressWarnings(true);
    q.processFile(written.c_str());
    const auto pages = q.getAllPages();
    if (pages.size() != planned_pages) {
        return std::to_string(pages.size()) + " pages, planned " + std::to_string(planned_pages);
    }
    if (first_rotation && page_rotation(pages.front()) != *first_rotation) {
        return "page 1 at " + std::to_string(page_rotation(pages.front())) + " degrees, planned " +
               std::to_string(*first_rotation);
    }
    return {};
}

// Runs every operation over `source` (with `sound` as the other file of merges), writing into `out`, and
// reports one line per operation on `report`: "<op> start", then "<op> ok", "<op> error" or "<op> bad
// <why>". The folder's leftovers come last as "folder bad <entry>".
void run_operations(const fs::path& source, const fs::path& sound, const fs::path& out, int report) {
    const auto say = [&](const std::string& line) { testing::report_line(report, line); };
    const auto facts = facts_of(source);
    const std::uint32_t n = facts.pages;
    std::set<std::string> kept;
    const auto target = [&](const std::string& name) { return OutputTarget{out / name, {}}; };
    struct Planned {
        std::string name;
        std::uint32_t pages;
        std::optional<std::int32_t> first_rotation;
    };
    const auto judge = [&](const std::string& op, const Result<std::vector<Path>>& result,
                           const std::vector<Planned>& planned) {
        if (!result) {
            say(op + (result.error().message().empty() ? " bad an error without a text" : " error"));
            return;
        }
        if (!facts.readable) return say(op + " bad a result from a file qpdf cannot read");
        if (result->size() != planned.size()) return say(op + " bad a result of another number of files");
        for (std::size_t i = 0; i < planned.size(); ++i) {
            kept.insert(planned[i].name);
            const auto why =
                problem_with((*result)[i], out / planned[i].name, planned[i].pages, planned[i].first_rotation);
            if (!why.empty()) return say(op + " bad " + planned[i].name + ": " + why);
        }
        say(op + " ok");
    };
    const auto one = [](Result<Path> r) -> Result<std::vector<Path>> {
        if (!r) return fail(r.error());
        return std::vector<Path>{*r};
    };
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> operations = {
        {"rotate",
         [&](const std::string& op) {
             judge(op, one(rotate_pages(source, {1}, 90, target("rotate.pdf"))),
                   {{"rotate.pdf", n, snap_rotation(facts.first_rotation + 90)}});
         }},
        {"auto-rotate",
         [&](const std::string& op) {
             judge(op, one(auto_rotate_pages(source, {{1, 90}}, target("auto.pdf"))),
                   {{"auto.pdf", n, snap_rotation(facts.first_rotation + 270)}});
         }},
        {"delete",
         [&](const std::string& op) {
             judge(op, one(delete_pages(source, {1}, target("delete.pdf"))), {{"delete.pdf", n - 1, {}}});
         }},
        {"reorder",
         [&](const std::string& op) {
             std::vector<std::uint32_t> order;
             for (auto p = n; p >= 1; --p) order.push_back(p);
             judge(op, one(reorder_pages(source, order, target("reorder.pdf"))), {{"reorder.pdf", n, {}}});
         }},
        {"split",
         [&](const std::string& op) {
             std::vector<SplitPart> parts{{1, 1, target("split-1.pdf")}};
             std::vector<Planned> planned{{"split-1.pdf", 1, {}}};
             if (n >= 2) {
                 parts.push_back({2, n, target("split-2.pdf")});
                 planned.push_back({"split-2.pdf", n - 1, {}});
             }
             judge(op, split_pdf_segments(source, parts), planned);
         }},
        {"merge-first",
         [&](const std::string& op) {
             judge(op, one(merge_pdfs({source, sound}, target("merge-first.pdf"))), {{"merge-first.pdf", n + 2, {}}});
         }},
        {"merge-second",
         [&](const std::string& op) {
             judge(op, one(merge_pdfs({sound, source}, target("merge-second.pdf"))), {{"merge-second.pdf", n + 2, {}}});
         }},
        {"merge-alone",
         [&](const std::string& op) {
             judge(op, one(merge_pdfs({source}, target("merge-alone.pdf"))), {{"merge-alone.pdf", n, {}}});
         }},
    };
    for (const auto& [op, run] : operations) {
        say(op + " start");
        try {
            run(op);
        } catch (const std::exception& e) {
            say(op + " bad threw " + e.what());
        }
    }
    // Nothing but the kept results in the output folder, and nothing new beside it.
    for (const auto& e : fs::recursive_directory_iterator(out.parent_path())) {
        const auto rel = fs::relative(e.path(), out.parent_path()).string();
        if (rel == "source.pdf" || rel == "sound.pdf" || rel == "out") continue;
        if (e.path().parent_path() == out && kept.contains(e.path().filename().string())) continue;
        say("folder bad " + rel);
    }
}

struct CaseOutcome {
    std::vector<std::string> failures;
    std::map<std::string, int> counts;  // "ok", "error" and the rest
};

// The operations over one file in a child process, bounded in time.
CaseOutcome run_case(const testing::HostilePdf& hostile, const fs::path& folder, const std::string& sound) {
    CaseOutcome outcome;
    fs::create_directories(folder / "out");
    testing::write_file(folder / "source.pdf", hostile.bytes);
    testing::write_file(folder / "sound.pdf", sound);
    const auto child = testing::run_in_bounded_child(
        [&](int report) { run_operations(folder / "source.pdf", folder / "sound.pdf", folder / "out", report); },
        kCaseBound);
    if (child.exit_code < 0) {
        outcome.failures.push_back(child.report);
        return outcome;
    }
    const bool timed_out = child.timed_out;
    const std::string& lines = child.report;
    std::string last_started;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        const auto space = line.find(' ');
        const auto op = line.substr(0, space);
        const auto rest = line.substr(space + 1);
        if (op == "folder") {
            outcome.failures.push_back(hostile.name + ": left in its folder: " + rest.substr(4));
            continue;
        }
        if (rest == "start") {
            last_started = op;
            continue;
        }
        const auto word = rest.substr(0, rest.find(' '));
        ++outcome.counts[word];
        if (word == "bad") outcome.failures.push_back(hostile.name + ": " + op + ": " + rest.substr(4));
        if (word == "ok" || word == "error" || word == "bad") last_started.clear();
    }
    if (timed_out) outcome.failures.push_back(hostile.name + ": no answer within the bound in " + last_started);
    if (child.signal) {
        outcome.failures.push_back(hostile.name + ": killed by signal " + std::to_string(*child.signal) + " in " +
                                   (last_started.empty() ? "the checks" : last_started));
    } else if (!timed_out && child.exit_code != 0) {
        outcome.failures.push_back(hostile.name + ": exit " + std::to_string(child.exit_code));
    }
    return outcome;
}

void expect_every_operation_answers(const std::vector<testing::HostilePdf>& corpus) {
    testing::TempDir dir;
    const auto sound = testing::sound_pdf();
    std::map<std::string, int> counts;
    std::vector<std::string> failures;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        auto outcome = run_case(corpus[i], dir / ("case-" + std::to_string(i)), sound);
        for (const auto& [word, count] : outcome.counts) counts[word] += count;
        failures.insert(failures.end(), outcome.failures.begin(), outcome.failures.end());
    }
    for (const auto& f : failures) ADD_FAILURE() << f;
    std::ostringstream summary;
    for (const auto& [word, count] : counts) summary << word << "=" << count << " ";
    ::testing::Test::RecordProperty("answers", summary.str());
    // Every operation of every file reported, and at least one of them wrote a result.
    EXPECT_EQ(counts["ok"] + counts["error"] + counts["bad"], static_cast<int>(corpus.size() * 8)) << summary.str();
    EXPECT_GT(counts["ok"], 0) << summary.str();
}

TEST(HostilePdfs, TheFixedCasesAnswerAndEveryResultIsSound) { expect_every_operation_answers(testing::hostile_pdfs()); }

TEST(HostilePdfs, SeededMutationsAnswerAndEveryResultIsSound) {
    expect_every_operation_answers(testing::mutated_pdfs(46, 300));
}

// The shape that took the program down: the fifth member of the object stream is numbered far past the
// cross-reference stream's /Size.
TEST(HostilePdfs, DeleteAndSplitOfAnObjectStreamMemberPastTheTableAnswer) {
    const auto bytes = testing::object_stream_with_member("99999999");
    testing::TempDir dir;
    const auto outcome = run_case({"member past the table", bytes}, dir / "case", testing::sound_pdf());
    for (const auto& f : outcome.failures) ADD_FAILURE() << f;
    EXPECT_EQ(outcome.counts.count("bad"), 0u);
}

}  // namespace
}  // namespace ondrel::pdf
