/*
 * Exercises the PDF export commands through a headless session, in two strands. One turns a path
 * chosen in a dialog into an output token and follows that token through saving and revoking. The
 * other writes HTML to a cache folder and cleans it up again, by request or when a session starts.
 * Steps within a test build on each other, since queued dialog answers, issued tokens and files on
 * disk carry over from call to call.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/headless_session.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using testing::Json;

// Builds the whole error object, so a comparison covers the kind of error as well as its text.
Json pv(const std::string& m) { return {{"PathValidation", m}}; }

TEST(PreparePdfOutputPath, ChecksTheLabelAndTheChosenPath) {
    testing::TempDir root;
    // A regular file where a directory is expected, for the case whose parent exists but cannot
    // hold a file.
    testing::write_file(root / "out/not-a-dir", "x");
    std::filesystem::create_directories(root / "out/dir");
    testing::HeadlessSession s(root.path());

    auto prepare = [&](const std::string& label) {
        return s.call("prepare_pdf_output_path",
                      {{"label", label}, {"suggestedFilename", "Note"}, {"dialogTitle", nullptr}});
    };
    // Refused before any dialog: the queued answer stays for the next call.
    for (const char* label : {"PDF-EXPORT-1", "pdf-export", "main"}) {
        // These labels miss the prefix "pdf-export-" by letter case, by the final hyphen and
        // altogether; the bare prefix is accepted further down.
        EXPECT_EQ(prepare(label)["error"], pv("Export window is unavailable.")) << label;
    }
    // The extension is matched by case, so .PDF is refused. The path with ".." is refused although
    // it names an existing directory, and relative or blank answers are invalid too.
    const std::vector<std::pair<std::string, Json>> cases = {
        {(root / "out/dir/Report.PDF").string(), pv("PDF output path must end with .pdf.")},
        {(root / "out/dir/../dir/report.pdf").string(), pv("PDF output path is invalid.")},
        {(root / "out/not-a-dir/report.pdf").string(), pv("PDF output directory is unavailable.")},
        {(root / "out/missing/report.pdf").string(), pv("PDF output directory is unavailable.")},
        {"report.pdf", pv("PDF output path is invalid.")},
        {"   ", pv("PDF output path is invalid.")},
    };
    for (const auto& [chosen, error] : cases) {
        // One answer per call: a refused path still uses up its answer, so the next case sees its
        // own.
        s.queue_dialog({chosen});
        EXPECT_EQ(prepare("pdf-export-")["error"], error) << chosen;
    }
    s.queue_dialog_cancel();
    EXPECT_EQ(prepare("pdf-export-1")["error"], pv("Dialog cancelled."));

    s.queue_dialog({(root / "out/dir/report.pdf").string()});
    const auto ok = prepare("pdf-export-1");
    ASSERT_TRUE(ok["ok"].get<bool>()) << ok.dump();
    const auto token = ok["value"].get<std::string>();
    EXPECT_EQ(token.size(), 36u);
    // The chosen path contains slashes, so a token without one does not carry that path in plain
    // form.
    EXPECT_EQ(token.find('/'), std::string::npos);

    // A refused label keeps the token; another export window's label uses it up.
    EXPECT_EQ(s.call("save_webview_window_as_pdf", {{"label", "main"}, {"outputToken", token}})["error"],
              pv("Export window is unavailable."));
    EXPECT_EQ(s.call("save_webview_window_as_pdf", {{"label", "pdf-export-2"}, {"outputToken", token}})["error"],
              pv("PDF output token is invalid or expired."));
    // This label prepared the token, yet it is refused as well, because the call before has
    // already taken the token.
    EXPECT_EQ(s.call("save_webview_window_as_pdf", {{"label", "pdf-export-1"}, {"outputToken", token}})["error"],
              pv("PDF output token is invalid or expired."));
    // Giving up an unknown token succeeds with a null value, so a caller need not know whether it
    // is still live.
    for (const char* cmd : {"invalidate_pdf_output_token", "revoke_pdf_output_token"}) {
        const auto a = s.call(cmd, {{"outputToken", "never-issued"}});
        EXPECT_TRUE(a["ok"].get<bool>()) << cmd;
        EXPECT_TRUE(a["value"].is_null());
    }
    EXPECT_EQ(s.finish(), 0);
}

TEST(ExportHtmlFiles, WriteThenCleanUp) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    const auto folder = s.cache_home() / "com.ondrel.app" / "pdf-exports";

    // Nothing has been written yet, so the folder itself is missing and the error speaks of the
    // directory, not of the file.
    EXPECT_EQ(s.call("cleanup_pdf_export_temp_file", {{"htmlPath", (folder / "x.html").string()}})["error"],
              pv("Export cache directory is unavailable."));
    const std::string html = "<!doctype html><html><body><p>Client note</p><script>alert(1)</script></body></html>";
    const auto a = s.call("write_pdf_export_temp_file", {{"htmlContent", html}});
    // The same content again: the two paths must differ, so a name cannot depend on the content
    // alone.
    const auto b = s.call("write_pdf_export_temp_file", {{"htmlContent", html}});
    ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
    const std::filesystem::path first = a["value"]["htmlPath"].get<std::string>();
    const std::filesystem::path second = b["value"]["htmlPath"].get<std::string>();
    EXPECT_EQ(first.parent_path(), folder);
    // 41 characters are 36 for the name and 5 for ".html".
    EXPECT_EQ(first.filename().string().size(), 41u);
    EXPECT_NE(first, second);
    // The file holds the prepared HTML, without the script element, and not the text that was
    // sent.
    EXPECT_EQ(testing::read_file(first), a["value"]["preparedHtml"].get<std::string>());
    EXPECT_EQ(a["value"]["preparedHtml"], "<!doctype html><html><body><p>Client note</p></body></html>");

    // Refusals delete nothing.
    testing::write_file(root / "outside/secret.html", "keep");
    std::filesystem::create_symlink(root / "outside/secret.html", folder / "link.html");
    testing::write_file(folder / "upper.HTML", "u");
    // The link has a fitting name inside the folder but leads out of it. The three ".." steps
    // climb from pdf-exports through com.ondrel.app and the cache folder to the root, and so reach
    // a file that exists. The folder itself and upper.HTML fail on the extension, which is matched
    // by case.
    const std::vector<std::pair<std::filesystem::path, Json>> refusals = {
        {folder / "link.html", pv("Export path is outside the allowed directory.")},
        {folder / ".." / ".." / ".." / "outside/secret.html", pv("Export path is outside the allowed directory.")},
        {folder / "upper.HTML", pv("Export path must reference an HTML file.")},
        {folder, pv("Export path must reference an HTML file.")},
        {folder / "gone.html", pv("Export path is unavailable.")},
    };
    for (const auto& [p, error] : refusals) {
        EXPECT_EQ(s.call("cleanup_pdf_export_temp_file", {{"htmlPath", p.string()}})["error"], error) << p;
    }
    EXPECT_EQ(testing::read_file(root / "outside/secret.html"), "keep");

    // Removed by hand because cleanup refuses it, and left in place it would keep the folder from
    // becoming empty later.
    std::filesystem::remove(folder / "link.html");
    EXPECT_TRUE(s.call("cleanup_pdf_export_temp_file", {{"htmlPath", first.string()}})["ok"].get<bool>());
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(folder));  // another HTML file is left
    // The folder still exists thanks to the second file, so this time the error is about the path
    // and not the directory.
    EXPECT_EQ(s.call("cleanup_pdf_export_temp_file", {{"htmlPath", first.string()}})["error"],
              pv("Export path is unavailable."));
    EXPECT_TRUE(s.call("cleanup_pdf_export_temp_file", {{"htmlPath", second.string()}})["ok"].get<bool>());
    // Only a file of another kind is left: the folder stays.
    EXPECT_TRUE(std::filesystem::exists(folder / "upper.HTML"));
    // Deleting the file directly leaves an empty folder behind; the next write and cleanup show
    // that removing the last export takes the folder with it.
    std::filesystem::remove(folder / "upper.HTML");

    const auto c = s.call("write_pdf_export_temp_file", {{"htmlContent", html}});
    EXPECT_TRUE(s.call("cleanup_pdf_export_temp_file", {{"htmlPath", c["value"]["htmlPath"]}})["ok"].get<bool>());
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(s.finish(), 0);
}

TEST(ExportHtmlFiles, StartUpSweepClearsLeftovers) {
    testing::TempDir root;
    // Spelled out from the root because the session that could give its cache folder must not
    // exist yet.
    const auto folder = root / "cache/com.ondrel.app/pdf-exports";
    // Planted before the session is constructed, so that it counts as a leftover from an earlier
    // run.
    testing::write_file(folder / "old.html", "old");
    testing::HeadlessSession s(root.path());
    const auto a = s.call("write_pdf_export_temp_file", {{"htmlContent", "<html><body>new</body></html>"}});
    ASSERT_TRUE(a["ok"].get<bool>());
    // The old file is gone while the one just written remains, so the sweep does not touch exports
    // of the running session.
    EXPECT_FALSE(std::filesystem::exists(folder / "old.html"));
    EXPECT_TRUE(std::filesystem::exists(a["value"]["htmlPath"].get<std::string>()));
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace ondrel
