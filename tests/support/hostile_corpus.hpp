#pragma once
// What the hostile corpora share: each case runs in a bounded child that reports "word rest" lines, and
// the corpus's failures and answer counts are told once all its cases have run.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/bounded_child.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::testing {

struct CorpusTally {
    std::vector<std::string> failures;   // each "case name: why"
    std::map<std::string, int> answers;  // how many cases gave each kind of answer
};

// A report's lines by their first word: the rest of the line under it (a later line with the word wins).
inline std::map<std::string, std::string> report_fields(const std::string& report) {
    std::map<std::string, std::string> said;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const auto space = line.find(' ');
        said[line.substr(0, space)] = line.substr(space + 1);
    }
    return said;
}

// Why a case's child gave no report to read: its bound passed, a signal ended it, or it exited with a
// code; none when it ran to its end.
inline std::optional<std::string> child_failure(const ChildOutcome& outcome) {
    if (outcome.timed_out) return "no answer within the bound";
    if (outcome.signal) return "killed by signal " + std::to_string(*outcome.signal);
    if (outcome.exit_code != 0) return "exit " + std::to_string(outcome.exit_code);
    return std::nullopt;
}

// Runs `run_case(case, folder, tally)` for each case in a folder of its own, then makes each failure a
// test failure and records the answers' counts as the test's "answers".
template <class Case, class RunCase>
CorpusTally run_corpus(const std::vector<Case>& corpus, RunCase run_case) {
    TempDir dir;
    CorpusTally tally;
    for (std::size_t i = 0; i < corpus.size(); ++i) run_case(corpus[i], dir / ("case-" + std::to_string(i)), tally);
    for (const auto& f : tally.failures) ADD_FAILURE() << f;
    std::ostringstream summary;
    for (const auto& [word, count] : tally.answers) summary << word << "=" << count << " ";
    ::testing::Test::RecordProperty("answers", summary.str());
    return tally;
}

}  // namespace ondrel::testing
