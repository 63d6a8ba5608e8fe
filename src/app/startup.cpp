#include "app/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

#include <unistd.h>

#include <spdlog/spdlog.h>

#include "app/app_context.hpp"
#include "app/bridge.hpp"
#include "app/context_thread.hpp"
#include "app/headless_runner.hpp"
#include "app/setup.hpp"
#include "app/shell_services.hpp"
#include "app/start_background.hpp"
#include "app/start_options.hpp"
#include "app/start_up_log.hpp"
#include "app/theme_setting.hpp"
#include "base/logging.hpp"
#include "base/start_up_timeline.hpp"
#include "commands/app.hpp"
#include "platform/glib/background_main_loop.hpp"
#include "platform/memory/heap_reuse.hpp"
#include "platform/os/end_with_parent.hpp"
#include "platform/os/fatal_record.hpp"
#include "platform/os/fd_output.hpp"
#include "platform/os/folder_lock.hpp"
#include "platform/os/pipe_room.hpp"
#include "platform/shell/gtk/gtk_app.hpp"
#include "platform/shell/gtk/page_painting.hpp"
#include "platform/shell/gtk/single_instance.hpp"
#include "platform/shell/headless/headless_shell.hpp"
#include "services/fs/grant_registry.hpp"
#include "services/pdf_export/output_tokens.hpp"
#include "services/sentry/client.hpp"
#include "services/sentry/pending_crash_reports.hpp"
#include "services/supabase/storage_upload.hpp"
#include "types/file_bank.hpp"

namespace ondrel {

namespace {

void register_shared_state(App& app) {
    app.state().manage(std::make_shared<UploadCancelRegistry>());
    app.state().manage(std::make_shared<FileBankGrantRegistry>());
    app.state().manage(std::make_shared<PdfOutputTokenRegistry>());
    app.state().manage(std::make_shared<StorageUploadLimits>(storage_upload_limits_from_environment()));
}

std::chrono::milliseconds headless_drain() {
    if (const char* v = std::getenv("ONDREL_HEADLESS_DRAIN_MS"); v != nullptr) {
        return std::chrono::milliseconds(std::strtoll(v, nullptr, 10));
    }
    return std::chrono::minutes(15);
}

// Background tasks end with the process: nothing waits for them once the loop has ended.
[[noreturn]] void end_process(int code) {
    spdlog::default_logger()->flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::cout.flush();
    std::_Exit(code);
}

}  // namespace

int run(int argc, char** argv) {
    note_start_up(StartUpMoment::entered);
    // Before anything is set up: help, the version and a mistyped option open no window and write no log.
    const StartRequest request = read_start_options(argc, argv, kAppVersion);
    if (request.action == StartRequest::Action::print_and_exit) {
        std::fputs(request.text.c_str(), request.exit_code == 0 ? stdout : stderr);
        return request.exit_code;
    }
    const StartOptions& options = request.options;
    keep_heap_for_reuse();
    end_with_parent_if_asked();
    // Set in the environment, so before any thread starts.
    const auto painting = options.headless ? gtk::PagePainting::webkit_choice : gtk::choose_page_painting();
    // Before anything is written: a later start of the window program only hands over to the first.
    std::optional<gtk::SingleInstance> instance;
    if (!options.headless) {
        instance.emplace(kAppIdentifier);
        if (instance->role() == gtk::SingleInstance::Role::handed_on) return 0;
    }
    const AppPaths paths = AppPaths::from_environment();
    // Where no session bus decides (the headless runner, a desktop without one), the data folder does: its
    // stores and log take one program's writes.
    const auto folder_lock = lock_data_folder(paths.data_dir);
    if (!folder_lock) {
        std::fprintf(stderr, "%s\n", folder_lock.error().message().c_str());
        return 75;
    }
    init_logging({options.headless, paths.log_dir, nullptr});
    if (painting == gtk::PagePainting::cpu) spdlog::info("no GPU device: pages are painted on the CPU");

    sentry::ClientOptions telemetry;
    telemetry.dsn = sentry::configured_dsn();
    const auto telemetry_guard = sentry::telemetry_init(telemetry);
    // A fatal signal or std::terminate leaves a line in the log and a report for the next start.
    const auto crash_reports = paths.data_dir / "crash-reports";
    install_fatal_signal_record(
        {paths.log_dir / "ondrel.log", crash_reports, telemetry.release, options.headless ? 2 : 1});
    if (const auto client = sentry::current_client()) sentry::send_pending_crash_reports(*client, crash_reports);

    ServiceRegistry services;
    register_shell_services(services, options.automation ? automation_updater_settings : configured_updater_settings);

    std::unique_ptr<FdOutput> headless_out;  // outlives the shell that writes into it
    std::unique_ptr<Shell> shell;
    HeadlessShell* headless = nullptr;
    if (options.headless) {
        widen_pipe(STDOUT_FILENO);
        headless_out = std::make_unique<FdOutput>(STDOUT_FILENO);
        // Events of a busy command leave in batches at most this late (half a frame: a progress bar shows
        // nothing finer), answers at once. Each batch wakes the reader, which on a virtual machine costs as
        // much as a rename.
        auto owned = std::make_unique<HeadlessShell>(headless_out->stream(), std::chrono::milliseconds(8));
        headless = owned.get();
        shell = std::move(owned);
    } else {
        auto created = gtk::create_shell(argc, argv);
        if (!created) {
            std::fprintf(stderr, "error while running application: %s\n", created.error().c_str());
            return 101;
        }
        shell = std::move(*created);
        note_start_up(StartUpMoment::display_open);
    }

    App app(*shell, paths);
    register_shared_state(app);

    auto context = build_context_on_thread(embedded_asset_table());
    if (!context) {
        std::fprintf(stderr, "%s\n", context.error().c_str());
        return 101;
    }
    note_start_up(StartUpMoment::context_built);
    log_start_up(context->config, paths, options.headless);
    const Bridge bridge{app, context->authority, services};

    if (headless != nullptr) {
        BackgroundMainLoop main_loop;
        setup_app(app, context->config);
        end_process(run_headless(bridge, *headless, STDIN_FILENO, headless_drain()));
    }
    set_page_log_target([&app](std::string_view level, std::string_view message) {
        app.emit("log://log", {{"level", level}, {"message", message}});
    });
    context->config.windows.front().background = start_background(app.paths().data_dir);
    // The menu bar is in the page's theme from the first frame.
    app.shell().follow_theme(stored_theme_choice(app.paths().data_dir));
    end_process(gtk::run_event_loop(*shell, context->config, context->assets, bridge, app.paths(),
                                    [&] { setup_app(app, context->config); },
                                    {.automation = options.automation, .instance = instance ? &*instance : nullptr}));
}

}  // namespace ondrel
