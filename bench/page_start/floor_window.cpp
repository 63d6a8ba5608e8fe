// The stack's floor for the page's start: GTK and WebKitGTK opening one window on a static page that
// looks like the sign-in form, served from memory through a scheme of its own, and nothing else but what
// the program sets for its web processes' painting (the same choice, from the same code). The page
// reports its paint (two animation frames after its script runs) through its title; this program prints
// that as the full program's page prints it to the console, then ends.
//
//   page_start_floor PAGE.html [WIDTH HEIGHT]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/shell/gtk/page_painting.hpp"

namespace {

// The page, answered from memory through a scheme of the program's own, as the full program answers its
// pages, so that the page's navigation timing has the entry page's arrival.
void answer_page(WebKitURISchemeRequest* request, gpointer page) {
    const auto* text = static_cast<const std::string*>(page);
    GInputStream* stream =
        g_memory_input_stream_new_from_data(text->data(), static_cast<gssize>(text->size()), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(text->size()), "text/html");
    g_object_unref(stream);
}

void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
    const char* title = webkit_web_view_get_title(view);
    if (title == nullptr || title[0] != '{') return;
    std::printf("[start] sign-in form painted %s\n", title);
    std::fflush(stdout);
    gtk_main_quit();
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) {
    gtk_main_quit();
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    ondrel::gtk::choose_page_painting();
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PAGE.html [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::ostringstream read;
    read << in.rdbuf();
    const std::string page = read.str();
    const int width = argc > 3 ? std::atoi(argv[2]) : 1200;
    const int height = argc > 3 ? std::atoi(argv[3]) : 800;

    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "floor", answer_page,
                                           const_cast<std::string*>(&page), nullptr);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    gtk_widget_destroy(window);
    return 0;
}
