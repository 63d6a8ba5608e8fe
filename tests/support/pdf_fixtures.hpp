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
// What `qpdf --check` answers for the file: 0 clean, 2 errors, 3 warnings.
int qpdf_check(const std::filesystem::path& path);

// A PDF written byte by byte: each object's text as given (the value, or a stream's dictionary, "stream",
// its data and "endstream"), with a cross-reference table of where they land and a trailer of `trailer`
// (entries such as " /Root 1 0 R") and /Size. For fixtures whose exact bytes matter.
struct RawObject {
    int number = 0;
    int generation = 0;
    std::string text;
};
std::string raw_pdf(const std::vector<RawObject>& objects, const std::string& trailer,
                    const std::string& header = "%PDF-1.4\n");
// The same with the objects numbered in `members` kept in one object stream numbered `stream`, in that
// order (then `padding`), and a cross-reference stream (not a table) naming where everything is. The
// object stream is uncompressed, or deflated with `deflated`.
std::string raw_pdf_with_object_stream(const std::vector<RawObject>& objects, int stream,
                                       const std::vector<int>& members, const std::string& trailer,
                                       bool deflated = false, const std::string& padding = {});
// `base` (a whole file) with one more revision appended: the objects, a table naming them and a trailer
// pointing back at `base`'s last section.
std::string raw_update(const std::string& base, const std::vector<RawObject>& objects, const std::string& trailer);
// A stream object's text with its direct /Length: the dictionary's other entries and the data.
std::string raw_stream(const std::string& entries, const std::string& data);

// Every text the file's bytes hold: the bytes themselves and the decoded data of every deflated stream
// found in them (object streams and content streams alike, whether the table names them or not).
std::string all_text_in(const std::filesystem::path& path);

}  // namespace ondrel::testing
