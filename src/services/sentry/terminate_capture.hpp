#pragma once
// An exception that nobody catches is reported before the process ends.

namespace ondrel::sentry {

// Installs the terminate handler once; later calls do nothing.
void install_terminate_capture();

}  // namespace ondrel::sentry
