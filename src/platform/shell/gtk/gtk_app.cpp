#include "platform/shell/gtk/gtk_app.hpp"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>

#include <spdlog/spdlog.h>

#include "base/start_up_timeline.hpp"
#include "platform/os/own_environment.hpp"
#include "platform/shell/gtk/app_icon.hpp"
#include "platform/shell/gtk/gtk_shell.hpp"
#include "platform/shell/gtk/main_thread.hpp"
#include "platform/shell/gtk/single_instance.hpp"

namespace ondrel::gtk {

std::expected<std::unique_ptr<Shell>, std::string> create_shell(int& argc, char**& argv) {
    if (!gtk_init_check(&argc, &argv)) {
        return std::unexpected("cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)");
    }
    mark_main_thread();
    return std::make_unique<GtkShell>(argc, argv);
}

int run_event_loop(Shell& base, const AppConfig& config, const EmbeddedAssetTable& assets, const PageCalls& calls,
                   const AppPaths& paths, const std::function<void()>& setup, const WindowedOptions& options) {
    auto& shell = static_cast<GtkShell&>(base);
    // Where this program was started from, taken before an update can replace the file: a restart
    // runs what is there then. "/proc/self/exe" would run the replaced program again.
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe", ec);
    shell.start(config, assets, calls, paths, options.automation);

    const WindowConfig& wc = config.windows.front();
    const WindowOptions main_window{wc.label, wc.url, wc.title, wc.width, wc.height, true, wc.background};
    if (auto opened = shell.open_window(main_window, wc.min_width, wc.min_height); !opened) {
        std::fprintf(stderr, "error while setting up application: %s\n", opened.error().message().c_str());
        return 101;
    }
    if (options.instance != nullptr) {
        options.instance->on_raise([&shell, label = wc.label] {
            if (ShellWindow* w = shell.find_window(label); w != nullptr) {
                gtk_window_present_with_time(GTK_WINDOW(w->window), GDK_CURRENT_TIME);
            }
        });
    }
    // Every later window gets the icon too; decoded after the main page's load has begun.
    gtk_window_set_default_icon_list(app_icon_list());
    // Before the loop runs, so no command is dispatched ahead of it.
    try {
        setup();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error while setting up application: %s\n", e.what());
        return 101;
    }
    note_start_up(StartUpMoment::loop_running);
    if (!shell.quitting()) gtk_main();

    if (shell.restarting()) {
        std::vector<char*> args;
        for (const auto& a : shell.arguments()) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // The program's own variables are chosen again by the new start, not taken as the user's.
        std::vector<std::string> environment = environment_without_own_variables();
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        spdlog::default_logger()->flush();
        // The new start must find the name free, or it would hand over to this ending process.
        if (options.instance != nullptr) options.instance->release();
        ::execve(program.empty() ? "/proc/self/exe" : program.c_str(), args.data(), envp.data());
        std::fprintf(stderr, "restart failed\n");
        return 1;
    }
    return shell.exit_code();
}

}  // namespace ondrel::gtk
