// Save as PDF in the windowed shell, in process: the export HTML is written by its command, shown in a
// hidden export window from the asset scheme, and printed by save_webview_window_as_pdf to the path
// behind an output token. The PDF holds the note's text on US Letter pages.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "app/dispatcher.hpp"
#include "app/setup.hpp"
#include "services/pdf_export/output_tokens.hpp"
#include "support/child_process.hpp"
#include "support/in_process_window.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using testing::TempDir;

std::string asset_url(const std::string& path) {
    std::string out = "asset://localhost/";
    for (const char c : path) out += c == '/' ? std::string("%2F") : std::string(1, c);
    return out;
}

// Blocks the calling thread until the command answers. The callback holds the promise by
// reference, which stays valid because get() keeps this frame alive until the answer is set.
CommandAnswer call(App& app, const std::string& name, const Json& args) {
    std::promise<CommandAnswer> answer;
    const CommandSpec* spec = find_command(name);
    EXPECT_NE(spec, nullptr) << name;
    run_command(app, *spec,
                CommandCall{name, args.dump(), "main", [&](CommandAnswer a) { answer.set_value(std::move(a)); }});
    return answer.get_future().get();
}

TEST(SaveAsPdf, PrintsTheExportWindowToTheChosenPath) {
    TempDir root;
    std::filesystem::create_directories(root / "Documents");
    const auto output = root / "Documents/Client note.pdf";
    // With a file already at the path, the later check for "%PDF-" also shows that the old content
    // was replaced.
    testing::write_file(output, "an older version the user chose to replace");

    testing::InProcessWindow window(root.path());
    ASSERT_EQ(window.error(), "");
    App& app = window.app();
    // The worker registers its token in this registry, so it has to be in the app's state before
    // the worker starts.
    app.state().manage(std::make_shared<PdfOutputTokenRegistry>());

    // Written by the worker and read here only after join(), so they need no lock.
    CommandAnswer written, saved, reused;
    std::thread worker;
    const int code = window.run([&] {
        setup_app(app, window.context().config);
        // The commands block their caller, so they run on a thread of their own while run() holds
        // this one.
        worker = std::thread([&] {
            written = call(app, "write_pdf_export_temp_file",
                           {{"htmlContent",
                             "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>"
                             "<h1>Engagement summary</h1><p>Client Meridian Bakery owes the 2025 estimate.</p>"
                             "<script>document.body.innerHTML = 'replaced';</script></body></html>"}});
            // Without the HTML file there is nothing to show. Exiting with 3 ends run(), and the
            // check for code 0 then fails.
            if (!written.ok) {
                app.shell().exit(3);
                return;
            }
            const std::string label = "pdf-export-42";
            const auto token = app.get<PdfOutputTokenRegistry>().register_token(output, label, app.clock().now());
            // The window opens after the command has started waiting for it.
            std::thread opener([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                (void)app.shell().create_window(
                    {label, asset_url(written.value["htmlPath"].get<std::string>()), "", 816, 1056, false, ""});
            });
            saved = call(app, "save_webview_window_as_pdf", {{"label", label}, {"outputToken", *token}});
            opener.join();
            // The window is still open and the label is the same, so what differs from the first
            // call is that the token has been used.
            reused = call(app, "save_webview_window_as_pdf", {{"label", label}, {"outputToken", *token}});
            (void)app.shell().close_window(label);
            app.shell().exit(0);
        });
    });
    // Joined before the first ASSERT: a failed one returns from the test, and destroying a
    // joinable thread would terminate the process.
    worker.join();

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(written.ok) << written.value.dump();
    ASSERT_TRUE(saved.ok) << saved.value.dump();
    EXPECT_EQ(saved.value, Json({{"path", output.string()}}));
    EXPECT_EQ(reused.value.dump(), R"({"PathValidation":"PDF output token is invalid or expired."})");

    EXPECT_TRUE(testing::read_file(output).starts_with("%PDF-"));
    const std::string text = testing::output_of_command("pdftotext '" + output.string() + "' - 2>/dev/null");
    EXPECT_NE(text.find("Engagement summary"), std::string::npos) << text;
    EXPECT_NE(text.find("Meridian Bakery"), std::string::npos) << text;
    // The note's script would have put this word in place of the body. An empty text would pass
    // here too, but the two searches above fail on it.
    EXPECT_EQ(text.find("replaced"), std::string::npos);
    const std::string info = testing::output_of_command("pdfinfo '" + output.string() + "' 2>/dev/null");
    // Letter is 8.5 by 11 inches, 612 by 792 points at 72 to the inch; the window's 816 by 1056 is
    // the same size at 96.
    EXPECT_NE(info.find("612 x 792 pts (letter)"), std::string::npos) << info;
    // No temporary file is left beside the output.
    for (const auto& e : std::filesystem::directory_iterator(root / "Documents")) {
        EXPECT_FALSE(e.path().filename().string().starts_with(".tmp")) << e.path();
    }
}

}  // namespace
}  // namespace ondrel
