#pragma once
// Writes an analysis into the backend record a local-file request names.

#include "commands/command.hpp"
#include "commands/file_bank/sidecar/requests.hpp"
#include "services/supabase/client.hpp"

namespace ondrel {

// JSON null once the record is filled; the backend client lives for this one request.
Result<Json> record_analysis(const LocalFileRecordRequest& request, const FileAnalysis& analysis);

}  // namespace ondrel
