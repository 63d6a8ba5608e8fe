// Every page operation of the PDF edit command on real documents against the qpdf command that does the
// same: rotate page 1 by 90, delete page 1, reverse the page order, split into two halves, merge each
// document with the next. The documents are the PDFs that a few of Debian's documentation packages
// ship, unpacked by bench/pdf_real_corpus.sh at the first run (never part of the repository).
//
//   build/bench/pdf_real_bench [--rounds N] [--limit N] [--ops rotate,delete,reorder,split,merge]
//                              [--corpus DIR] [--no-check] [--jobs N] [--driver PATH] [--hostile N]
//
// --limit takes N documents spread evenly over the corpus; --jobs is the number of checking threads;
// --hostile the number of seeded mutations run beside the fixed hostile files (0: none of them).
//
// Each run is a fresh process (ours: bench/pdf_edit_driver, which calls the page operations as the PDF
// edit run does and links only what they need; the peer: qpdf), started by bench/measured_exec, so both
// are timed and measured the same way: wall time from fork to exit, user and system time and the peak
// resident size of the run alone from wait4. Ours syncs its result to the disk before it answers; qpdf
// does not, so its outputs are synced by bench/measured_exec once it has exited (its own process, no
// second program started) and that time counts as qpdf's: both sides then leave a result that survives a
// power cut, as a user of qpdf who needs one would run `sync` on it. Its times without the sync are
// printed beside. Rounds alternate which side goes
// first (A B, B A, ...). Before timing, one output of each side per document and operation is checked:
// `qpdf --check` on ours, and page count, each page's rotation and the page text (pdftotext) equal to
// qpdf's output (or to the text the same pages have in their sources, see `compare_outputs`).
//
// Per operation: the medians over the documents (each document's own median over the rounds), the
// median of the per-document time ratios, the summed time and CPU ratios, the highest peaks and their
// ratio, the summed size of the outputs, the documents where ours fares worst, and whether the median
// per-document time ratio and the highest peak stay within 1.1 times qpdf's and the output bytes within
// 1.05 times; the ratios come last. The time bound is each document against itself: the two sides'
// medians over the documents can fall on different documents (the corpus has few between 20 and 40 ms,
// and the ratio of the two medians went from 0.72 to 1.35 between two runs of one build). Then every operation of the driver over the hostile files of the tests (tests/support/
// hostile_pdfs.hpp), each run bounded in time: how many answered with a result or an error, how many
// crashed or hung, and how many results `qpdf --check` rejects.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <qpdf/QPDF.hh>

#include "services/pdf/page_ops/rotation.hpp"
#include "support/hostile_pdfs.hpp"

namespace fs = std::filesystem;

namespace {

// ---- one measured process ---------------------------------------------------------------------------

struct Sample {
    double seconds = 0;
    double cpu_seconds = 0;
    double peak_mib = 0;
    int exit_code = -1;
    // What syncing the run's outputs took after it ended (`spawn` with a folder), else 0.
    double sync_seconds = 0;
};

// The measuring program built beside this one.
const std::string& measurer() {
    static const std::string path = (fs::read_symlink("/proc/self/exe").parent_path() / "measured_exec").string();
    return path;
}

// Runs `argv` through the measuring program, which forks it from its own small image and answers the
// run's figures on descriptor 3; with `sync_after`, the files the run left in that folder are synced once
// it has ended.
Sample spawn(const std::vector<std::string>& argv, const std::optional<fs::path>& sync_after = std::nullopt) {
    std::vector<char*> args;
    args.push_back(const_cast<char*>(measurer().c_str()));
    const std::string sync_flag = "--sync-after";
    const std::string sync_dir = sync_after ? sync_after->string() : std::string();
    if (sync_after) {
        args.push_back(const_cast<char*>(sync_flag.c_str()));
        args.push_back(const_cast<char*>(sync_dir.c_str()));
    }
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Sample s;
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return s;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::dup2(pipefd[1], 3);  // dup2 clears close-on-exec on the copy
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipefd[1]);
    std::string line;
    char buf[256];
    for (;;) {
        const ssize_t n = ::read(pipefd[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipefd[0]);
    if (pid < 0) return s;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    long peak_kib = 0;
    if (std::sscanf(line.c_str(), "%lf %lf %ld %d %lf", &s.seconds, &s.cpu_seconds, &peak_kib, &s.exit_code,
                    &s.sync_seconds) != 5) {
        s.exit_code = -1;
    }
    s.peak_mib = static_cast<double>(peak_kib) / 1024.0;
    return s;
}

// Standard output of a command, or nothing when it does not exit 0.
std::optional<std::string> output_of(const std::vector<std::string>& argv) {
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipefd[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDERR_FILENO);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipefd[1]);
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(pipefd[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipefd[0]);
    int status = 0;
    if (pid < 0) return std::nullopt;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

// ---- the operations -----------------------------------------------------------------------------------

enum class Op { Rotate, Delete, Reorder, Split, Merge };
constexpr std::array kAllOps = {Op::Rotate, Op::Delete, Op::Reorder, Op::Split, Op::Merge};

const char* op_name(Op op) {
    switch (op) {
        case Op::Rotate: return "rotate";
        case Op::Delete: return "delete";
        case Op::Reorder: return "reorder";
        case Op::Split: return "split";
        case Op::Merge: return "merge";
    }
    return "?";
}

struct Document {
    fs::path path;
    std::uint32_t pages = 0;
};

std::uint32_t half_of(std::uint32_t pages) { return (pages + 1) / 2; }

bool applies(Op op, const Document& d) {
    // Deleting the only page is refused by both; a split of one page is a copy.
    if (op == Op::Delete || op == Op::Split) return d.pages >= 2;
    return d.pages >= 1;
}

struct Job {
    Op op;
    const Document* doc;
    const Document* second;  // merge only
};

// The result files of a run, in page order; a split's are its segments.
std::vector<fs::path> outputs_in(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.path().extension() == ".pdf") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Our side: the driver program built beside this one, or the one given with --driver (another build's,
// to set two builds side by side against the same peer).
std::string& driver() {
    static std::string path = (fs::read_symlink("/proc/self/exe").parent_path() / "pdf_edit_driver").string();
    return path;
}

std::vector<std::string> ours_argv(const Job& job, const fs::path& out_dir) {
    const std::string src = job.doc->path.string();
    const std::string out = (out_dir / "out.pdf").string();
    switch (job.op) {
        case Op::Rotate: return {driver(), "rotate", src, out};
        case Op::Delete: return {driver(), "delete", src, out};
        case Op::Reorder: return {driver(), "reorder", src, out, std::to_string(job.doc->pages)};
        case Op::Split:
            return {driver(),
                    "split",
                    src,
                    out_dir.string(),
                    std::to_string(job.doc->pages),
                    std::to_string(half_of(job.doc->pages))};
        case Op::Merge: return {driver(), "merge", src, job.second->path.string(), out};
    }
    return {};
}

std::vector<std::string> qpdf_argv(const Job& job, const fs::path& out_dir) {
    const std::string src = job.doc->path.string();
    const std::string out = (out_dir / "out.pdf").string();
    switch (job.op) {
        case Op::Rotate: return {"qpdf", src, "--rotate=+90:1", out};
        case Op::Delete: return {"qpdf", src, "--pages", ".", "2-z", "--", out};
        case Op::Reorder: return {"qpdf", src, "--pages", ".", "z-1", "--", out};
        case Op::Split:
            return {"qpdf", fmt::format("--split-pages={}", half_of(job.doc->pages)), src,
                    (out_dir / "part-%d.pdf").string()};
        case Op::Merge: return {"qpdf", "--empty", "--pages", src, job.second->path.string(), "--", out};
    }
    return {};
}

// qpdf answers 3 when it succeeded with warnings (damaged input it could recover).
bool qpdf_succeeded(int code) { return code == 0 || code == 3; }

// ---- checks of the outputs ----------------------------------------------------------------------------

std::uintmax_t bytes_in(const std::vector<fs::path>& files) {
    std::uintmax_t total = 0;
    std::error_code ec;
    for (const auto& f : files) total += fs::file_size(f, ec);
    return total;
}

struct Shape {
    std::uint32_t pages = 0;
    std::vector<std::int32_t> rotations;
};

std::optional<Shape> shape_of(const fs::path& file) {
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processFile(file.c_str());
        Shape s;
        for (auto page : q.getAllPages()) s.rotations.push_back(ondrel::pdf::page_rotation(page));
        s.pages = static_cast<std::uint32_t>(s.rotations.size());
        return s;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The text of pages first..last (1-based) of a document, as pdftotext gives it.
std::optional<std::string> text_of_pages(const fs::path& file, std::uint32_t first, std::uint32_t last) {
    return output_of({"pdftotext", "-q", "-f", std::to_string(first), "-l", std::to_string(last), file.string(), "-"});
}

// The text the pages of result file `index` held in their sources, where an operation keeps the pages'
// order and orientation (delete, split, merge); nothing for the others.
std::optional<std::string> source_text(const Job& job, std::size_t index) {
    const auto n = job.doc->pages;
    switch (job.op) {
        case Op::Delete: return text_of_pages(job.doc->path, 2, n);
        case Op::Split:
            return index == 0 ? text_of_pages(job.doc->path, 1, half_of(n))
                              : text_of_pages(job.doc->path, half_of(n) + 1, n);
        case Op::Merge: {
            const auto a = text_of_pages(job.doc->path, 1, n);
            const auto b = text_of_pages(job.second->path, 1, job.second->pages);
            if (!a || !b) return std::nullopt;
            return *a + *b;
        }
        default: return std::nullopt;
    }
}

// An empty answer when ours agrees with qpdf's output, else what differs. Where the page text differs
// from qpdf's but is the text the same pages have in their sources, ours agrees: qpdf's command leaves
// the catalog out of a split or merge, its optional content (/OCProperties) included, so text that the
// sources hide shows in qpdf's output and not in ours. `kept_source_text` counts those.
std::string compare_outputs(const Job& job, const std::vector<fs::path>& ours, const std::vector<fs::path>& theirs,
                            std::atomic<std::size_t>& kept_source_text) {
    if (ours.size() != theirs.size())
        return fmt::format("{} result files against qpdf's {}", ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const auto check_ours = spawn({"qpdf", "--check", ours[i].string()});
        const auto check_theirs = spawn({"qpdf", "--check", theirs[i].string()});
        // Warnings qpdf also has on its own output come from the source; ours must add no error.
        if (check_ours.exit_code != 0 && !(check_ours.exit_code == 3 && check_theirs.exit_code == 3)) {
            return fmt::format("{}: qpdf --check answers {} (on qpdf's output {})", ours[i].filename().string(),
                               check_ours.exit_code, check_theirs.exit_code);
        }
        const auto a = shape_of(ours[i]);
        const auto b = shape_of(theirs[i]);
        if (!a || !b) return fmt::format("{}: does not load", ours[i].filename().string());
        if (a->pages != b->pages)
            return fmt::format("{}: {} pages against {}", ours[i].filename().string(), a->pages, b->pages);
        if (a->rotations != b->rotations) return fmt::format("{}: page rotations differ", ours[i].filename().string());
        const auto text_a = output_of({"pdftotext", "-q", ours[i].string(), "-"});
        const auto text_b = output_of({"pdftotext", "-q", theirs[i].string(), "-"});
        if (text_a != text_b) {
            if (text_a && text_a == source_text(job, i)) {
                ++kept_source_text;
                continue;
            }
            return fmt::format("{}: page text differs", ours[i].filename().string());
        }
    }
    return {};
}

// ---- figures ------------------------------------------------------------------------------------------

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct PerDoc {
    std::vector<Sample> ours, qpdf;
};

struct Row {
    std::string name;
    double time_ratio = 0;
    double peak_ratio = 0;
    double unsynced_time_ratio = 0;
};

// ---- the hostile files ----------------------------------------------------------------------------------

// How a bounded run ended: its exit code, or -1 for a signal and -2 for the bound.
int run_bounded(const std::vector<std::string>& argv, std::chrono::seconds bound) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (pid < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct HostileCounts {
    std::size_t runs = 0, results = 0, errors = 0, crashed = 0, hung = 0, rejected = 0;
    std::vector<std::string> problems;
};

HostileCounts run_hostile(const fs::path& work, std::size_t mutations) {
    auto corpus = ondrel::testing::hostile_pdfs();
    auto mutated = ondrel::testing::mutated_pdfs(46, mutations);
    corpus.insert(corpus.end(), mutated.begin(), mutated.end());
    const auto dir = work / "hostile";
    fs::create_directories(dir);
    const auto sound = (dir / "sound.pdf").string();
    { std::ofstream(sound, std::ios::binary) << ondrel::testing::sound_pdf(); }
    HostileCounts counts;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const auto src = (dir / "source.pdf").string();
        { std::ofstream(src, std::ios::binary) << corpus[i].bytes; }
        const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
            {"rotate", {driver(), "rotate", src, "OUT/out.pdf"}},
            {"delete", {driver(), "delete", src, "OUT/out.pdf"}},
            {"reorder", {driver(), "reorder", src, "OUT/out.pdf", "3"}},
            {"split", {driver(), "split", src, "OUT", "2", "1"}},
            {"merge", {driver(), "merge", src, sound, "OUT/out.pdf"}},
        };
        for (auto [name, argv] : runs) {
            const auto out = dir / "out";
            std::error_code ignored;
            fs::remove_all(out, ignored);
            fs::create_directories(out);
            for (auto& a : argv) {
                if (a.starts_with("OUT")) a = out.string() + a.substr(3);
            }
            ++counts.runs;
            const int code = run_bounded(argv, std::chrono::seconds(60));
            if (code == 0) {
                ++counts.results;
                for (const auto& f : outputs_in(out)) {
                    if (!qpdf_succeeded(run_bounded({"qpdf", "--check", f.string()}, std::chrono::seconds(60)))) {
                        ++counts.rejected;
                        counts.problems.push_back(
                            fmt::format("{}: {}: qpdf --check rejects the result", corpus[i].name, name));
                    }
                }
            } else if (code == 1) {
                ++counts.errors;
            } else {
                ++(code == -2 ? counts.hung : counts.crashed);
                counts.problems.push_back(
                    fmt::format("{}: {}: {}", corpus[i].name, name, code == -2 ? "no answer in 60 s" : "crashed"));
            }
        }
    }
    return counts;
}

double load_average() {
    double la[1] = {0};
    return ::getloadavg(la, 1) == 1 ? la[0] : -1;
}

struct Options {
    fs::path corpus;
    int rounds = 3;
    std::size_t limit = 0;
    std::vector<Op> ops{kAllOps.begin(), kAllOps.end()};
    bool check = true;
    unsigned jobs = 4;
    std::size_t hostile = 300;
};

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    const char* tmp = std::getenv("TMPDIR");
    const char* env_corpus = std::getenv("ONDREL_PDF_CORPUS_DIR");
    o.corpus =
        env_corpus != nullptr ? fs::path(env_corpus) : fs::path(tmp != nullptr ? tmp : "/tmp") / "ondrel-pdf-corpus";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--rounds" && has_value) {
            o.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--limit" && has_value) {
            o.limit = static_cast<std::size_t>(std::max(0, std::atoi(argv[++i])));
        } else if (a == "--driver" && has_value) {
            driver() = fs::absolute(argv[++i]).string();
        } else if (a == "--corpus" && has_value) {
            o.corpus = argv[++i];
        } else if (a == "--jobs" && has_value) {
            o.jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        } else if (a == "--hostile" && has_value) {
            o.hostile = static_cast<std::size_t>(std::max(0, std::atoi(argv[++i])));
        } else if (a == "--no-check") {
            o.check = false;
        } else if (a == "--ops" && has_value) {
            o.ops.clear();
            std::stringstream list(argv[++i]);
            std::string name;
            while (std::getline(list, name, ',')) {
                const auto* found =
                    std::find_if(kAllOps.begin(), kAllOps.end(), [&](Op op) { return name == op_name(op); });
                if (found == kAllOps.end()) return std::nullopt;
                o.ops.push_back(*found);
            }
        } else {
            return std::nullopt;
        }
    }
    return o;
}

std::optional<fs::path> make_corpus(const fs::path& dir) {
    const auto script = fs::path(ONDREL_SOURCE_DIR) / "bench" / "pdf_real_corpus.sh";
    const auto out = output_of({"sh", script.string(), dir.string()});
    if (!out) return std::nullopt;
    std::string line = *out;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const auto last = line.rfind('\n');
    return fs::path(last == std::string::npos ? line : line.substr(last + 1));
}

std::vector<Document> load_corpus(const fs::path& pdfs, std::size_t limit) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(pdfs)) {
        if (e.is_regular_file() && e.path().extension() == ".pdf") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    if (limit != 0 && limit < files.size()) {
        // Spread over the whole corpus (its files are in the order of their packages).
        std::vector<fs::path> picked;
        for (std::size_t k = 0; k < limit; ++k) picked.push_back(files[k * files.size() / limit]);
        files = std::move(picked);
    }
    std::vector<Document> docs;
    for (const auto& f : files) {
        const auto pages = output_of({"qpdf", "--show-npages", f.string()});
        if (!pages) continue;  // a document qpdf itself cannot open compares nothing
        docs.push_back({f, static_cast<std::uint32_t>(std::stoul(*pages))});
    }
    return docs;
}

fs::path fresh_dir(const fs::path& work, const std::string& name) {
    const auto dir = work / name;
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(dir);
    return dir;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: %s [--rounds N] [--limit N] [--ops rotate,delete,reorder,split,merge] [--corpus DIR] "
                     "[--no-check] [--jobs N] [--driver PATH] [--hostile N]\n",
                     argv[0]);
        return 2;
    }
    const auto pdfs = make_corpus(options->corpus);
    if (!pdfs) {
        std::fprintf(stderr, "the corpus could not be made under %s\n", options->corpus.c_str());
        return 1;
    }
    const auto docs = load_corpus(*pdfs, options->limit);
    if (docs.size() < 2) {
        std::fprintf(stderr, "fewer than two documents under %s\n", pdfs->c_str());
        return 1;
    }
    std::uint64_t total_pages = 0;
    for (const auto& d : docs) total_pages += d.pages;
    const char* tmp = std::getenv("TMPDIR");
    const fs::path work = fs::path(tmp != nullptr ? tmp : "/tmp") / fmt::format("ondrel-pdf-real-bench-{}", ::getpid());
    fs::create_directories(work);
    fmt::print("{} documents, {} pages, {} rounds; load average {:.1f}\n", docs.size(), total_pages, options->rounds,
               load_average());

    std::vector<Job> jobs;
    for (auto op : options->ops) {
        for (std::size_t i = 0; i < docs.size(); ++i) {
            if (applies(op, docs[i])) jobs.push_back({op, &docs[i], &docs[(i + 1) % docs.size()]});
        }
    }

    // One output of each side per job, checked on a few threads; a job whose qpdf run fails is left out.
    std::vector<bool> usable(jobs.size(), true);
    std::vector<std::string> failures;
    std::atomic<std::size_t> kept_source_text{0};
    // The bytes of each side's outputs, per job.
    std::vector<std::pair<std::uintmax_t, std::uintmax_t>> sizes(jobs.size());
    {
        std::mutex mutex;
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> workers;
        for (unsigned w = 0; w < options->jobs; ++w) {
            workers.emplace_back([&, w] {
                const auto mine = fresh_dir(work, fmt::format("check-{}", w));
                for (std::size_t j = next++; j < jobs.size(); j = next++) {
                    const auto ours_dir = fresh_dir(mine, "ours");
                    const auto qpdf_dir = fresh_dir(mine, "qpdf");
                    const auto qpdf_run = spawn(qpdf_argv(jobs[j], qpdf_dir));
                    const auto ours_run = spawn(ours_argv(jobs[j], ours_dir));
                    std::string problem;
                    if (!qpdf_succeeded(qpdf_run.exit_code)) {
                        std::lock_guard lock(mutex);
                        usable[j] = false;
                        continue;
                    }
                    sizes[j] = {bytes_in(outputs_in(ours_dir)), bytes_in(outputs_in(qpdf_dir))};
                    if (ours_run.exit_code != 0) {
                        problem = fmt::format("ours exits {}", ours_run.exit_code);
                    } else if (options->check) {
                        problem =
                            compare_outputs(jobs[j], outputs_in(ours_dir), outputs_in(qpdf_dir), kept_source_text);
                    }
                    if (!problem.empty()) {
                        std::lock_guard lock(mutex);
                        failures.push_back(fmt::format("{} {}: {}", op_name(jobs[j].op),
                                                       jobs[j].doc->path.filename().string(), problem));
                    }
                }
            });
        }
        for (auto& t : workers) t.join();
    }
    std::sort(failures.begin(), failures.end());
    fmt::print("outputs {}: {} runs, {} differ from qpdf's or fail\n", options->check ? "checked" : "run", jobs.size(),
               failures.size());
    if (kept_source_text > 0) {
        fmt::print(
            "  ({} result files whose page text is their sources' where qpdf's output shows text the sources "
            "hide)\n",
            kept_source_text.load());
    }
    for (const auto& f : failures) fmt::print("  {}\n", f);

    // The timed rounds: sides alternate who goes first; each run writes into an emptied folder.
    std::vector<PerDoc> samples(jobs.size());
    for (int r = 0; r < options->rounds; ++r) {
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            if (!usable[j]) continue;
            const auto run_ours = [&] {
                samples[j].ours.push_back(spawn(ours_argv(jobs[j], fresh_dir(work, "ours"))));
            };
            const auto run_qpdf = [&] {
                const auto dir = fresh_dir(work, "qpdf");
                samples[j].qpdf.push_back(spawn(qpdf_argv(jobs[j], dir), dir));
            };
            if (r % 2 == 0) {
                run_ours();
                run_qpdf();
            } else {
                run_qpdf();
                run_ours();
            }
        }
    }
    const auto idle_ours = spawn({driver(), "idle"});
    const auto idle_qpdf = spawn({"qpdf", "--version"});
    const auto hostile = run_hostile(work, options->hostile);
    std::error_code ignored;
    fs::remove_all(work, ignored);

    std::vector<Row> rows;
    bool holds = true;
    for (auto op : options->ops) {
        // qpdf's times include syncing its outputs (ours syncs its own before it answers): the same
        // result, one that survives a power cut, on both sides. Its times alone are printed beside.
        std::vector<double> ours_t, qpdf_t, ratios, peak_ratios, unsynced_t, unsynced_ratios;
        double ours_sum = 0, qpdf_sum = 0, ours_cpu = 0, qpdf_cpu = 0, ours_peak = 0, qpdf_peak = 0;
        std::uintmax_t ours_bytes = 0, qpdf_bytes = 0;
        std::vector<std::pair<double, std::string>> worst;
        std::size_t counted = 0, failed_runs = 0;
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            if (jobs[j].op != op || !usable[j]) continue;
            std::vector<double> a, b, ac, bc, bu;
            double ap = 0, bp = 0;
            for (const auto& s : samples[j].ours) {
                if (s.exit_code != 0) ++failed_runs;
                a.push_back(s.seconds);
                ac.push_back(s.cpu_seconds);
                ap = std::max(ap, s.peak_mib);
            }
            for (const auto& s : samples[j].qpdf) {
                b.push_back(s.seconds + s.sync_seconds);
                bu.push_back(s.seconds);
                bc.push_back(s.cpu_seconds);
                bp = std::max(bp, s.peak_mib);
            }
            const double ma = median(a), mb = median(b), mu = median(bu);
            ours_t.push_back(ma);
            qpdf_t.push_back(mb);
            ratios.push_back(ma / mb);
            unsynced_t.push_back(mu);
            unsynced_ratios.push_back(ma / mu);
            peak_ratios.push_back(ap / bp);
            ours_sum += ma;
            qpdf_sum += mb;
            ours_cpu += median(ac);
            qpdf_cpu += median(bc);
            ours_bytes += sizes[j].first;
            qpdf_bytes += sizes[j].second;
            ours_peak = std::max(ours_peak, ap);
            qpdf_peak = std::max(qpdf_peak, bp);
            worst.emplace_back(ma / mb, fmt::format("{} ({} pages) {:.1f}/{:.1f} ms, peak {:.1f}/{:.1f} MiB",
                                                    jobs[j].doc->path.filename().string(), jobs[j].doc->pages, ma * 1e3,
                                                    mb * 1e3, ap, bp));
            ++counted;
        }
        if (counted == 0) continue;
        std::sort(worst.begin(), worst.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
        fmt::print("\n{}: {} documents{}\n", op_name(op), counted,
                   failed_runs > 0 ? fmt::format(", {} of our runs failed", failed_runs) : "");
        fmt::print(
            "  median time      ours {:8.2f} ms   qpdf {:8.2f} ms   (qpdf without syncing {:.2f} ms, ratio {:.2f})\n",
            median(ours_t) * 1e3, median(qpdf_t) * 1e3, median(unsynced_t) * 1e3, median(ours_t) / median(unsynced_t));
        fmt::print("  summed time      ours {:8.2f} s    qpdf {:8.2f} s    ratio {:.2f}   CPU ratio {:.2f}\n", ours_sum,
                   qpdf_sum, ours_sum / qpdf_sum, ours_cpu / qpdf_cpu);
        fmt::print(
            "  highest peak     ours {:8.1f} MiB  qpdf {:8.1f} MiB  ratio {:.2f}   per document: median {:.2f}, "
            "highest {:.2f}\n",
            ours_peak, qpdf_peak, ours_peak / qpdf_peak, median(peak_ratios),
            *std::max_element(peak_ratios.begin(), peak_ratios.end()));
        fmt::print("  output bytes     ours {:8.1f} MB   qpdf {:8.1f} MB   ratio {:.3f}\n",
                   static_cast<double>(ours_bytes) / 1e6, static_cast<double>(qpdf_bytes) / 1e6,
                   static_cast<double>(ours_bytes) / static_cast<double>(qpdf_bytes));
        const double time_ratio = median(ratios);
        const double peak_ratio = ours_peak / qpdf_peak;
        const double bytes_ratio = static_cast<double>(ours_bytes) / static_cast<double>(qpdf_bytes);
        const bool op_holds = time_ratio <= 1.1 && peak_ratio <= 1.1 && bytes_ratio <= 1.05;
        holds = holds && op_holds;
        fmt::print(
            "  within bounds    median per-document time {:.2f} (<= 1.1), highest peak {:.2f} (<= 1.1), bytes {:.3f} "
            "(<= 1.05): {}\n",
            time_ratio, peak_ratio, bytes_ratio, op_holds ? "yes" : "NO");
        fmt::print("  per-document time ratio: median {:.2f} (against qpdf without syncing {:.2f}); highest:\n",
                   median(ratios), median(unsynced_ratios));
        for (std::size_t k = 0; k < std::min<std::size_t>(3, worst.size()); ++k) {
            fmt::print("    {:.2f}  {}\n", worst[k].first, worst[k].second);
        }
        rows.push_back({op_name(op), median(ratios), ours_peak / qpdf_peak, median(unsynced_ratios)});
    }
    fmt::print("\nidle peak: ours {:.1f} MiB, qpdf {:.1f} MiB; load average {:.1f}\n", idle_ours.peak_mib,
               idle_qpdf.peak_mib, load_average());
    fmt::print("ratio (ours / qpdf; median per-document time, highest peak):");
    for (const auto& r : rows) fmt::print("  {} {:.2f} / {:.2f}", r.name, r.time_ratio, r.peak_ratio);
    fmt::print("\nagainst qpdf without syncing its outputs (median per-document time):");
    for (const auto& r : rows) fmt::print("  {} {:.2f}", r.name, r.unsynced_time_ratio);
    fmt::print("\n");
    const auto answered = hostile.results + hostile.errors;
    fmt::print(
        "\nhostile files: {} runs, {} answered ({} results, {} errors), {} crashed, {} hung; {} results "
        "qpdf --check rejects\n",
        hostile.runs, answered, hostile.results, hostile.errors, hostile.crashed, hostile.hung, hostile.rejected);
    for (const auto& p : hostile.problems) fmt::print("  {}\n", p);
    fmt::print("bounds {}\n", holds ? "hold" : "do not hold");
    const bool hostile_ok = answered == hostile.runs && hostile.rejected == 0;
    return failures.empty() && hostile_ok ? 0 : 1;
}
