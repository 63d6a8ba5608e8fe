/*
 * Runs a batch upload in stages: prepare the files in parallel, sort them into duplicates and
 * files to send, then settle each group. Files already known to the backend are answered first,
 * then the remaining ones are sent, and copies within the batch come last because they take the id
 * of their canonical file. The groups refer to files by index into `prepared`, and `file_ids`
 * links those indexes to backend ids. A file that fails gets its own row in the answer and does
 * not stop the others.
 */
#include "commands/file_bank/file_bank_commands.hpp"

#include <map>

#include "commands/file_bank/dedup/batch_canonicals.hpp"
#include "commands/file_bank/requests.hpp"
#include "commands/file_bank/upload/send.hpp"
#include "platform/os/open_file_limit.hpp"
#include "platform/random/uuid.hpp"
#include "platform/runtime/run_unordered.hpp"

namespace ondrel {

namespace {

constexpr std::size_t kUploadPrepareConcurrency = 8;
constexpr std::size_t kUploadSendConcurrency = 4;

json::Json uploaded_row(const PreparedUpload& f, const std::string& file_id,
                        const std::optional<std::string>& canonical_filename) {
    json::Json row = {{"localPath", f.local_path}, {"fileId", file_id}, {"hasSidecar", f.has_sidecar}};
    if (f.sidecar_schema_version) row["sidecarSchemaVersion"] = *f.sidecar_schema_version;
    if (f.sidecar_classification) row["sidecarClassification"] = *f.sidecar_classification;
    // The canonical name is what marks a row as a duplicate; a file that was really sent passes
    // none and gets neither key.
    if (canonical_filename) {
        row["isDuplicate"] = true;
        row["canonicalFilename"] = *canonical_filename;
    }
    return row;
}

StorageUploadLimits upload_limits(App& app) {
    // Limits registered in the app's state replace the defaults.
    const auto configured = app.state().try_get<StorageUploadLimits>();
    return configured ? *configured : StorageUploadLimits{};
}

json::Json failed_row(const std::string& path, const std::string& error) {
    return {{"localPath", path}, {"error", error}};
}

}  // namespace

Result<Json> upload_files_to_storage(CommandInvocation& call) {
    const auto request = call.arg<FileBankUploadRequest>("request");
    call.tag("org_id", request.org_id);
    call.extra("file_count", Json(request.files.size()));
    App& app = call.app();

    const std::string operation_id = new_uuid_v4();
    json::Json uploaded = json::Json::array();
    json::Json failed = json::Json::array();
    const auto answer = [&] { return Json{{"operationId", operation_id}, {"uploaded", uploaded}, {"failed", failed}}; };
    // Returns before the cancel key is registered, so an empty batch leaves nothing to unregister.
    if (request.files.empty()) return answer();

    auto& cancels = app.get<UploadCancelRegistry>();
    // Registered before preparation starts, so a cancel that arrives while files are being hashed
    // is seen by the later stages.
    const CancelFlag cancel = request.cancel_key ? cancels.register_upload(*request.cancel_key) : nullptr;
    const auto client = create_supabase_client(request.supabase_url);
    // The members are filled by position, so this list has to follow the order of declaration in
    // UploadRun.
    const UploadRun run{app,
                        client,
                        operation_id,
                        request.publishable_key,
                        request.auth_token,
                        request.org_id,
                        std::make_shared<std::atomic<std::uint32_t>>(0),
                        cancel,
                        static_cast<std::uint32_t>(request.files.size()),
                        upload_limits(app)};

    // Every prepared file stays open until it is sent.
    raise_open_file_limit();
    // The folders are opened once for the batch and shared by the preparing workers, so this
    // object must outlive the run below.
    const CheckedRoots roots = open_granted_roots(app, request.grant_token);
    std::vector<PreparedUpload> prepared;
    std::vector<LocalFileFailure> failures;
    // Outcomes arrive in order of completion, so an index into `prepared` says nothing about the
    // place in request.files. The callback appends without a lock and relies on being called for
    // one outcome at a time.
    run_unordered(
        app.blocking(), request.files.size(), kUploadPrepareConcurrency,
        [&app, &request, &roots](std::size_t i) {
            return prepare_upload_file(app, request.files[i], request.grant_token, roots);
        },
        [&](std::expected<PreparedUpload, LocalFileFailure> outcome) {
            if (outcome) {
                prepared.push_back(std::move(*outcome));
            } else {
                failures.push_back(std::move(outcome.error()));
            }
        });
    // Once the run is cancelled, preparation failures are reported as "Cancelled", whatever their
    // own error was.
    for (const auto& f : failures) {
        const std::string message = run.cancelled() ? "Cancelled" : f.message;
        run.emit(f.local_path, "failed", std::nullopt, std::nullopt, message);
        failed.push_back(failed_row(f.local_path, message));
    }

    if (!prepared.empty()) {
        std::vector<std::string> keys;
        // `phashes` keeps an empty slot for a file without one, so it lines up with `keys`;
        // `present` holds just the real values for the backend query.
        std::vector<std::optional<std::string>> phashes;
        std::vector<std::string> present;
        for (const auto& p : prepared) {
            keys.push_back(p.content_hash);
            phashes.push_back(p.phash);
            if (p.phash) present.push_back(*p.phash);
        }
        const auto canonicals = assign_batch_canonicals(keys, phashes);
        // A failed lookup counts as no matches: the batch goes on, and a file may be sent although
        // the backend already has it.
        const HashMatches by_key =
            find_blake3_duplicates_batch(client, request.publishable_key, request.auth_token, request.org_id, keys)
                .value_or(HashMatches{});
        HashMatches by_look;
        if (!present.empty()) {
            by_look = find_perceptual_duplicates_batch(client, request.publishable_key, request.auth_token,
                                                       request.org_id, present)
                          .value_or(HashMatches{});
        }

        std::vector<std::pair<std::size_t, std::string>> server_duplicates;
        std::vector<std::pair<std::size_t, std::size_t>> batch_duplicates;
        std::vector<std::size_t> to_upload;
        // The first match decides: same content key on the backend, then same perceptual hash
        // there, then an earlier choice of canonical within the batch. A file that matches both
        // the backend and a batch canonical therefore takes the backend's id and does not depend
        // on another upload.
        for (std::size_t i = 0; i < prepared.size(); ++i) {
            if (const auto it = by_key.find(prepared[i].content_hash); it != by_key.end()) {
                server_duplicates.emplace_back(i, it->second);
            } else if (const auto p = prepared[i].phash ? by_look.find(*prepared[i].phash) : by_look.end();
                       p != by_look.end()) {
                server_duplicates.emplace_back(i, p->second);
            } else if (canonicals[i]) {
                batch_duplicates.emplace_back(i, *canonicals[i]);
            } else {
                to_upload.push_back(i);
                continue;
            }
            // Nothing of it is sent: its file is closed now.
            prepared[i].file.reset();
        }

        std::map<std::size_t, std::string> file_ids;
        bool stop = false;
        // `stop` stays set once a cancel is seen, so the remaining duplicates fail without a
        // fetch.
        for (const auto& [i, id] : server_duplicates) {
            const auto& f = prepared[i];
            stop = stop || run.cancelled();
            if (stop) {
                run.emit(f.local_path, "failed", std::nullopt, std::nullopt, std::string("Cancelled"));
                failed.push_back(failed_row(f.local_path, "Cancelled"));
                continue;
            }
            const auto record =
                fetch_file_record(client, request.publishable_key, request.auth_token, id, request.org_id);
            // The record is fetched only for its name; if that fails or the record has none, the
            // file still counts as deduplicated, under the name "file".
            std::string name = "file";
            if (record && record->has_value() && (*record)->original_filename) name = *(*record)->original_filename;
            run.emit(f.local_path, "deduplicated", id, name, std::nullopt);
            uploaded.push_back(uploaded_row(f, id, name));
            file_ids[i] = id;
        }

        // k counts within to_upload, not `prepared`: with to_upload = {0, 3}, k = 1 sends
        // prepared[3]. `prepared` must not grow from here on, since the workers hold references
        // into it.
        run_unordered(
            app.blocking(), to_upload.size(), kUploadSendConcurrency,
            [&run, &prepared, &to_upload](std::size_t k) {
                return upload_prepared_file(run, to_upload[k], prepared[to_upload[k]]);
            },
            [&](std::expected<UploadedPrepared, FailedPrepared> outcome) {
                if (outcome) {
                    file_ids[outcome->index] = outcome->file_id;
                    uploaded.push_back(uploaded_row(prepared[outcome->index], outcome->file_id, std::nullopt));
                } else {
                    failed.push_back(failed_row(outcome.error().local_path, outcome.error().error));
                }
            });

        stop = false;
        // Runs after the sends because a canonical's id is known only then. If files 0 and 2 are
        // copies with 0 as canonical, 2 takes file_ids[0]; if 0 failed there is no such entry, and
        // 2 fails too.
        for (const auto& [i, canonical] : batch_duplicates) {
            const auto& f = prepared[i];
            stop = stop || run.cancelled();
            std::string error;
            if (stop) {
                error = "Cancelled";
            } else if (const auto it = file_ids.find(canonical); it != file_ids.end()) {
                const auto& name = prepared[canonical].file_name;
                run.emit(f.local_path, "deduplicated", it->second, name, std::nullopt);
                uploaded.push_back(uploaded_row(f, it->second, name));
                continue;
            } else {
                error = "Canonical file upload failed";
            }
            run.emit(f.local_path, "failed", std::nullopt, std::nullopt, error);
            failed.push_back(failed_row(f.local_path, error));
        }
    }

    if (request.cancel_key) cancels.unregister_upload(*request.cancel_key, cancel);
    return answer();
}

}  // namespace ondrel
