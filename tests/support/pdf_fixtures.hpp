#pragma once
// Small PDFs for tests, made with qpdf. Pages are told apart by the width of their media box.

#include <filesystem>
#include <string>
#include <vector>

namespace ondrel::testing {

// A flat page tree: one page per width.
void write_pdf(const std::filesystem::path& path, const std::vector<int>& widths);

// Pages under intermediate Pages nodes: every page of a group inherits the group's media box width and
// rotation from its node and has neither of its own.
struct PageGroup {
    int width = 100;
    int rotate = 0;
    int pages = 1;
};
void write_nested_pdf(const std::filesystem::path& path, const std::vector<PageGroup>& groups);

// A flat page tree whose catalog also names the page-tree root under "/Extra": as the entry's own value
// (`direct` false) or inside a dictionary << /Tree … >> (`direct` true).
void write_pdf_naming_its_page_tree(const std::filesystem::path& path, const std::vector<int>& widths, bool direct);

// One page per text, each drawing its text through a compressed content stream of its own. With
// `object_streams` the dictionaries are stored in compressed object streams, as most producers write them.
void write_text_pdf(const std::filesystem::path& path, const std::vector<std::string>& texts,
                    bool object_streams = false);
// The text a content stream draws: its first "(…)", or nothing.
std::string drawn_text(const std::string& content);
// The text each page draws, in page order.
std::vector<std::string> page_texts(const std::filesystem::path& path);

// The effective (inherited where not set) media box width and rotation of every page, in page order.
std::vector<int> page_widths(const std::filesystem::path& path);
std::vector<int> page_rotations(const std::filesystem::path& path);
// "/Rotate" as stored on each page's own dictionary; -1 where the page has none.
std::vector<int> own_rotations(const std::filesystem::path& path);
std::string pdf_version(const std::filesystem::path& path);

}  // namespace ondrel::testing
