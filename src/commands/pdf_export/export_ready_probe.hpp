#pragma once
// Whether an export window's page has loaded, read by a script.

#include "base/app_error.hpp"
#include "base/json/strict_reader.hpp"

namespace ondrel {

inline constexpr const char* kExportReadyProbeScript =
    "JSON.stringify({ readyState: document.readyState, bodyLength: document.body ? document.body.innerHTML.length : 0 "
    "})";

// Reads the probe's result (a JSON text holding the object, or the object or [state, length] itself):
// ready when the state is "complete" and the body is not empty.
Result<bool> parse_export_ready_probe(const json::Json& value);

}  // namespace ondrel
