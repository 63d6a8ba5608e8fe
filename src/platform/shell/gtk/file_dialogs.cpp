// File and folder pickers and the save dialog on GTK's own chooser (never the portal: a path the portal
// hands out would never match a grant). Runs on the main thread; the caller's worker waits for it.

#include <cctype>

#include "platform/shell/gtk/gtk_shell.hpp"

namespace ondrel::gtk {

namespace {

// GTK's patterns are case-sensitive: "pdf" becomes "*.[pP][dD][fF]" so "W2.PDF" shows too.
std::string case_insensitive_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (const char c : extension) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u) != 0) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(u));
            pattern += static_cast<char>(std::toupper(u));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

}  // namespace

std::string save_start_folder() {
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    if (documents != nullptr && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
    const char* home = g_get_home_dir();
    return home != nullptr ? home : "";
}

std::optional<std::vector<std::string>> run_file_dialog(GtkShell& shell, DialogKind kind,
                                                        const DialogOptions& options) {
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* accept = "_Open";
    if (kind == DialogKind::PickFolder) {
        action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        accept = "_Select";
    } else if (kind == DialogKind::Save) {
        action = GTK_FILE_CHOOSER_ACTION_SAVE;
        accept = "_Save";
    }
    GtkWindow* parent = nullptr;
    if (ShellWindow* record = shell.find_window(options.parent_window);
        record != nullptr && record->visible && record->window != nullptr) {
        parent = GTK_WINDOW(record->window);
    }
    GtkWidget* dialog = gtk_file_chooser_dialog_new(options.title.c_str(), parent, action, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (kind == DialogKind::PickFiles) gtk_file_chooser_set_select_multiple(chooser, TRUE);
    if (kind == DialogKind::Save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        // A document is saved among the user's documents, not in whatever folder the program was started from.
        const std::string folder = save_start_folder();
        if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
        if (!options.suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, options.suggested_name.c_str());
    }
    for (const FileFilter& f : options.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, case_insensitive_pattern(ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
    }

    std::optional<std::vector<std::string>> answer;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        std::vector<std::string> paths;
        GSList* names = gtk_file_chooser_get_filenames(chooser);
        for (GSList* n = names; n != nullptr; n = n->next) {
            paths.emplace_back(static_cast<char*>(n->data));
            g_free(n->data);
        }
        g_slist_free(names);
        answer = std::move(paths);
    }
    gtk_widget_destroy(dialog);
    return answer;
}

}  // namespace ondrel::gtk
