#include "services/pdf_export/export_html.hpp"

#include <gtest/gtest.h>

namespace ondrel {
namespace {

const std::string kDoc = "<!DOCTYPE html><html><body><p>Note</p></body></html>";

TEST(ExportHtml, ScriptRemoval) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a<SCRIPT>x()</SCRIPT>b", "ab"},
        {"a<script>1</script>b<script src=x>2</script>c", "abc"},
        {"a<script src=x />b</script>c", "ab</script>c"},
        {"a<scripts>x</script>b", "ab"},
        {"a<script>never closed", "a<script>never closed"},
        {"a<script never closed", "a<script never closed"},
        {"<p onclick=\"x()\">k</p>", "<p onclick=\"x()\">k</p>"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(strip_script_elements(in), out) << in;
}

TEST(ExportHtml, RemovalRepeatsUntilNoScriptIsLeft) {
    const auto r = prepare_export_html("<html><body>x<scr<script></script>ipt>alert(1)</script></body></html>");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->find("<script"), std::string::npos) << *r;
}

TEST(ExportHtml, VisibleBodyContent) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"<body><p>a</p></body>", true},
        {"<body>&nbsp;</body>", true},
        {"<body> <br/> <!-- hidden --> \u00a0\u3000</body>", false},
        {"<body>>>></body>", false},
        {"<body>text", false},
        {"<BODY class=x>k</BODY>", true},
        {"no body", false},
        {"<body>\xff</body>", true},          // an ill-formed byte counts as visible
        {"<body><p\xc3>k</p></body>", true},  // and never swallows the ">" after it
        {"<body><p\xe2\x80> </p></body>", false},
    };
    for (const auto& [html, visible] : cases) EXPECT_EQ(has_visible_body_content(html), visible) << html;
}

TEST(ExportHtml, PreparationChecksInOrder) {
    const auto err = [](const std::string& html) {
        const auto r = prepare_export_html(html);
        return r ? std::string() : r.error().message();
    };
    std::string exact = kDoc;
    exact.insert(exact.find("Note"), std::string(kMaxExportHtmlBytes - kDoc.size(), 'x'));
    ASSERT_EQ(exact.size(), kMaxExportHtmlBytes);
    EXPECT_EQ(err(exact), "");
    EXPECT_EQ(err(exact + " "), "Export content exceeds maximum size");
    EXPECT_EQ(err(""), "Export content is not valid HTML");
    EXPECT_EQ(err("<p>lonely</p>"), "Export content is not valid HTML");
    EXPECT_EQ(err("<HtMl><body>k</body>"), "");
    EXPECT_EQ(err("<html><body><script>document.write('x')</script></body></html>"),
              "Export content is missing body content");
    const auto kept = prepare_export_html("<HTML><Body>Keep Case</Body></HTML>");
    EXPECT_EQ(kept.value(), "<HTML><Body>Keep Case</Body></HTML>");
}

}  // namespace
}  // namespace ondrel
