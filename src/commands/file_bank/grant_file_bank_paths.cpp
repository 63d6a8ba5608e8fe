/*
 * Asks the user for a folder or files and turns the picks into a grant for the conversation. The
 * dialog runs as a blocking job that the command waits for. Its answer is cut to one folder where
 * needed, stripped of URLs and handed to the grant registry, and the page gets the accepted paths
 * with their token.
 */
#include "commands/file_bank/grant_file_bank_paths.hpp"

#include <exception>

#include "base/text/lossy_path.hpp"
#include "commands/file_bank/file_bank_commands.hpp"
#include "commands/file_bank/grant_file_bank_paths_request.hpp"
#include "services/fs/grant_registry.hpp"

namespace ondrel {

namespace {

// "scheme:" in front: a pick the desktop gave as a URL, not as a file of this machine.
bool is_url(const std::string& pick) {
    // A leading slash settles an absolute path at once, so `/a:b` stays a file. Otherwise a
    // letter, then letters, digits, `+`, `-` or `.` must run up to the first colon: `smb:share` is
    // a URL, `my file:1` is not, because of the space.
    if (pick.empty() || pick.front() == '/') return false;
    const auto colon = pick.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(pick[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = pick[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

std::vector<std::filesystem::path> collect_picked_paths(const std::optional<std::vector<std::string>>& answer) {
    std::vector<std::filesystem::path> out;
    if (!answer) return out;
    for (const auto& pick : *answer) {
        if (!is_url(pick)) out.emplace_back(pick);
    }
    return out;
}

Result<Json> grant_file_bank_paths(CommandInvocation& call) {
    const auto request = call.arg<GrantFileBankPathsRequest>("request");
    const bool folder = request.selection_kind == "folder";
    DialogOptions options;
    options.title.clear();
    if (!folder && !request.extensions.empty()) options.filters.push_back({"Documents", request.extensions});

    Shell& shell = call.app().shell();
    auto job = call.app().blocking().submit([&shell, folder, options] {
        return shell.show_dialog(folder ? DialogKind::PickFolder : DialogKind::PickFiles, options);
    });
    std::optional<std::vector<std::string>> answer;
    try {
        answer = job.get();
    } catch (const std::exception& e) {
        return fail(AppError::file_system(std::string("picker task failed: ") + e.what()));
    }
    // This cut comes before URLs are dropped, so a URL in first place leaves no folder at all.
    if (folder && answer && answer->size() > 1) answer->resize(1);

    const auto picks = collect_picked_paths(answer);
    // A cancelled dialog and an answer made up of URLs end alike: a success without paths, and the
    // registry is not touched.
    if (picks.empty()) {
        Json out;
        out["paths"] = Json::array();
        out["grantToken"] = "";
        return out;
    }
    auto granted = call.app().get<FileBankGrantRegistry>().grant_paths(request.conversation_id, picks);
    if (!granted) return fail(granted.error());
    Json out;
    out["paths"] = Json::array();
    for (const auto& p : granted->accepted) out["paths"].push_back(text::path_to_string_lossy(p));
    out["grantToken"] = granted->token;
    return out;
}

}  // namespace ondrel
