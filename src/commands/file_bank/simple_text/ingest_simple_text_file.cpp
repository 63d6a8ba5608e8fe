/*
 * Turns a granted plain-text file into an analysis made from its text and extension, and records
 * it. The path is resolved in the token's grant, validated against the picked root and opened
 * through the granted folders before any text is read. The first step that fails ends the command
 * with that step's error, so record_analysis runs only once the whole text is in memory.
 */
#include "commands/file_bank/file_bank_commands.hpp"

#include "commands/file_bank/sidecar/record_analysis.hpp"
#include "commands/file_bank/sidecar/requests.hpp"
#include "commands/file_bank/simple_text/ingest_read.hpp"
#include "commands/file_bank/simple_text/rendering.hpp"
#include "services/fs/checked_roots.hpp"
#include "services/fs/grant_registry.hpp"
#include "services/fs/ipc_path_validation.hpp"
#include "services/sidecar_store/store.hpp"

namespace ondrel {

Result<Json> ingest_simple_text_file(CommandInvocation& call) {
    const auto request = call.arg<IngestSimpleTextFileRequest>("request");
    // Must come before the token is dereferenced below: the request can arrive without one.
    if (!request.grant_token) return fail(AppError::path_validation("grant_token is required"));
    const std::filesystem::path local = request.local_path;

    auto grant = call.app().get<FileBankGrantRegistry>().resolve_in_grant(*request.grant_token, local);
    if (!grant) return fail(grant.error());
    // Every later step works on the validated path, not on the text the page sent.
    auto validated = validate_ipc_path(local, grant->picked_root);
    if (!validated) return fail(validated.error());
    if (auto ok = ensure_under_any_root(grant->granted_roots, local); !ok) return fail(ok.error());

    // The file is read from the grant's opened folders, never by its path again.
    const CheckedRoots roots(grant->granted_roots);
    auto entry = roots.entry_for(*validated);
    if (!entry) return fail(entry.error());
    auto text = read_text_for_ingest(*entry, FsOperationConfig{}, FsEnv(call.app().clock()));
    if (!text) return fail(text.error());

    const std::string extension = sidecar::content_key_extension(*validated);
    // The extension alone picks the classification, so the confidence is a constant: "md" gives
    // "markdown_file" and "txt" gives "text_file".
    FileAnalysis analysis;
    analysis.classification = simple_text_classification(extension);
    analysis.confidence = 1.0;
    analysis.reasoning = "File type determined by extension";
    analysis.parsed_md = simple_text_markdown(*text, extension);
    return record_analysis(request, analysis);
}

}  // namespace ondrel
