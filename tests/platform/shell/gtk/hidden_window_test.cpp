// Hidden windows of the windowed shell, in process: an export page loads from the asset scheme, scripts
// run in it, it prints to a PDF file, and it closes; then the application quits with its code.

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/os/errno_keeping_handler.hpp"
#include "platform/shell/gtk/script_engine_signal.hpp"
#include "support/in_process_window.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::string encode_path(const std::string& path) {
    std::string out;
    for (const char c : path) out += c == '/' ? std::string("%2F") : std::string(1, c);
    return out;
}

TEST(HiddenWindow, LoadsAnExportPageEvaluatesScriptsPrintsToPdfAndCloses) {
    TempDir root;
    testing::InProcessWindow window(root.path());
    ASSERT_EQ(window.error(), "");
    App& app = window.app();
    const auto exports = app.paths().cache_dir / "pdf-exports";
    std::filesystem::create_directories(exports);
    write_file(exports / "note.html",
               "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><h1 id=\"t\">Quarterly note</h1>"
               "<p>Body text of the export.</p></body></html>");
    const auto pdf = root / "out.pdf";

    // The heading, created and printed results start as failures, and open_after_close as true, so
    // a step that never ran cannot pass for one that worked.
    Result<nlohmann::ordered_json> heading = fail(AppError::io("not run"));
    Result<nlohmann::ordered_json> bad_script = fail(AppError::io("not run"));
    Status created = fail(AppError::io("not run"));
    Status duplicate;
    Status printed = fail(AppError::io("not run"));
    Status outside;
    bool open_after_close = true;
    bool errno_kept_with_window = false;
    std::thread worker;
    const int code = window.run([&] {
        // The steps wait and sleep, which on the window thread would hold up the very loop that
        // loads the page, so they run on a worker.
        worker = std::thread([&] {
            Shell& s = app.shell();
            const std::string label = "pdf-export-1";
            created = s.create_window({label, "asset://localhost/" + encode_path((exports / "note.html").string()), "",
                                       900, 1200, false, ""});
            // A web view and its context exist now: the engine's suspend handler is still the wrapped one.
            errno_kept_with_window = handler_keeps_errno(gtk::script_engine_suspend_signal());
            // The first window is still open under this label, so a second one must be refused.
            duplicate = s.create_window({label, "index.html", "", 10, 10, false, ""});
            // The label is new here, so only the address can be the reason for the refusal.
            outside = s.create_window({"pdf-export-2", "https://example.invalid/", "", 10, 10, false, ""});
            // The page may still be loading once the window exists. The script gives null until
            // the document is complete, so it is asked up to 200 times, 50 ms apart: ten seconds
            // of sleep at most, besides the time of the calls.
            for (int i = 0; i < 200; ++i) {
                heading = s.evaluate_in_window(
                    label, "document.readyState === 'complete' ? document.getElementById('t').textContent : null",
                    std::chrono::seconds(5));
                if (heading && !heading->is_null()) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // A script that throws must come back as an error, and the window must still print
            // after it.
            bad_script = s.evaluate_in_window(label, "throw new Error('nope')", std::chrono::seconds(5));
            printed = s.print_window_to_pdf(label, pdf.string(), std::chrono::seconds(60));
            (void)s.close_window(label);
            // Asked straight after closing, so the window must already be gone from the shell by
            // the time close_window returns.
            open_after_close = s.has_window(label);
            // Ends the loop and becomes the value run returns, so it has to come last.
            s.exit(7);
        });
    });
    // The worker writes the results without a lock; they may be read only after this join.
    worker.join();

    EXPECT_EQ(code, 7);
    ASSERT_TRUE(created.has_value()) << created.error().message();
    EXPECT_FALSE(duplicate.has_value());
    EXPECT_FALSE(outside.has_value());
    ASSERT_TRUE(heading.has_value()) << heading.error().message();
    EXPECT_EQ(*heading, "Quarterly note");
    EXPECT_FALSE(bad_script.has_value());
    ASSERT_TRUE(printed.has_value()) << printed.error().message();
    EXPECT_TRUE(read_file(pdf).starts_with("%PDF-"));
    EXPECT_FALSE(open_after_close);
    EXPECT_TRUE(errno_kept_with_window);
}

}  // namespace
}  // namespace ondrel
