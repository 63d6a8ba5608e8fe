#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "commands/pdf_export/export_ready_probe.hpp"
#include "commands/pdf_export/output_path_check.hpp"
#include "commands/pdf_export/pdf_export_commands.hpp"
#include "platform/fs/unique_fd.hpp"
#include "platform/random/uuid.hpp"
#include "services/pdf_export/output_tokens.hpp"

namespace ondrel {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr milliseconds kWindowPoll{50};
constexpr seconds kWindowLimit{15};
constexpr milliseconds kProbePoll{100};
constexpr seconds kReadyLimit{30};
constexpr seconds kProbeWait{5};
constexpr seconds kPrintWait{300};

Status wait_for_export_window(App& app, const std::string& label) {
    const auto deadline = app.clock().now() + kWindowLimit;
    for (;;) {
        if (app.shell().has_window(label)) return {};
        if (app.clock().now() >= deadline) return fail(AppError::path_validation("Export window is unavailable."));
        app.clock().sleep_for(kWindowPoll);
    }
}

Status wait_for_export_ready(App& app, const std::string& label) {
    const auto deadline = app.clock().now() + kReadyLimit;
    for (;;) {
        if (app.clock().now() >= deadline) return fail(AppError::file_system("Timed out loading export content."));
        // A failed probe only delays readiness.
        if (auto value = app.shell().evaluate_in_window(label, kExportReadyProbeScript, kProbeWait)) {
            if (auto ready = parse_export_ready_probe(*value); ready && *ready) return {};
        }
        app.clock().sleep_for(kProbePoll);
    }
}

// A new empty file ".tmp-<uuid>" beside the output; the caller owns it. It is created with 0666 so that
// the umask gives it the mode of any document the user saves (a temporary name from mkstemp would keep
// its 0600 through the rename and leave the saved PDF unreadable to the user's group).
Result<std::filesystem::path> create_temp_beside(const std::filesystem::path& output) {
    const std::filesystem::path temp = output.parent_path() / (".tmp-" + new_uuid_v4());
    const UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) return fail(AppError::from_errno(errno));
    return temp;
}

bool starts_with_pdf_magic(const std::filesystem::path& p) {
    const UniqueFd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return false;
    char head[5] = {};
    const ssize_t n = ::read(fd.get(), head, sizeof head);
    return n == 5 && std::string_view(head, 5) == "%PDF-";
}

Status print_export_window(App& app, const std::string& label, const std::filesystem::path& output) {
    if (!output.has_parent_path() || output.parent_path().empty()) {
        return fail(AppError::path_validation("PDF output path is invalid."));
    }
    auto temp = create_temp_beside(output);
    if (!temp) return fail(temp.error());
    auto discard = [&](AppError e) {
        ::unlink(temp->c_str());
        return fail(std::move(e));
    };
    auto printed =
        app.blocking().submit([&] { return app.shell().print_window_to_pdf(label, temp->native(), kPrintWait); }).get();
    if (!printed) {
        if (printed.error().message() == kPrintTimedOut) return discard(AppError::file_system("PDF export timed out."));
        return discard(AppError::file_system("PDF export failed: " + printed.error().message()));
    }
    // Only a real PDF may take the place of the user's file.
    if (!starts_with_pdf_magic(*temp)) {
        return discard(AppError::file_system("PDF export failed: the printed file is not a PDF"));
    }
    if (::rename(temp->c_str(), output.c_str()) != 0) return discard(AppError::from_errno(errno));
    return {};
}

}  // namespace

Result<Json> save_webview_window_as_pdf(CommandInvocation& call) {
    const auto label = call.arg<std::string>("label");
    const auto token = call.arg<std::string>("outputToken");
    if (!is_export_window_label(label)) return fail(AppError::path_validation("Export window is unavailable."));
    App& app = call.app();
    auto output = app.get<PdfOutputTokenRegistry>().take(token, label, app.clock().now());
    if (!output) return fail(output.error());
    if (auto ok = wait_for_export_window(app, label); !ok) return fail(ok.error());
    if (auto ok = wait_for_export_ready(app, label); !ok) return fail(ok.error());
    if (auto ok = print_export_window(app, label, *output); !ok) return fail(ok.error());
    // The user chose this path in the save dialog; the page tells them where the file went.
    return Json{{"path", output->string()}};
}

}  // namespace ondrel
