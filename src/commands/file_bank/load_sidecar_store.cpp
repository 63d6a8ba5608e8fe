/*
 * Delegates to the registered registry, passing the application's paths and clock.
 */
#include "commands/file_bank/load_sidecar_store.hpp"

namespace ondrel {

Result<sidecar::SidecarStore> load_sidecar_store(App& app) {
    return app.get<SidecarRegistry>().load(app.paths(), app.clock());
}

}  // namespace ondrel
