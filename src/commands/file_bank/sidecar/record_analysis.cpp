/*
 * Hands the request's credentials and ids to rehydrate_file together with the analysis; a backend
 * error is passed on, and success carries no data.
 */
#include "commands/file_bank/sidecar/record_analysis.hpp"

namespace ondrel {

Result<Json> record_analysis(const LocalFileRecordRequest& request, const FileAnalysis& analysis) {
    const auto client = create_supabase_client(request.supabase_url);
    if (auto ok = rehydrate_file(client, request.publishable_key, request.auth_token, request.file_id, request.org_id,
                                 analysis);
        !ok) {
        return fail(ok.error());
    }
    return Json(nullptr);
}

}  // namespace ondrel
