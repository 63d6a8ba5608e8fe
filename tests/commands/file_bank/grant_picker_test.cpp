/*
 * Drives the grant_file_bank_paths command through a scripted shell and checks which dialog it
 * asks for and what it answers. Harness::grant sends one request through run_command, and the
 * command's dialog call lands in PickerShell, which stores the request and returns the scripted
 * answer. A test therefore sets the answer before the call and reads the stored requests after it.
 * The grants themselves live in the registry that the Harness puts into the app's state, so they
 * carry over from one call to the next within a test.
 */
#include <gtest/gtest.h>

#include <future>

#include "app/dispatcher.hpp"
#include "services/fs/grant_registry.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

// A shell that records which picker was asked for and answers from a script.
class PickerShell final : public Shell {
public:
    struct Request {
        DialogKind kind;
        DialogOptions options;
    };
    // Grows with each dialog until a test clears it, so a count of one is only meaningful after a
    // clear or in a new harness.
    std::vector<Request> requests;
    // Empty means that the user cancelled, which is also the state of a new shell.
    std::optional<std::vector<std::string>> answer;

    bool is_headless() const override { return true; }

protected:
    void emit_impl(std::string_view, const nlohmann::ordered_json&) override {}
    std::optional<std::vector<std::string>> show_dialog_impl(DialogKind kind, const DialogOptions& options) override {
        requests.push_back({kind, options});
        return answer;
    }
    bool has_window_impl(std::string_view) override { return true; }
    Status create_window_impl(const WindowOptions&) override { return {}; }
    Status close_window_impl(std::string_view) override { return {}; }
    Result<nlohmann::ordered_json> evaluate_in_window_impl(std::string_view, const std::string&,
                                                           std::chrono::milliseconds) override {
        return nlohmann::ordered_json();
    }
    Status print_window_to_pdf_impl(std::string_view, const std::string&, std::chrono::milliseconds) override {
        return {};
    }
    Status set_app_menu_impl(const AppMenu&) override { return {}; }
    void exit_impl(int) override {}
    void restart_impl() override {}
};

struct Harness {
    testing::TempDir dir;
    PickerShell shell;
    // Declared after dir and shell because its initialiser uses both.
    App app{shell, AppPaths{dir / "data", dir / "cache", dir / "logs", dir / "tmp"}};
    Harness() { app.state().manage(std::make_shared<FileBankGrantRegistry>()); }

    CommandAnswer grant(const std::string& kind, const std::vector<std::string>& extensions) {
        Json args = {{"request", {{"conversationId", "c"}, {"selectionKind", kind}, {"extensions", extensions}}}};
        std::promise<CommandAnswer> promise;
        // The callback holds a reference to the local promise, so this function must not return
        // before the answer arrives; the blocking get() below sees to that.
        run_command(app, *find_command("grant_file_bank_paths"),
                    CommandCall{"grant_file_bank_paths", args.dump(), "main",
                                [&](CommandAnswer a) { promise.set_value(std::move(a)); }});
        return promise.get_future().get();
    }
};

TEST(GrantPicker, OnlyTheExactWordFolderOpensTheFolderPicker) {
    Harness h;
    // Case, a plural and the empty string all count as a different word, and each of them falls
    // through to the file picker instead of an error.
    for (const std::string kind : {"folder", "Folder", "folders", "files", "file", ""}) {
        h.shell.requests.clear();
        // No answer is scripted here, so each dialog is cancelled, and a cancelled dialog still
        // gives an ok answer.
        const auto a = h.grant(kind, {"pdf", "docx"});
        ASSERT_TRUE(a.ok) << a.value.dump();
        ASSERT_EQ(h.shell.requests.size(), 1u);
        const auto& r = h.shell.requests[0];
        if (kind == "folder") {
            EXPECT_EQ(r.kind, DialogKind::PickFolder);
            EXPECT_TRUE(r.options.filters.empty());
        } else {
            EXPECT_EQ(r.kind, DialogKind::PickFiles) << kind;
            ASSERT_EQ(r.options.filters.size(), 1u);
            EXPECT_EQ(r.options.filters[0].name, "Documents");
            EXPECT_EQ(r.options.filters[0].extensions, (std::vector<std::string>{"pdf", "docx"}));
        }
        EXPECT_TRUE(r.options.title.empty());
    }
    h.shell.requests.clear();
    // Without extensions there is no filter at all, rather than a "Documents" filter with an empty
    // list.
    h.grant("files", {});
    ASSERT_EQ(h.shell.requests.size(), 1u);
    EXPECT_TRUE(h.shell.requests[0].options.filters.empty());
}

TEST(GrantPicker, CancelLeavesAnEarlierGrantAlone) {
    Harness h;
    std::filesystem::create_directories(h.dir / "Docs");
    h.shell.answer = std::vector<std::string>{(h.dir / "Docs").string()};
    const auto first = h.grant("folder", {});
    const std::string token = first.value["grantToken"];
    h.shell.answer = std::nullopt;
    const auto cancelled = h.grant("folder", {});
    EXPECT_EQ(cancelled.value.dump(), R"({"paths":[],"grantToken":""})");
    // The token of the first grant still resolves to its one root after the cancelled call.
    EXPECT_EQ(h.app.get<FileBankGrantRegistry>().roots_for_token(token)->size(), 1u);
    // A pick that is a file URL instead of a plain path yields no path and no token, the same
    // answer as a cancel.
    h.shell.answer = std::vector<std::string>{"file:///remote/x.pdf"};
    EXPECT_EQ(h.grant("files", {}).value.dump(), R"({"paths":[],"grantToken":""})");
}

}  // namespace
}  // namespace ondrel
