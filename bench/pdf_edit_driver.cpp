// One page operation of the PDF edit command in a process of its own, as bench/pdf_real_bench runs it
// beside the qpdf command doing the same. Exit 0 when the operation succeeded.
//
//   pdf_edit_driver rotate SRC OUT                page 1 turned by 90 degrees
//   pdf_edit_driver delete SRC OUT                page 1 removed
//   pdf_edit_driver reorder SRC OUT PAGES         the pages in reverse order
//   pdf_edit_driver split SRC DIR PAGES SIZE      segments of SIZE pages, DIR/part-NNNNNN.pdf
//   pdf_edit_driver merge A B OUT                 A's pages, then B's
//   pdf_edit_driver idle                          nothing: the program's own footprint

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/memory/heap_reuse.hpp"
#include "services/pdf/page_ops/page_ops.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    using namespace ondrel::pdf;
    // The heap as the program keeps it, so the peaks are the program's.
    ondrel::keep_heap_for_reuse();
    if (argc < 2) return 2;
    const std::string op = argv[1];
    const auto num = [&](int i) { return static_cast<std::uint32_t>(std::stoul(argv[i])); };
    const auto report = [&](const auto& result) {
        if (result) return 0;
        std::fprintf(stderr, "%s\n", result.error().message().c_str());
        return 1;
    };
    if (op == "idle" && argc == 2) return 0;
    if (op == "rotate" && argc == 4) return report(rotate_pages(fs::path(argv[2]), {1}, 90, {argv[3], {}}));
    if (op == "delete" && argc == 4) return report(delete_pages(fs::path(argv[2]), {1}, {argv[3], {}}));
    if (op == "reorder" && argc == 5) {
        std::vector<std::uint32_t> order;
        for (auto p = num(4); p >= 1; --p) order.push_back(p);
        return report(reorder_pages(fs::path(argv[2]), order, {argv[3], {}}));
    }
    if (op == "split" && argc == 6) {
        const auto pages = num(4);
        const auto size = std::max<std::uint32_t>(1, num(5));
        std::vector<SplitPart> parts;
        for (std::uint32_t start = 1; start <= pages; start += size) {
            parts.push_back({start,
                             std::min(pages, start + size - 1),
                             {fs::path(argv[3]) / fmt::format("part-{:06}.pdf", start), {}}});
        }
        return report(split_pdf_segments(fs::path(argv[2]), parts));
    }
    if (op == "merge" && argc == 5) return report(merge_pdfs({fs::path(argv[2]), fs::path(argv[3])}, {argv[4], {}}));
    std::fprintf(stderr, "usage: see the head of bench/pdf_edit_driver.cpp\n");
    return 2;
}
