// Runs a script in a window's page and returns its value as JSON.

#include <nlohmann/json.hpp>

#include "base/json/bounded.hpp"

#include "platform/shell/gtk/gtk_shell.hpp"
#include "platform/shell/gtk/page_jobs.hpp"

namespace ondrel::gtk {

namespace {

using Job = PageJob<Result<nlohmann::ordered_json>>;

// Completes the job on the main loop. `data` is a heap-allocated shared pointer that this callback
// owns, so the job stays alive even if the waiting caller has already timed out and left.
void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Job>> job(static_cast<std::shared_ptr<Job>*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value == nullptr) {
        (*job)->finish(fail(AppError::file_system(std::string("script failed: ") +
                                                  (error != nullptr ? error->message : "unknown error"))));
        if (error != nullptr) g_error_free(error);
        return;
    }
    nlohmann::ordered_json json;  // undefined and functions read as null
    if (!jsc_value_is_undefined(value) && !jsc_value_is_function(value)) {
        char* text = jsc_value_to_json(value, 0);
        if (text != nullptr) {
            // A parse failure becomes the discarded marker, which is distinct from a valid null,
            // so the check below can report an error for one and return the other as a value.
            json = ondrel::json::parse_bounded<nlohmann::ordered_json>(text).value_or(
                nlohmann::ordered_json::value_t::discarded);
            g_free(text);
        }
    }
    g_object_unref(value);
    if (json.is_discarded()) {
        (*job)->finish(fail(AppError::serialization("the script's value is not JSON")));
    } else {
        (*job)->finish(std::move(json));
    }
}

}  // namespace

// Starts the script on the main thread and waits for on_evaluated to finish the job. A missing
// window or view is reported at once, without waiting.
Result<nlohmann::ordered_json> evaluate_script(GtkShell& shell, std::string_view label, const std::string& script,
                                               std::chrono::milliseconds timeout) {
    auto job = std::make_shared<Job>();
    bool found = false;
    // The lambda writes `found` by reference and it is read right after, so this relies on
    // run_on_main returning after the lambda has run.
    run_on_main([&] {
        ShellWindow* record = shell.find_window(label);
        if (record == nullptr || record->view == nullptr) return;
        found = true;
        webkit_web_view_evaluate_javascript(record->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, on_evaluated, new std::shared_ptr<Job>(job));
    });
    if (!found) return fail(AppError::file_system("no window with the label `" + std::string(label) + "`"));
    auto result = job->wait(timeout);
    // The outer result is empty on timeout, while the inner one carries the script's own value or
    // error. A timeout ends just the wait; nothing here stops the script.
    if (!result) return fail(AppError::file_system("the script did not finish in time"));
    return std::move(*result);
}

}  // namespace ondrel::gtk
