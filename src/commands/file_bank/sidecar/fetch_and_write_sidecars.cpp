/*
 * Works through a list of backend file ids in order and stores each record's analysis in the local
 * sidecar store. SidecarBatch carries the run: process() takes one id through the record fetch,
 * the grant and path checks and the store write, and returns a FileOutcome. record() files that
 * outcome in one of four lists and emits a progress event, and result() turns the lists into the
 * answer. A skipped or failed file does not end the run; its reason travels in the outcome
 * instead.
 */
#include "commands/file_bank/file_bank_commands.hpp"

#include <cstdint>
#include <limits>
#include <optional>

#include "commands/file_bank/load_sidecar_store.hpp"
#include "commands/file_bank/local_file.hpp"
#include "commands/file_bank/sidecar/requests.hpp"
#include "platform/random/uuid.hpp"
#include "services/fs/grant_registry.hpp"
#include "services/fs/ipc_path_validation.hpp"
#include "services/sidecar_store/envelope.hpp"
#include "services/supabase/client.hpp"

namespace ondrel {

namespace {

enum class Outcome { Written, Available, Skipped, Failed };

// Carries one file's result from process() to record(); row_error is read for Failed alone.
struct FileOutcome {
    Outcome outcome;
    std::string message;    // the event's text; empty with Written
    std::string row_error;  // the failed row's text
};

FileOutcome skipped(std::string why) { return {Outcome::Skipped, std::move(why), {}}; }
FileOutcome failed(const AppError& e) { return {Outcome::Failed, e.display(), e.display()}; }
// A path the checks refuse counts as skipped, not failed, so it gets no row in the failed list.
FileOutcome path_refused(const AppError& e) { return skipped("Path validation failed: " + e.display()); }

// The schema version is derived from the classification, not taken from the record. JSON trees the
// record lacks stay unset in the envelope.
sidecar::SidecarEnvelope envelope_of(const FileRecord& record) {
    sidecar::SidecarEnvelope e;
    e.schema_version = sidecar::schema_version_for(record.classification);
    e.classification = record.classification;
    e.confidence = record.confidence;
    e.reasoning = record.reasoning;
    if (record.parsed_json) e.parsed_json = sidecar::to_sorted_json(*record.parsed_json);
    if (record.metadata) e.metadata = sidecar::to_sorted_json(*record.metadata);
    return e;
}

// Keeps references to the call and the request, so both must outlive the batch. The cache policy
// is copied into a flag at construction.
class SidecarBatch {
public:
    SidecarBatch(CommandInvocation& call, const FileBankWriteSidecarsRequest& request)
        : call_(call),
          request_(request),
          grants_(call.app().get<FileBankGrantRegistry>()),
          client_(create_supabase_client(request.supabase_url)),
          cache_enabled_(call.app().get<SidecarCachePolicy>().read().caches()) {}

    // The first check that does not pass decides the outcome, so the order of the steps also fixes
    // which message a file gets when several would apply.
    FileOutcome process(const std::string& file_id) {
        auto record =
            fetch_file_record(client_, request_.publishable_key, request_.auth_token, file_id, request_.org_id);
        if (!record) return failed(record.error());
        // The fetch itself worked but found no row; this is a skip, unlike the error above.
        if (!*record) return skipped("File not found");
        const FileRecord& row = **record;
        if (!row.source_path) return skipped("No source_path (outside picked root)");
        const std::filesystem::path source = *row.source_path;

        // The token is dereferenced unchecked here; fetch_and_write_sidecars turns away a request
        // without one before it builds the batch.
        auto grant = grants_.resolve_in_grant(*request_.grant_token, source);
        if (!grant) return path_refused(grant.error());
        if (auto ok = ensure_under_any_root(grant->granted_roots, source); !ok) return path_refused(ok.error());
        // Asked for every file that gets this far, also while caching is off.
        auto store = load_sidecar_store(call_.app());
        if (!store) return failed(store.error());
        auto local = validate_ipc_path(source, grant->picked_root);
        if (!local) return path_refused(local.error());
        // Tested after the path checks, so a refused path is reported as such even when the record
        // has no markdown either.
        if (!row.parsed_md) return skipped("No parsed_md");

        const std::string bot_json = sidecar::serialize_envelope(envelope_of(row));
        if (!cache_enabled_) return {Outcome::Available, "Local sidecar cache is disabled", {}};
        // Hashed through the grant's opened folders, never by the path again.
        auto entry = granted_roots().entry_for(*local);
        if (!entry) return path_refused(entry.error());
        auto written = store->write_sidecar_entry(*entry, bot_json, *row.parsed_md);
        // The event carries the bare error, while the row in the failed list names the step as
        // well.
        if (!written) {
            return {Outcome::Failed, written.error().display(),
                    "Failed to write sidecar: " + written.error().display()};
        }
        return {Outcome::Written, {}, {}};
    }

    // Must run once per processed id, because it advances the completed count that the progress
    // events show.
    void record(const std::string& file_id, const FileOutcome& o) {
        Json error = o.message.empty() ? Json(nullptr) : Json(o.message);
        // Available keeps this default: its event says "skipped" with the reason as error, while
        // the final answer lists the id under "available".
        const char* status = "skipped";
        switch (o.outcome) {
            case Outcome::Written:
                written_.push_back(file_id);
                status = "written";
                break;
            case Outcome::Available: available_.push_back(file_id); break;
            case Outcome::Skipped: skipped_.push_back(file_id); break;
            case Outcome::Failed:
                failed_.push_back(Json{{"fileId", file_id}, {"error", o.row_error}});
                status = "failed";
                break;
        }
        // Stops at the 32-bit maximum instead of wrapping to 0, in step with the clamp in total().
        if (completed_ < std::numeric_limits<std::uint32_t>::max()) ++completed_;
        Json progress{{"operationId", operation_id_}, {"fileId", file_id},    {"status", status}, {"error", error},
                      {"completedCount", completed_}, {"totalCount", total()}};
        try {
            call_.app().emit(kSidecarProgressEvent, progress);
        } catch (const std::exception&) {
            // A progress event that cannot be sent changes nothing.
        }
    }

    Json result() const {
        return Json{{"operationId", operation_id_},
                    {"written", written_},
                    {"available", available_},
                    {"skipped", skipped_},
                    {"failed", failed_}};
    }

private:
    // The grant's folders, opened once for the batch at the first file that needs them.
    const CheckedRoots& granted_roots() {
        // Files that are refused or skipped earlier never cause the folders to be opened; later
        // files reuse the first result.
        if (!roots_) roots_.emplace(open_granted_roots(call_.app(), request_.grant_token));
        return *roots_;
    }

    std::uint32_t total() const {
        const auto n = request_.file_ids.size();
        return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                             : static_cast<std::uint32_t>(n);
    }

    CommandInvocation& call_;
    const FileBankWriteSidecarsRequest& request_;
    FileBankGrantRegistry& grants_;
    SupabaseClient client_;
    bool cache_enabled_;
    std::optional<CheckedRoots> roots_;
    // One id for the whole batch, shared by its progress events and the final answer, so the two
    // can be matched.
    std::string operation_id_ = new_uuid_v4();
    std::uint32_t completed_ = 0;
    Json written_ = Json::array(), available_ = Json::array(), skipped_ = Json::array(), failed_ = Json::array();
};

// Has the same keys as SidecarBatch::result(), so a caller reads both answers alike.
Json empty_result() {
    return Json{{"operationId", new_uuid_v4()},
                {"written", Json::array()},
                {"available", Json::array()},
                {"skipped", Json::array()},
                {"failed", Json::array()}};
}

}  // namespace

Result<Json> fetch_and_write_sidecars(CommandInvocation& call) {
    const auto request = call.arg<FileBankWriteSidecarsRequest>("request");
    call.tag("org_id", request.org_id);
    call.extra("file_id_count", Json(request.file_ids.size()));

    // Answered before the token check: an empty list succeeds without a grant token, and no
    // backend client is created.
    if (request.file_ids.empty()) return empty_result();
    if (!request.grant_token) return fail(AppError::path_validation("grant_token is required"));

    // The policy is read once: a change during the call does not reach it.
    SidecarBatch batch(call, request);
    for (const auto& file_id : request.file_ids) batch.record(file_id, batch.process(file_id));
    return batch.result();
}

}  // namespace ondrel
