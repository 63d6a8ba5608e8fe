/*
 * Lends the scan app's services; the store loader runs when called and borrows app.
 */
#include "commands/file_bank/scan_context.hpp"

#include "commands/file_bank/load_sidecar_store.hpp"

namespace ondrel {

ScanContext scan_context(App& app) {
    return {app.clock(), app.blocking(), app.shell(), [&app] { return load_sidecar_store(app); }};
}

}  // namespace ondrel
