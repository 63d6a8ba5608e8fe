#pragma once
// The running application's sidecar store, opened through its registered registry on first use.

#include "commands/app.hpp"
#include "services/sidecar_store/registry.hpp"

namespace ondrel {

// The registered registry's store, for commands and the file bank.
Result<sidecar::SidecarStore> load_sidecar_store(App& app);

}  // namespace ondrel
