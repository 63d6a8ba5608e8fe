// A note saved as PDF from the Markdown editor in the real window: the save dialog answered by keys, the
// export window printed, the export file removed, and the note's own HTML kept out of the document.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "support/child_process.hpp"
#include "support/note_scripts.hpp"
#include "support/temp_dir.hpp"
#include "support/window_test.hpp"
#include "support/x_keyboard.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A 24 × 24 gradient, inline (a one-colour picture would be printed as a plain fill, not an image).
constexpr const char* kGradient =
    "data:image/"
    "png;base64,iVBORw0KGgoAAAANSUhEUgAAABgAAAAYCAIAAABvFaqvAAADq0lEQVR42hWVoRqFERBEZVmWZVmWZVmWZVmWZVmWT5Zlz3H/"
    "6wHm252dOQRCIAVKoAVGYAVO4AVBEAVJkAVFUAVN0AVDMAVLsAUIjuAK3qciJFKiJFpiJFbiJF4SJFGSJFlSJFXSJF0yJFOyJFuC5Eiu5H2zCIVUKI"
    "VWGIVVOIVXBEVUJEVWFEVVNEVXDMVULMVWoDiKq3jfRkIjNUqjNUZjNU7jNUETNUmTNUVTNU3TNUMzNUuzNWiO5mre54swSIMyaIMxWIMzeEMwREMy"
    "ZEMxVEMzdMMwTMMybAOGY7iG97krLNKiLNpiLNbiLN4SLNGSLNlSLNXSLN0yLNOyLNuC5Viu5X03Eg7pUA7tMA7rcA7vCI7oSI7sKI7qaI7uGI7pWI"
    "7twHEc1/"
    "G+"
    "SwuP9CiP9hiP9TiP9wRP9CRP9hRP9TRP9wzP9CzP9uA5nut5X15EQAZUQAdMwAZcwAdCIAZSIAdKoAZaoAdGYAZWYAcInMANvC91IiIjKqIjJmIjLu"
    "IjIRIjKZIjJVIjLdIjIzIjK7IjRE7kRt6XXZGQCZXQCZOwCZfwiZCIiZTIiZKoiZboiZGYiZXYCRIncRPva4DIyIzK6IzJ2IzL+"
    "EzIxEzK5EzJ1EzL9MzIzMzK7AyZk7mZ9/"
    "VIFGRBFXTBFGzBFXwhFGIhFXKhFGqhFXphFGZhFXaBwincwvvaKCqyoiq6Yiq24iq+"
    "Eiqxkiq5Uiq10iq9Miqzsiq7QuVUbuV9nRYN2VAN3TAN23AN3wiN2EiN3CiN2miN3hiN2ViN3aBxGrfxPjKIjuyoju6Yju24ju+"
    "ETuykTu6UTu20Tu+"
    "Mzuyszu7QOZ3beR9fxEAO1EAPzMAO3MAPwiAO0iAPyqAO2qAPxmAO1mAPGJzBHbyPUmIiJ2qiJ2ZiJ27iJ2ESJ2mSJ2VSJ23SJ2MyJ2uyJ0zO5E7ex"
    "zqxkAu10AuzsAu38IuwiIu0yIuyqIu26IuxmIu12AsWZ3EX7yOm2MiN2uiN2diN2/hN2MRN2uRN2dRN2/TN2MzN2uwNm7O5m/dxV/"
    "yB+aHug9SHlw8MX6W/Mn41+grwRfcL3ReX79DfiT5zP1u+hb5RPpH/O3DhfTLiIA/qoA/mYA/u4A/hEA/pkA/lUA/t0A/jMA/rsM9f5hzu4X1/"
    "gLjIi7roi7nYi7v4S7jES7rkS7nUS7v0y7jMy7rs+x/mXO7lfT+JeMiHeuiHediHe/hHeMRHeuRHedRHe/"
    "THeMzHeuz3X+k87uO9Hw3ox67udX3ZAAAAAElFTkSuQmCC";

class SaveAsPdfTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        sign_in_as_demo("!!document.querySelector('.sidebar')");
        if (HasFatalFailure()) return;
        // Home is the chat workspace: one unlabelled conversation.
        ASSERT_TRUE(
            s().wait_for("document.querySelector('.chat-workspace [role=tab]')?.textContent === 'New chat'", 20s))
            << body_text();
        screenshot("e2e-chat-workspace.png");
        s().click(s().find_css(".sidebar a[href='/markdown-editor']"));
        ASSERT_TRUE(s().wait_for("!!document.querySelector('.cm-content')", 20s)) << body_text();
    }

    fs::path export_folder() { return window_->root() / "cache/com.ondrel.app/pdf-exports"; }

    void write_note(const std::string& markdown) {
        s().execute(kPasteIntoEditor, Json::array({markdown}));
        ASSERT_TRUE(s().wait_for("document.querySelector('.cm-content').innerText.trim().length > 0", 10s));
    }

    // Presses Save as PDF, answers the save dialog with `output` and waits until the export has ended.
    void save_as(const fs::path& output) {
        auto typed = std::async(std::launch::async, [&] {
            return type_into_window(window_->display_name(), "Save as PDF", output.string(), 30s);
        });
        s().execute(kPressSaveAsPdf);
        ASSERT_TRUE(typed.get()) << "no save dialog appeared";
        ASSERT_TRUE(s().wait_for(kSaveAsPdfIdle, 60s)) << body_text();
    }
};

TEST_F(SaveAsPdfTest, ANoteWithATableAndAnInlineImageBecomesAPdfAndLeavesNoExportFile) {
    write_note(
        "# Engagement summary\n\nClient Meridian Bakery owes the 2025 estimate.\n\n"
        "| Quarter | Amount |\n|---|---|\n| Q1 | 1200 |\n| Q2 | 3400 |\n\n![stamp](" +
        std::string(kGradient) + ")\n");
    ASSERT_TRUE(s().wait_for("document.querySelectorAll('.markdown-preview td').length === 4", 10s)) << body_text();
    EXPECT_EQ(s().execute("return document.querySelector('.markdown-preview img')?.getAttribute('alt');"), "stamp");
    screenshot("e2e-markdown-editor.png");
    // The label follows the note 300 ms after the last change.
    ASSERT_TRUE(s().wait_for("document.querySelector('[role=tab]')?.textContent === 'Engagement summary'", 5s));

    TempDir out;
    const fs::path output = out / "engagement-summary.pdf";
    save_as(output);
    screenshot("e2e-markdown-editor-after-export.png");
    EXPECT_EQ(s().execute("return document.querySelectorAll('.toast-destructive').length;"), 0) << body_text();

    ASSERT_TRUE(fs::exists(output)) << body_text();
    EXPECT_TRUE(read_file(output).starts_with("%PDF-"));
    // A saved document has the user's usual mode, as any program's saved file would, and the save is confirmed.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(output.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
    EXPECT_TRUE(
        s().wait_for("[...document.querySelectorAll('.toast-title')].some((t) => t.textContent === 'PDF saved')", 5s))
        << body_text();
    // The notice lies over no primary button: Save as PDF stays in reach while it shows; nor over the
    // formatting toolbar, the header choice or the pane divider.
    EXPECT_EQ(buttons_under_notices("button.primary"), Json::array());
    EXPECT_EQ(buttons_under_notices(".editor-toolbar button, .save-as-pdf-header, .split-divider"), Json::array());
    screenshot("e2e-markdown-editor-notice.png");
    // The notice says where the file went.
    EXPECT_NE(body_text().find("Saved to " + output.string()), std::string::npos) << body_text();
    screenshot("e2e-save-as-pdf-saved-to.png");
    const std::string text = output_of_command("pdftotext -layout '" + output.string() + "' - 2>/dev/null");
    for (const char* expected :
         {"Prepared By", "Demo Accounting", "Engagement summary", "Meridian Bakery", "Quarter", "Q2", "3400"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " missing from:\n" << text;
    }
    EXPECT_NE(output_of_command("pdfimages -list '" + output.string() + "' 2>/dev/null").find("image"),
              std::string::npos);
    // The export file is gone and no export window is left.
    EXPECT_TRUE(!fs::exists(export_folder()) || fs::is_empty(export_folder()));
    for (const auto& entry : fs::directory_iterator(out.path())) EXPECT_EQ(entry.path(), output);
}

TEST_F(SaveAsPdfTest, HtmlWrittenInTheNoteNeverReachesThePdf) {
    // Without the header, so the PDF holds the note alone.
    s().execute("document.querySelector('.save-as-pdf-header input').click(); return null;");
    write_note(
        "# Letter\n\nDear client,\n\n<script>document.body.innerHTML = 'SCRIPT RAN';</script>\n\n"
        "<p onclick=\"alert(1)\">HANDLER TEXT</p>\n\n<img src=x onerror=\"document.title='EVENT RAN'\">\n\n"
        "[pay now](javascript:alert(1)) and ![remote](https://example.com/logo.png)\n\nKind regards\n");
    ASSERT_TRUE(s().wait_for("document.querySelector('.markdown-preview')?.innerText.includes('Kind regards')", 10s))
        << body_text();
    EXPECT_EQ(s().execute("return document.querySelectorAll('.markdown-preview script, .markdown-preview img, "
                          ".markdown-preview [onclick]').length;"),
              0);
    EXPECT_EQ(s().execute("return document.title.includes('EVENT RAN');"), false);

    TempDir out;
    const fs::path output = out / "letter.pdf";
    save_as(output);
    ASSERT_TRUE(fs::exists(output)) << body_text();
    const std::string text = output_of_command("pdftotext '" + output.string() + "' - 2>/dev/null");
    EXPECT_NE(text.find("Dear client"), std::string::npos) << text;
    EXPECT_NE(text.find("Kind regards"), std::string::npos) << text;
    EXPECT_NE(text.find("pay now"), std::string::npos) << text;
    for (const char* absent : {"SCRIPT RAN", "HANDLER TEXT", "EVENT RAN", "Prepared By", "<script"}) {
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << " in:\n" << text;
    }
    EXPECT_EQ(output_of_command("pdfimages -list '" + output.string() + "' 2>/dev/null").find("image "),
              std::string::npos);
    EXPECT_TRUE(!fs::exists(export_folder()) || fs::is_empty(export_folder()));
}

// A home of its own whose desktop names a documents folder, as the user's folder settings do.
class SaveAsPdfFromDocumentsTest : public SaveAsPdfTest {
protected:
    AppWindowOptions window_options() override {
        fs::create_directories(home_ / "config");
        fs::create_directories(home_ / "Papers");
        write_file(home_ / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
        return {.env = {{"HOME", home_.path().string()}, {"XDG_CONFIG_HOME", (home_ / "config").string()}}};
    }

    TempDir home_;
};

TEST_F(SaveAsPdfFromDocumentsTest, TheSaveDialogStartsInTheDocumentsFolderAndTheSaveIsConfirmed) {
    write_note("# Quarterly estimate\n\nDue on the 15th.\n");
    // Only a name is typed: the file goes wherever the dialog started.
    save_as("quarterly.pdf");
    const fs::path saved = home_ / "Papers" / "quarterly.pdf";
    ASSERT_TRUE(fs::exists(saved)) << "not in the documents folder; the home holds: " << [&] {
        std::string names;
        for (const auto& e : fs::recursive_directory_iterator(home_.path())) names += e.path().string() + "\n";
        return names;
    }();
    EXPECT_TRUE(read_file(saved).starts_with("%PDF-"));
    EXPECT_TRUE(
        s().wait_for("[...document.querySelectorAll('.toast-title')].some((t) => t.textContent === 'PDF saved')", 5s))
        << body_text();
    screenshot("e2e-markdown-pdf-saved-notice.png");
}

}  // namespace
}  // namespace ondrel::testing
