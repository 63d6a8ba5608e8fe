/*
 * Shows the open, save and message dialogs for a page. The two file commands turn the page's
 * options into DialogOptions through read_options and answer a path, a list of paths or null; the
 * message command fills its own options. The parent is in each case the calling window, taken from
 * the call context and not from the page's arguments.
 */
#include "app/shell_services/page_services.hpp"
#include "app/shell_services/service_args.hpp"

namespace ondrel {

using json::Json;

namespace {

// The parent is set before the early return, so a call with null options still belongs to its
// window. Other options that are no object are refused, with `key` naming the command in the
// error.
DialogOptions read_options(const Json& options, const std::string& key, const std::string& window) {
    DialogOptions d;
    d.parent_window = window;
    if (options.is_null()) return d;
    if (!options.is_object())
        throw ServiceArgumentError("invalid args `options` for command `" + key + "`: expected an object");
    const ServiceArgs o(options, key);
    d.title = o.get<std::optional<std::string>>("title").value_or("");
    d.suggested_name = o.get<std::optional<std::string>>("defaultPath").value_or("");
    // Filters that are not an array are skipped without an error.
    if (const Json filters = o.value("filters"); filters.is_array()) {
        for (const auto& f : filters) {
            const ServiceArgs fa(f, key);
            d.filters.push_back(
                FileFilter{fa.get<std::string>("name"), fa.get<std::vector<std::string>>("extensions")});
        }
    }
    return d;
}

}  // namespace

void register_dialog_service(ServiceRegistry& registry) {
    registry.add_command("dialog", "open", [](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
        const std::string key = "plugin:dialog|open";
        const ServiceArgs a(args, key);
        const Json options = a.value("options");
        // Throws unless the options are null or an object, so the is_object() tests below only
        // have null left to sort out.
        const auto d = read_options(options, key, ctx.window_label);
        const bool directory = options.is_object() && options.value("directory", false);
        const bool multiple = options.is_object() && options.value("multiple", false);
        const auto paths = ctx.app.shell().show_dialog(directory ? DialogKind::PickFolder : DialogKind::PickFiles, d);
        if (!paths || paths->empty()) return Json(nullptr);
        // With `multiple` even a single path "/a" is answered as a list of one; without it the
        // page gets the plain text "/a".
        if (multiple) return Json(*paths);
        return Json(paths->front());
    });
    registry.add_command("dialog", "save", [](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
        const std::string key = "plugin:dialog|save";
        const ServiceArgs a(args, key);
        const auto paths =
            ctx.app.shell().show_dialog(DialogKind::Save, read_options(a.value("options"), key, ctx.window_label));
        if (!paths || paths->empty()) return Json(nullptr);
        return Json(paths->front());
    });
    // Messages, questions and confirmations alike: true when the confirming button was pressed.
    registry.add_command("dialog", "message", [](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
        const ServiceArgs a(args, "plugin:dialog|message");
        MessageDialogOptions m;
        m.message = a.get<std::string>("message");
        m.title = a.get<std::optional<std::string>>("title").value_or("");
        m.kind = a.get<std::optional<std::string>>("kind").value_or("info");
        m.ok_label = a.get<std::optional<std::string>>("okLabel").value_or("");
        // Stays optional, unlike the fields above, so a missing cancel label remains distinct from
        // an empty one.
        m.cancel_label = a.get<std::optional<std::string>>("cancelLabel");
        m.parent_window = ctx.window_label;
        // A missing kind has already become "info", so only a kind the page named itself can fail
        // here, before anything is shown.
        if (m.kind != "info" && m.kind != "warning" && m.kind != "error") {
            throw ServiceArgumentError("invalid args `kind` for command `plugin:dialog|message`: unknown variant `" +
                                       m.kind + "`, expected one of `info`, `warning`, `error`");
        }
        return Json(ctx.app.shell().show_message(m));
    });
}

}  // namespace ondrel
