#pragma once
// Clipboard and message boxes on GTK, for the windowed shell's clipboard and message overrides.
// Each runs its toolkit work on the main loop and may be called from any thread.

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "platform/shell/shell.hpp"

namespace ondrel::gtk {

Result<std::string> read_clipboard_text();
Status write_clipboard_text(std::string_view text);

// Modal over `parent` (may be null). True when the confirming button was pressed.
bool run_message_dialog(GtkWindow* parent, const MessageDialogOptions& options);

}  // namespace ondrel::gtk
