#include "base/scrub/scrub_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::scrub {
namespace {

const std::string kLabel = "abcdefghij0123456789";
const std::string kUuid = "123e4567-e89b-12d3-a456-426614174000";

struct Case {
    std::string input;
    std::string expected;
};

void expect_all(const std::vector<Case>& cases, std::string (*fn)(std::string_view)) {
    for (const auto& c : cases) EXPECT_EQ(fn(c.input), c.expected) << "input: " << c.input;
}

TEST(ScrubString, WorkedExamples) {
    expect_all(
        {
            {R"(Failed to read C:\Users\someone\Documents\Client A\w2.pdf: access denied)",
             "Failed to read w2.pdf: access denied"},
            {"Cannot list /Users/someone/Clients/Acme, skipping", "Cannot list Acme, skipping"},
            {"cannot open /home/someone/docs now", "cannot open docs now"},
            {"/tmp/a.txt and /tmp/b.txt", "b.txt"},
            {"see docs/readme.md now", "see docsreadme.md now"},
            {R"(C:\Users\someone)", "someone"},
            {R"(C:\Program Files (x86)\App\run)", R"(Program Files (x86)\App\run)"},
        },
        scrub_string);
}

TEST(ScrubString, PathEdgeCases) {
    expect_all(
        {
            // A folder path followed by a line break, quote, "?", "#", "<" or ">" stays.
            {"cannot open /home/someone/docs\n", "cannot open /home/someone/docs\n"},
            {"Cannot scan \"/home/jane/Clients/Smith\"", "Cannot scan \"/home/jane/Clients/Smith\""},
            {"at /home/jane/x?y", "at /home/jane/x?y"},
            {"at /home/jane/x#y", "at /home/jane/x#y"},
            {"at /home/jane/x<y", "at /home/jane/x<y"},
            // Blanks and commas do not end a file path; it reaches the last extension.
            {"Files /tmp/a b, c.pdf here", "Files a b, c.pdf here"},
            {"open /srv/data/report.final.xlsx", "open report.final.xlsx"},
            // The extension takes at most 16 letters or digits.
            {"/x/a.abcdefghijklmnopqrs", "a.abcdefghijklmnopqrs"},
            {"/x/a.b only", "/x/a.b only"},
            // A folder under one of the roots, at the end or before ":", ")", ",", ";".
            {"in /var/lib/ondrel)", "in ondrel)"},
            {"in /opt/app;", "in app;"},
            {"in /mnt/share/Client: gone", "in Client: gone"},
            {"in /srv/share/Client: gone", "in /srv/share/Client: gone"},
            {"in /Home/x, y", "in /Home/x, y"},
            {"in /home/someone/", "in someone"},
            {R"(D:\Users\pat)", "pat"},
            {R"(C:\)", "C:"},
            {"", ""},
        },
        scrub_string);
}

TEST(ScrubString, Urls) {
    expect_all(
        {
            {"GET https://" + kLabel + ".supabase.co/rest/v1/files/" + kUuid + "?select=*#x, done",
             "GET https://<supabase-host>/rest/v1/files/<uuid>, done"},
            {"open (wss://" + kLabel + ".supabase.co/realtime/v1/websocket?apikey=k).",
             "open (wss://<supabase-host>/realtime/v1/websocket)."},
            {"HTTPS://Example.COM/a%20b/c%zz%4?q", "HTTPS://Example.COM/a b/c%zz%4"},
            {"see https://example.com/x#frag?still, then", "see https://example.com/x, then"},
            {"https://h.example/x%E2%82%AC%E2%82y", "https://h.example/x\u20ac\ufffdy"},
            {"https://h.example/%C0%AFz", "https://h.example/\ufffd\ufffdz"},
            // U+00A0 is white space: the URL ends before it and the path after it is cut.
            {"https://h.example/p\u00a0/home/someone/x.pdf", "https://h.example/p\u00a0x.pdf"},
            {"https://h.example/p\u0085/home/someone/x.pdf", "https://h.example/p\u0085x.pdf"},
            // No word boundary between é and the first digit of the UUID.
            {"https://h.example/\u00e9" + kUuid, "https://h.example/\u00e9" + kUuid},
            {"https://h.example/e\u0301" + kUuid, "https://h.example/e\u0301" + kUuid},
            {"https://h.example/" + kUuid + "/x", "https://h.example/<uuid>/x"},
            {"a ws://h/x?1 and http://h/y#2", "a ws://h/x and http://h/y"},
            {"two https://a.example/1?x,https://b.example/2?y.", "two https://a.example/1."},
            {"url \"https://h.example/q?a=1\" end", "url \"https://h.example/q\" end"},
            {"ftp://h.example/x?y", "ftp:h.example/x?y"},
            {"https://?only", "https://"},
        },
        scrub_string);
}

TEST(ScrubString, BackendHostsAndUuidsInPlainText) {
    expect_all(
        {
            {"host " + kLabel + ".supabase.co down", "host <supabase-host> down"},
            {"host abcdefghij012345678.supabase.co down", "host abcdefghij012345678.supabase.co down"},
            {"host abcdefghij01234567890.supabase.co down", "host abcdefghij01234567890.supabase.co down"},
            {"Abcdefghij0123456789.supabase.co", "Abcdefghij0123456789.supabase.co"},
            {kLabel + ".supabase.com", kLabel + ".supabase.com"},
            {"\u00e9" + kLabel + ".supabase.co", "\u00e9" + kLabel + ".supabase.co"},
            {"id " + kUuid + " failed", "id " + kUuid + " failed"},
        },
        scrub_string);
}

TEST(ScrubString, TextThatIsNotUtf8IsReadWithReplacements) {
    EXPECT_EQ(scrub_string("bad \xff /home/jane/x.pdf"), "bad \ufffd x.pdf");
}

TEST(ScrubPath, Table) {
    expect_all(
        {
            {R"(C:\Users\a\b.pdf)", "b.pdf"},
            {"/home/a/docs///", "docs"},
            {"///", ""},
            {"", ""},
            {"plain", "plain"},
            {R"(mixed/a\b)", "b"},
        },
        scrub_path);
}

TEST(ScrubUrl, Table) {
    expect_all(
        {
            {"?at-start", ""},
            {"#at-start", ""},
            {"https://h.example/a%2541", "https://h.example/a%41"},
            {"https://h.example/a%4", "https://h.example/a%4"},
            {"https://h.example/a%", "https://h.example/a%"},
            {"https://h.example/" + kUuid, "https://h.example/<uuid>"},
            {"https://h.example/" + std::string("123E4567-E89B-12D3-A456-426614174000"), "https://h.example/<uuid>"},
            {"https://" + kLabel + ".supabase.co", "https://<supabase-host>"},
            {"", ""},
        },
        scrub_url);
}

TEST(ScrubTextSegment, NoUrlSearch) {
    // A text without URLs goes through the segment rules as a whole.
    EXPECT_EQ(scrub_text_segment("https://h.example/home/x.pdf?q"), "https:x.pdf?q");
    EXPECT_EQ(scrub_text_segment(""), "");
    EXPECT_EQ(scrub_text_segment(kLabel + ".supabase.co/home/a.txt"), "<supabase-host>a.txt");
}

}  // namespace
}  // namespace ondrel::scrub
