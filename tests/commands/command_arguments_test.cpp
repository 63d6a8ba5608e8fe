// Every served command refuses a missing or mistyped first argument with the bridge's texts, before
// its body runs.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <sstream>

#include "app/dispatcher.hpp"
#include "platform/shell/headless/headless_shell.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

// The JSON keys of every command, in the order they are taken.
const std::map<std::string, std::vector<std::string>> kCommandKeys = {
    {"grant_file_bank_paths", {"request"}},
    {"revoke_file_bank_grants", {"conversationId"}},
    {"revoke_orphaned_file_bank_grants", {"knownConversationIds"}},
    {"open_granted_path", {"path", "grantToken"}},
    {"reveal_granted_path", {"path", "grantToken"}},
    {"generate_fs_plan", {"request", "grantToken"}},
    {"execute_fs_plan", {"plan", "grantToken"}},
    {"start_organize_execution", {"request", "grantToken"}},
    {"scan_directory_for_file_bank", {"request"}},
    {"find_existing_files_by_content", {"request"}},
    {"upload_files_to_storage", {"request"}},
    {"cancel_file_bank_upload", {"cancelKey"}},
    {"invoke_orchestrator", {"publishableKey", "authToken"}},
    {"fetch_and_write_sidecars", {"request"}},
    {"apply_sidecar_cache_retention", {}},
    {"rehydrate_file_from_sidecar", {"request"}},
    {"ingest_simple_text_file", {"request"}},
    {"validate_pdf_edits", {"request", "grantToken"}},
    {"start_pdf_edit_execution", {"request", "grantToken"}},
    {"prepare_pdf_output_path", {"label", "suggestedFilename"}},
    {"save_webview_window_as_pdf", {"label", "outputToken"}},
    {"invalidate_pdf_output_token", {"outputToken"}},
    {"revoke_pdf_output_token", {"outputToken"}},
    {"write_pdf_export_temp_file", {"htmlContent"}},
    {"cleanup_pdf_export_temp_file", {"htmlPath"}},
    {"write_calendar_event_temp_file", {"icsContent"}},
    {"save_calendar_event_file", {"icsContent"}},
};

// Runs one command at a time on an App built in the test's own process. The order of the members
// matters: shell refers to out, and app is built from shell and the paths under dir, so each must
// be declared after what it uses. Destruction then runs the other way round, with app first.
struct Harness {
    testing::TempDir dir;
    std::ostringstream out;
    HeadlessShell shell{out};
    App app{shell, AppPaths{dir / "data", dir / "cache", dir / "logs", dir / "tmp"}};

    Json run(const CommandSpec& spec, const Json& args) {
        // The answer comes through a callback, and the promise turns that into a plain return
        // value. get() blocks until the callback has run, which also keeps the captured promise
        // alive long enough; a command that never answers would hang the test here, and a second
        // answer would make set_value throw.
        std::promise<CommandAnswer> answer;
        run_command(app, spec, CommandCall{std::string(spec.name), args.dump(), "main", [&](CommandAnswer a) {
                                               answer.set_value(std::move(a));
                                           }});
        auto a = answer.get_future().get();
        EXPECT_FALSE(a.ok) << spec.name;
        return a.value;
    }
};

TEST(CommandArguments, EveryServedCommandIsKnown) {
    // Looks in one direction only: a served command without an entry fails, while a spare entry in
    // kCommandKeys goes unnoticed. A new command needs its keys added there, or at() in the next
    // test throws.
    for (const auto& spec : command_table()) EXPECT_TRUE(kCommandKeys.contains(std::string(spec.name))) << spec.name;
}

TEST(CommandArguments, MissingAndMistypedArgumentsAreRefusedInOrder) {
    Harness h;
    for (const auto& spec : command_table()) {
        const std::string name(spec.name);
        const auto& keys = kCommandKeys.at(name);
        // A command without keys, such as apply_sidecar_cache_retention, has no argument to
        // refuse.
        if (keys.empty()) continue;
        const std::string prefix = "invalid args `" + keys[0] + "` for command `" + name + "`: ";
        EXPECT_EQ(h.run(spec, Json::object()), Json(prefix + "command " + name + " missing required key " + keys[0]));
        // No command takes a bare integer as its first argument, so 12345 is mistyped for all of
        // them. What follows "expected " differs with the type, so only the text up to there is
        // compared.
        const Json mistyped = h.run(spec, {{keys[0], 12345}});
        ASSERT_TRUE(mistyped.is_string()) << name;
        EXPECT_TRUE(mistyped.get<std::string>().starts_with(prefix + "invalid type: integer `12345`, expected "))
            << mistyped;
        if (keys.size() > 1) {
            // The first key is fine as a text here only when its type is text; the second is then reported.
            Json args{{keys[0], "x"}};
            const Json second = h.run(spec, args);
            // An answer that is not a string becomes an empty text, which fits neither form below
            // and so fails with the answer printed.
            const std::string text = second.is_string() ? second.get<std::string>() : "";
            // A text first key passes and the second is reported missing; a record first key is mistyped.
            EXPECT_TRUE(text.starts_with(prefix + "invalid type: string \"x\", expected ") ||
                        text == "invalid args `" + keys[1] + "` for command `" + name + "`: command " + name +
                                    " missing required key " + keys[1])
                << name << ": " << second;
        }
    }
}

}  // namespace
}  // namespace ondrel
