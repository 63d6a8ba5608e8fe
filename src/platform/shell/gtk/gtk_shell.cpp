/*
 * Keeps the windows by label and carries the shell's calls to them on the main thread. start()
 * prepares the web context and schemes that later views use, so it comes before open_window(),
 * which builds a view and its window and then files the record. Destroying the window leads
 * through its destroy signal to window_destroyed(), which erases the record and, for "main",
 * quits. Events are written as JSON on the calling thread, then go to the outbox for all windows
 * or straight to one.
 */
#include "platform/shell/gtk/gtk_shell.hpp"

#include <spdlog/spdlog.h>

#include <glib-unix.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/json/append_dump.hpp"
#include "base/start_up_timeline.hpp"
#include "platform/shell/gtk/app_icon.hpp"
#include "platform/shell/gtk/context_menu.hpp"
#include "platform/shell/gtk/main_thread.hpp"
#include "platform/shell/gtk/page_memory.hpp"
#include "platform/shell/gtk/script_engine_signal.hpp"

namespace ondrel::gtk {

namespace {

// App-relative addresses ("index.html#/x") live on the app origin; absolute ones must be ours.
Result<std::string> window_address(const std::string& url) {
    for (const char* origin : {kAppOrigin, kAssetOrigin}) {
        // The slash belongs to the prefix: without it a longer host name that merely begins with
        // "localhost" would match too.
        const std::string prefix = std::string(origin) + "/";
        if (url.starts_with(prefix)) return url;
    }
    // The whole string is searched, so a relative address with "://" in its query is refused as
    // well.
    if (url.find("://") != std::string::npos || url.starts_with("//")) {
        return fail(AppError::path_validation("window address must be within the app: " + url));
    }
    // "/index.html#/x" and "index.html#/x" give the same address, and an empty one gives the
    // origin's root.
    std::string_view rest = url;
    while (rest.starts_with("/")) rest.remove_prefix(1);
    return std::string(kAppOrigin) + "/" + std::string(rest);
}

std::string css_colour(const GdkRGBA& colour) {
    // Built from the parsed colour, not from the configured text: "#1e1e1e" comes out as
    // "rgb(30,30,30)", which both style sheets below accept.
    std::unique_ptr<gchar, decltype(&g_free)> text(gdk_rgba_to_string(&colour), &g_free);
    return text.get();
}

// Until the web view has painted, the window's own background shows: it takes the page's colour too.
void give_window_background(ShellWindow& record, const GdkRGBA& colour) {
    std::unique_ptr<GtkCssProvider, decltype(&g_object_unref)> provider(gtk_css_provider_new(), &g_object_unref);
    const std::string css = "window { background-color: " + css_colour(colour) + "; }";
    if (gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr) == FALSE) return;
    gtk_style_context_add_provider(gtk_widget_get_style_context(record.window), GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context holds its own reference; this one is kept so the provider can still be
    // named when it has to be taken off.
    record.start_background = std::move(provider);
}

// The entry page paints its light default until its script has applied the stored theme (a class on its
// root): until then its root and body take the start colour instead.
void give_page_start_background(WebKitUserContentManager* manager, const GdkRGBA& colour) {
    // Nothing has to remove this sheet: its selectors stop matching once the root has the class
    // "light" or "dark". Until then a user-level !important rule wins over the page's own.
    const std::string css =
        "html:not(.light):not(.dark), html:not(.light):not(.dark) body { background: " + css_colour(colour) +
        " !important; }";
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(manager, sheet);
    webkit_user_style_sheet_unref(sheet);
}

// The record is freed by the time window_destroyed() returns, so nothing may use it after that
// call. The shell is read from the window first, because the call also clears that pointer.
void on_window_destroy(GtkWidget*, gpointer data) {
    auto* record = static_cast<ShellWindow*>(data);
    auto* shell = static_cast<GtkShell*>(g_object_get_data(G_OBJECT(record->window), "ondrel-shell"));
    shell->window_destroyed(record);
}

void on_view_close(WebKitWebView*, gpointer data) {
    auto* record = static_cast<ShellWindow*>(data);
    // Only the widget is destroyed here; its destroy signal does the rest, as for a window closed
    // in any other way.
    if (record->window != nullptr) gtk_widget_destroy(record->window);
}

gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* record = static_cast<ShellWindow*>(data);
    spdlog::warn("the page of window {} ended unexpectedly (reason {}); reloading", record->label,
                 static_cast<int>(reason));
    // The view, window and record stay; the page starts afresh, without its earlier script state.
    webkit_web_view_reload(view);
    return FALSE;
}

// The first load of the main view ends the start: its moments go to the log once.
void on_main_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED || !note_start_up(StartUpMoment::page_loaded)) return;
    spdlog::info("start-up: {}", start_up_timeline_text());
}

// Ctrl+C in a terminal or a stop request ends the program as its Quit item does.
gboolean on_quit_signal(gpointer data) {
    // GLib calls this from the main loop and not inside the signal handler, so quit() may destroy
    // widgets. The source stays installed; a second signal during the end is caught and quit()
    // ignores it.
    static_cast<GtkShell*>(data)->quit(0);
    return G_SOURCE_CONTINUE;
}

}  // namespace

// Copied as strings because a restart passes them on after the loop has ended.
GtkShell::GtkShell(int argc, char** argv) : argv_(argv, argv + argc) {}

GtkShell::~GtkShell() = default;

void GtkShell::start(const AppConfig& config, const EmbeddedAssetTable& assets, const PageCalls& calls,
                     const AppPaths& paths, bool automation) {
    // Only the addresses are kept, so the caller's objects must live as long as the shell uses
    // them.
    config_ = &config;
    assets_ = &assets;
    calls_ = &calls;
    paths_ = &paths;
    automation_ = automation;
    // The desktop entry and the window manager know the app by its identifier.
    g_set_prgname(kAppIdentifier);
    gdk_set_program_class(kAppIdentifier);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) g_unix_signal_add(signal, on_quit_signal, this);
    const std::string data_dir = (paths.data_dir / "webview").string();
    const std::string cache_dir = (paths.cache_dir / "webview").string();
    // Both folders can only be given at construction, and the context is made on this manager, so
    // this order is fixed.
    data_manager_ = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                                    cache_dir.c_str(), nullptr);
    web_context_ = new_app_web_context(data_manager_);
    // Before the first window, so no page value lives in the engine while its handler is unguarded.
    keep_errno_across_script_engine_suspension();
    // The handlers must be in place before open_window() loads its first address on these schemes.
    register_app_scheme(*this);
    register_asset_scheme(*this);
    if (automation) enable_automation(*this);
}

// The pointer holds until that window is destroyed; opening others does not move the record. Look
// it up again after anything that may have run the loop.
ShellWindow* GtkShell::find_window(std::string_view label) {
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

ShellWindow* GtkShell::find_window_of(WebKitWebView* view) {
    for (auto& [label, record] : windows_) {
        if (record->view == view) return record.get();
    }
    return nullptr;
}

Status GtkShell::open_window(const WindowOptions& options, int min_width, int min_height) {
    if (quitting_) return fail(AppError::file_system("the application is closing"));
    // Refused before anything is built: emplace() below would drop a second record of the same
    // label while its signals still pointed at it.
    if (find_window(options.label) != nullptr) {
        return fail(AppError::path_validation("a window with the label `" + options.label + "` already exists"));
    }
    auto address = window_address(options.url);
    if (!address) return fail(address.error());

    auto record = std::make_unique<ShellWindow>();
    record->label = options.label;
    record->visible = options.visible;

    // The view takes its own reference to the manager; ours is released once the script bridge is
    // connected.
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    const bool automated = automation_ && options.label == "main";
    record->view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", manager,
                                     "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
    GdkRGBA background;
    // A colour that does not parse is treated as none given, and the window still opens.
    // `background` has a value only when this is true.
    const bool own_background =
        !options.background.empty() && gdk_rgba_parse(&background, options.background.c_str()) != FALSE;
    if (own_background) {
        webkit_web_view_set_background_color(record->view, &background);
        give_page_start_background(manager, background);
    }
    WebKitSettings* settings = webkit_web_view_get_settings(record->view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The variable only has to exist; even an empty value turns the console output on.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings,
                                                                std::getenv("ONDREL_PAGE_CONSOLE") != nullptr);
    // The bridge, the policy and the signals are connected before the load, so the page's first
    // call or navigation finds them.
    connect_script_bridge(*this, *record, manager);
    g_object_unref(manager);
    connect_navigation_policy(*this, *record);
    connect_context_menu_filter(record->view);
    g_signal_connect(record->view, "close", G_CALLBACK(on_view_close), record.get());
    g_signal_connect(record->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), record.get());
    if (options.label == "main") {
        g_signal_connect(record->view, "load-changed", G_CALLBACK(on_main_load_changed), nullptr);
        note_start_up(StartUpMoment::page_requested);
    }
    // The page's process starts with the load; the window is built while it does.
    webkit_web_view_load_uri(record->view, address->c_str());

    if (options.visible) {
        record->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(record->window), options.title.c_str());
        gtk_window_set_icon_list(GTK_WINDOW(record->window), app_icon_list());
        gtk_window_set_default_size(GTK_WINDOW(record->window), options.width, options.height);
        if (own_background) give_window_background(*record, background);
        // Both limits must be positive: 800 by 0 sets none. Windows made through
        // create_window_impl() pass 0 and 0.
        if (min_width > 0 && min_height > 0) {
            GdkGeometry geometry{};
            geometry.min_width = min_width;
            geometry.min_height = min_height;
            gtk_window_set_geometry_hints(GTK_WINDOW(record->window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
        }
    } else {
        // Never on screen, but laid out and painted, so it loads, scripts run and it prints.
        record->window = gtk_offscreen_window_new();
        // An offscreen window takes its size from its child, so the view's request decides the
        // width the page is laid out in.
        gtk_widget_set_size_request(GTK_WIDGET(record->view), options.width, options.height);
    }
    record->layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(record->window), record->layout);
    // Packed from the end, which leaves the top of the box for a menu bar that may come later.
    gtk_box_pack_end(GTK_BOX(record->layout), GTK_WIDGET(record->view), TRUE, TRUE, 0);
    // on_window_destroy() reads this, so it is set before that signal is connected.
    g_object_set_data(G_OBJECT(record->window), "ondrel-shell", this);
    g_signal_connect(record->window, "destroy", G_CALLBACK(on_window_destroy), record.get());
    if (options.visible && options.label == "main") connect_close_request(*record);
    // Needs the window and the layout box, both ready by now. A menu set before this window
    // existed reaches it here.
    if (options.visible && (menu_ || page_menu_)) attach_menu(*record);
    gtk_widget_show_all(record->window);
    // The signals hold the record's address; moving the unique_ptr into the map does not change
    // it.
    windows_.emplace(options.label, std::move(record));
    return {};
}

void GtkShell::window_destroyed(ShellWindow* record) {
    // A copy, because erasing the record frees its label, which is still compared below.
    const std::string label = record->label;
    record->window = nullptr;
    record->view = nullptr;
    if (const auto it = windows_.find(label); it != windows_.end()) windows_.erase(it);
    // Closing the main window ends the application.
    if (label == "main" && !quitting_) quit(exit_code_);
}

void GtkShell::quit(int code) {
    // Destroying the main window below comes back through window_destroyed(); this flag keeps that
    // from starting a second quit or changing the exit code.
    if (quitting_) return;
    quitting_ = true;
    exit_code_ = code;
    // Hidden windows first, so nothing outlives the main window.
    std::vector<GtkWidget*> others;
    GtkWidget* main_window = nullptr;
    // Collected first, destroyed afterwards: each destroy erases its record from `windows_`, which
    // would break this loop.
    for (auto& [label, record] : windows_) {
        if (label == "main") {
            main_window = record->window;
        } else if (record->window != nullptr) {
            others.push_back(record->window);
        }
    }
    for (GtkWidget* w : others) gtk_widget_destroy(w);
    if (main_window != nullptr) gtk_widget_destroy(main_window);
    // Before the loop has started there is nothing to stop; run_event_loop() then sees quitting()
    // and does not enter it.
    if (gtk_main_level() > 0) gtk_main_quit();
}

bool GtkShell::quitting() const { return quitting_; }

template <class WritePayload>
void GtkShell::emit_record(std::string_view event, WritePayload&& payload_into, std::optional<std::string> only) {
    // No logging here: log records themselves travel as events.
    // Written in place: the record's text is built in one string, the values in ASCII.
    std::string record = "[";
    // The name is written as a JSON string, so quotes in it are escaped. Event "saved" with
    // payload 1 gives ["saved",1].
    json::append_dump(record, nlohmann::ordered_json(std::string(event)), true);
    record += ',';
    // Must append exactly one JSON value, or the record and the batch around it no longer parse.
    payload_into(record);
    record += ']';
    if (!only) {
        events_.post(std::move(record));
        return;
    }
    // An event for one window goes to it alone, outside the batches every page shares.
    post_to_main([this, batch = "[" + record + "]", label = std::move(*only)] {
        // Looked up when the task runs, since the window may have closed meanwhile; the event is
        // then dropped. The added brackets make a batch of one: [["saved",1]].
        if (ShellWindow* window = find_window(label); window != nullptr && window->view != nullptr) {
            deliver_events(window->view, batch, [] {});
        }
    });
}

void GtkShell::deliver_to_windows(const std::string& batch, std::function<void()> taken) {
    // The count is complete before the first batch goes out, so an early answer cannot bring it to
    // zero too soon. It is shared because the answers arrive after this function has returned.
    auto left = std::make_shared<std::size_t>(0);
    for (auto& [label, record] : windows_) {
        if (record->view != nullptr) ++*left;
    }
    // With no page to answer, the batch is reported as taken at once; otherwise the outbox would
    // never hear back.
    if (*left == 0) {
        taken();
        return;
    }
    auto all_taken = std::make_shared<std::function<void()>>(std::move(taken));
    for (auto& [label, record] : windows_) {
        if (record->view == nullptr) continue;
        deliver_events(record->view, batch, [left, all_taken] {
            // With two windows the count goes 2, 1, 0, and only the last answer reports the batch.
            if (--*left == 0) (*all_taken)();
        });
    }
}

void GtkShell::emit_impl(std::string_view event, const nlohmann::ordered_json& payload) {
    // The payload is written out before emit_record() returns, so a reference is enough here.
    emit_record(event, [&](std::string& out) { json::append_dump(out, payload, true); });
}

void GtkShell::emit_to_impl(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) {
    emit_record(
        event, [&](std::string& out) { json::append_dump(out, payload, true); }, std::string(label));
}

void GtkShell::emit_written_impl(std::string_view event, const json::SelfWritten& payload) {
    emit_record(event, [&](std::string& out) { payload.append_json(out, true); });
}

std::optional<std::vector<std::string>> GtkShell::show_dialog_impl(DialogKind kind, const DialogOptions& options) {
    if (automation_ && kind != DialogKind::Save) {
        // The outer optional says whether an answer was queued, the inner one is the answer: a
        // queued empty one acts as a cancelled picker, while none queued opens the real dialog.
        if (auto scripted = take_scripted_dialog_answer()) return *scripted;
    }
    std::optional<std::vector<std::string>> answer;
    run_on_main([&] { answer = run_file_dialog(*this, kind, options); });
    return answer;
}

bool GtkShell::has_window_impl(std::string_view label) {
    bool found = false;
    // The window table has no lock, so even a lookup goes to the main thread.
    run_on_main([&] { found = find_window(label) != nullptr; });
    return found;
}

Status GtkShell::create_window_impl(const WindowOptions& options) {
    Status status;
    run_on_main([&] { status = open_window(options, 0, 0); });
    return status;
}

Status GtkShell::close_window_impl(std::string_view label) {
    run_on_main([&] {
        // An unknown label still counts as success. Destroying the widget emits no delete-event,
        // and closing "main" this way ends the application.
        if (ShellWindow* record = find_window(label); record != nullptr && record->window != nullptr) {
            gtk_widget_destroy(record->window);
        }
    });
    return {};
}

Result<nlohmann::ordered_json> GtkShell::evaluate_in_window_impl(std::string_view label, const std::string& script,
                                                                 std::chrono::milliseconds timeout) {
    return evaluate_script(*this, label, script, timeout);
}

Status GtkShell::print_window_to_pdf_impl(std::string_view label, const std::string& output_path,
                                          std::chrono::milliseconds timeout) {
    return print_to_pdf(*this, label, output_path, timeout);
}

Status GtkShell::set_app_menu_impl(const AppMenu& menu) {
    run_on_main([&] {
        // Stored as well as applied, so windows opened later get it. A window with a page menu
        // keeps showing that one.
        menu_ = menu;
        for (auto& [label, record] : windows_) {
            if (record->visible) attach_menu(*record);
        }
    });
    return {};
}

Status GtkShell::set_page_menu_impl(const std::optional<std::string>& window, const std::vector<PageMenuItem>& items) {
    // Starts as the failure and is cleared only at the end of the work below; a missing or hidden
    // window returns early and leaves it.
    Status out = fail(AppError::io("No window labelled " + window.value_or("")));
    run_on_main([&] {
        if (window) {
            ShellWindow* record = find_window(*window);
            if (record == nullptr || !record->visible) return;
            record->page_menu = items;
            attach_menu(*record);
        } else {
            page_menu_ = items;
            for (auto& [label, record] : windows_) {
                if (record->visible) attach_menu(*record);
            }
        }
        out = {};
    });
    return out;
}

void GtkShell::attach_menu(ShellWindow& record) {
    if (record.menu_bar != nullptr) gtk_widget_destroy(record.menu_bar);
    // Cleared before the early return below, so the record never points at the destroyed bar.
    record.menu_bar = nullptr;
    // The window's own page menu comes first, then the one for all windows, then the app menu. A
    // list that is set but empty still counts as set.
    const auto* page = record.page_menu ? &*record.page_menu : page_menu_ ? &*page_menu_ : nullptr;
    if (page == nullptr && !menu_) return;
    if (page != nullptr) {
        GtkAccelGroup* accels = gtk_accel_group_new();
        gtk_window_add_accel_group(GTK_WINDOW(record.window), accels);
        record.menu_bar = build_page_menu(*this, record, *page, true, accels);
        // The window keeps its own reference to the group.
        g_object_unref(accels);
    } else {
        record.menu_bar = build_menu_bar(*this, record, *menu_);
    }
    gtk_box_pack_start(GTK_BOX(record.layout), record.menu_bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(record.layout), record.menu_bar, 0);
    // A menu can arrive after the window was shown, and new widgets start out hidden.
    gtk_widget_show_all(record.menu_bar);
}

void GtkShell::exit_impl(int code) {
    // Queued without waiting: the caller gets control back and may still run while the windows are
    // being destroyed.
    post_to_main([this, code] { quit(code); });
}

void GtkShell::restart_impl() {
    post_to_main([this] {
        // quit() only ends the loop; run_event_loop() then reads this flag and starts the program
        // again instead of returning the exit code.
        restarting_ = true;
        quit(0);
    });
}

}  // namespace ondrel::gtk
