#pragma once
// The file bank's commands: grants, scanning, deduplication, uploads, the orchestrator, sidecars and
// plain-text intake.

#include "commands/command.hpp"

namespace ondrel {

// Shows the folder picker or the multi-file picker and grants the picks to the conversation.
Result<Json> grant_file_bank_paths(CommandInvocation& call);
// Drops a conversation's grants.
Result<Json> revoke_file_bank_grants(CommandInvocation& call);
// Drops the grant of every conversation the page no longer knows.
Result<Json> revoke_orphaned_file_bank_grants(CommandInvocation& call);

// Walks a granted folder (or classifies a granted file) and answers what the file bank can take in.
Result<Json> scan_directory_for_file_bank(CommandInvocation& call);
// Which local files the organisation's backend already holds, by content. Never fails.
Result<Json> find_existing_files_by_content(CommandInvocation& call);
// Uploads a batch of granted files, deduplicated against the backend and within the batch.
Result<Json> upload_files_to_storage(CommandInvocation& call);
// Raises the cancel flag of the upload registered under `cancelKey`; an unknown key changes nothing.
Result<Json> cancel_file_bank_upload(CommandInvocation& call);
// Triggers the backend's orchestrator function; its base address comes from the environment.
Result<Json> invoke_orchestrator(CommandInvocation& call);

inline constexpr const char* kSidecarProgressEvent = "file-bank:sidecar-progress";

// Fetches each file's backend record, checks its local path against the grant and stores its sidecar
// under the local file's content key; one outcome and one progress event per file id.
Result<Json> fetch_and_write_sidecars(CommandInvocation& call);
// Records the organisation's retention setting and prunes the local store under the policy in force.
Result<Json> apply_sidecar_cache_retention(CommandInvocation& call);
// Sends the stored sidecar of a local file, found by the file's content, to its backend record.
Result<Json> rehydrate_file_from_sidecar(CommandInvocation& call);
// Fills a backend file record from a granted plain-text file: classification by extension and the
// text as Markdown; nothing is uploaded or stored locally.
Result<Json> ingest_simple_text_file(CommandInvocation& call);

}  // namespace ondrel
