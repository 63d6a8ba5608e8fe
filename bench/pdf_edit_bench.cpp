// Merge of 50 PDFs of 100 pages and split of a 1,000-page PDF: this build's page operations against the
// qpdf command line doing the same work. Each side runs in its own child process, so the peak resident
// memory reported is that of the work alone.
//
//   build/bench/pdf_edit_bench            (counters: qpdf_s per round, ratio = ours / qpdf over all rounds,
//                                          cpu_ratio of their user and system time, the highest
//                                          peak_MiB per side and their ratio; for the split
//                                          also each program's idle peak)
//   build/bench/pdf_edit_bench --benchmark_filter=Split

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "services/pdf/page_ops/page_ops.hpp"

namespace fs = std::filesystem;

namespace {

struct Measured {
    double seconds = 0;
    double peak_mib = 0;
    bool ok = false;
    double cpu_seconds = 0;  // user and system time: what the work cost, less swayed by the load
};

double seconds_of(const struct timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

Measured in_child(const std::function<bool()>& work) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(work() ? 0 : 1);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss / 1024.0,
            WIFEXITED(status) && WEXITSTATUS(status) == 0, seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime)};
}

bool run_program(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    return false;
}

// A document of `pages` pages with a line of text each, so pages have content and shared resources.
void write_document(const fs::path& path, int pages, int tag) {
    QPDF q;
    q.emptyPDF();
    auto font = q.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    auto resources = QPDFObjectHandle::newDictionary();
    auto fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    resources.replaceKey("/Font", fonts);
    QPDFPageDocumentHelper helper(q);
    for (int p = 1; p <= pages; ++p) {
        auto content = QPDFObjectHandle::newStream(
            &q, fmt::format("BT /F1 12 Tf 72 720 Td (Document {} page {} of {}) Tj ET", tag, p, pages));
        auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", content);
        helper.addPage(QPDFPageObjectHelper(q.makeIndirectObject(page)), false);
    }
    QPDFWriter w(q, path.c_str());
    w.write();
}

struct Fixtures {
    fs::path dir;
    std::vector<fs::path> merge_sources;
    fs::path big;
    Fixtures() {
        const char* tmp = std::getenv("TMPDIR");
        dir = fs::path(tmp != nullptr ? tmp : "/tmp") / fmt::format("ondrel-pdf-bench-{}", ::getpid());
        fs::create_directories(dir);
        for (int i = 0; i < 50; ++i) {
            merge_sources.push_back(dir / fmt::format("src-{:02}.pdf", i));
            write_document(merge_sources.back(), 100, i);
        }
        big = dir / "big.pdf";
        write_document(big, 1000, 99);
    }
    ~Fixtures() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path fresh(const std::string& name) const {
        const fs::path p = dir / "out" / name;
        std::error_code ignored;
        fs::remove_all(dir / "out", ignored);
        fs::create_directories(dir / "out");
        return p;
    }
};

Fixtures& fixtures() {
    static Fixtures f;
    return f;
}

// Both sides over every round of one run: the time ratio is of the summed times (a single round swings
// with the machine's load), each peak the highest of its rounds.
struct Totals {
    double ours_s = 0, qpdf_s = 0, ours_cpu = 0, qpdf_cpu = 0, ours_peak = 0, qpdf_peak = 0;
    bool ok = true;
    void add(benchmark::State& state, const Measured& ours, const Measured& qpdf) {
        state.SetIterationTime(ours.seconds);
        ok = ok && ours.ok && qpdf.ok;
        ours_s += ours.seconds;
        qpdf_s += qpdf.seconds;
        ours_cpu += ours.cpu_seconds;
        qpdf_cpu += qpdf.cpu_seconds;
        ours_peak = std::max(ours_peak, ours.peak_mib);
        qpdf_peak = std::max(qpdf_peak, qpdf.peak_mib);
    }
};

void report(benchmark::State& state, const Totals& t) {
    if (!t.ok) state.SkipWithError("a run failed");
    const double rounds = static_cast<double>(state.iterations());
    state.counters["qpdf_s"] = rounds > 0 ? t.qpdf_s / rounds : 0;
    state.counters["ratio"] = t.qpdf_s > 0 ? t.ours_s / t.qpdf_s : 0;
    state.counters["cpu_ratio"] = t.qpdf_cpu > 0 ? t.ours_cpu / t.qpdf_cpu : 0;
    state.counters["ours_peak_MiB"] = t.ours_peak;
    state.counters["qpdf_peak_MiB"] = t.qpdf_peak;
    state.counters["peak_ratio"] = t.qpdf_peak > 0 ? t.ours_peak / t.qpdf_peak : 0;
}

// What each program holds before it does any work (its libraries mapped and relocated), so that the peaks
// can be read apart from the difference in what the two executables link.
void report_idle(benchmark::State& state, const Measured& ours, const Measured& qpdf) {
    state.counters["ours_idle_MiB"] = ours.peak_mib;
    state.counters["qpdf_idle_MiB"] = qpdf.peak_mib;
}

void BM_Merge50x100(benchmark::State& state) {
    auto& f = fixtures();
    Totals totals;
    for (auto _ : state) {
        const auto out = f.fresh("merged.pdf");
        const auto ours = in_child([&] {
            return ondrel::pdf::merge_pdfs({f.merge_sources.begin(), f.merge_sources.end()}, {out, {}}).has_value();
        });
        const auto qpdf_out = f.fresh("merged-qpdf.pdf");
        const auto qpdf = in_child([&] {
            std::vector<std::string> argv = {"qpdf", "--empty", "--pages"};
            for (const auto& s : f.merge_sources) argv.push_back(s.string());
            argv.push_back("--");
            argv.push_back(qpdf_out.string());
            return run_program(argv);
        });
        totals.add(state, ours, qpdf);
    }
    report(state, totals);
}

// Ten segments of 100 pages, written as a split operation writes them (one loading of the source), in a
// process of its own like qpdf's, so that both peaks are those of a fresh program doing the work.
void BM_Split1000Into10(benchmark::State& state) {
    auto& f = fixtures();
    Totals totals;
    for (auto _ : state) {
        f.fresh("x");
        const auto ours = in_child([&] {
            return run_program({"/proc/self/exe", "--split-child", f.big.string(), (f.dir / "out").string()});
        });
        const auto qpdf = in_child([&] {
            return run_program({"qpdf", "--split-pages=100", f.big.string(), (f.dir / "out" / "qpdf-%d.pdf").string()});
        });
        totals.add(state, ours, qpdf);
    }
    report(state, totals);
    report_idle(state, in_child([] {
                    return run_program({"/proc/self/exe", "--idle-child"});
                }),
                in_child([] {
                    return run_program({"qpdf", "--version"});
                }));
}

int split_child(const fs::path& source, const fs::path& out) {
    std::vector<ondrel::pdf::SplitPart> parts;
    for (std::uint32_t s = 0; s < 10; ++s) {
        parts.push_back({s * 100 + 1, s * 100 + 100, {out / fmt::format("part-{}.pdf", s), {}}});
    }
    return ondrel::pdf::split_pdf_segments(source, parts) ? 0 : 1;
}

}  // namespace

BENCHMARK(BM_Merge50x100)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Split1000Into10)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--split-child") return split_child(argv[2], argv[3]);
    if (argc == 2 && std::string(argv[1]) == "--idle-child") return 0;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
