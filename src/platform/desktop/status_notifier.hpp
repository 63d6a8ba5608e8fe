#pragma once
// The desktop's tray: on Linux a status-notifier host (KDE's tray, GNOME's with its extension, and
// others) that programs find through a watcher on the session bus.

namespace ondrel {

// Whether a host runs: asked of the watcher on the session bus within one second. False without a
// session bus; none is started for the question.
bool status_notifier_host_running();

}  // namespace ondrel
