// Prints a window's page to a PDF file through GTK's file print back-end, without a dialog.

#include "platform/shell/gtk/gtk_shell.hpp"
#include "platform/shell/gtk/page_jobs.hpp"

namespace ondrel::gtk {

namespace {

using Job = PageJob<Status>;

// Starts a print on the main thread, then waits for its outcome with a deadline. The caller and
// this record share the job, so a print that ends after the deadline still has a valid object to
// finish. The record is passed to both signal handlers: a failure is noted first, and the
// finishing handler reports it and frees the record.
struct PrintRun {
    std::shared_ptr<Job> job;
    std::string failure;
};

// Only stores the message, because WebKit emits "finished" after "failed" and that handler still
// needs the record. The fallback text keeps `failure` non-empty, since empty means success.
void on_print_failed(WebKitPrintOperation*, GError* error, gpointer data) {
    static_cast<PrintRun*>(data)->failure = error != nullptr ? error->message : "unknown error";
}

void on_print_finished(WebKitPrintOperation* operation, gpointer data) {
    std::unique_ptr<PrintRun> run(static_cast<PrintRun*>(data));
    if (run->failure.empty()) {
        run->job->finish(Status{});
    } else {
        run->job->finish(fail(AppError::file_system("printing failed: " + run->failure)));
    }
    g_object_unref(operation);
}

}  // namespace

Status print_to_pdf(GtkShell& shell, std::string_view label, const std::string& output_path,
                    std::chrono::milliseconds timeout) {
    auto job = std::make_shared<Job>();
    std::string problem;
    run_on_main([&] {
        ShellWindow* record = shell.find_window(label);
        if (record == nullptr || record->view == nullptr) {
            problem = "no window with the label `" + std::string(label) + "`";
            return;
        }
        GError* error = nullptr;
        char* uri = g_filename_to_uri(output_path.c_str(), nullptr, &error);
        if (uri == nullptr) {
            problem = std::string("the output path is invalid: ") + (error != nullptr ? error->message : "");
            if (error != nullptr) g_error_free(error);
            return;
        }
        GtkPrintSettings* settings = gtk_print_settings_new();
        gtk_print_settings_set_printer(settings, "Print to File");
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
        g_free(uri);
        // US Letter portrait, whatever the locale's paper is: the firm's documents are Letter.
        GtkPaperSize* letter = gtk_paper_size_new(GTK_PAPER_NAME_LETTER);
        GtkPageSetup* page = gtk_page_setup_new();
        gtk_page_setup_set_paper_size_and_default_margins(page, letter);
        gtk_page_setup_set_orientation(page, GTK_PAGE_ORIENTATION_PORTRAIT);
        gtk_print_settings_set_paper_size(settings, letter);
        gtk_paper_size_free(letter);
        WebKitPrintOperation* operation = webkit_print_operation_new(record->view);
        webkit_print_operation_set_print_settings(operation, settings);
        webkit_print_operation_set_page_setup(operation, page);
        g_object_unref(page);
        g_object_unref(settings);
        auto* run = new PrintRun{job, {}};
        // Both handlers are connected before printing starts, so no outcome can be missed.
        g_signal_connect(operation, "failed", G_CALLBACK(on_print_failed), run);
        g_signal_connect(operation, "finished", G_CALLBACK(on_print_finished), run);
        webkit_print_operation_print(operation);  // the operation is released when it finishes
    });
    // No print was started in this case, so nothing would ever finish the job and waiting would
    // only use up the timeout.
    if (!problem.empty()) return fail(AppError::file_system(problem));
    // The timeout counts from here, not from the setup above. Running out does not cancel the
    // print, so the file may still appear afterwards.
    auto result = job->wait(timeout);
    if (!result) return fail(AppError::file_system(kPrintTimedOut));
    return std::move(*result);
}

}  // namespace ondrel::gtk
