/*
 * Takes a local file's analysis from the sidecar store and writes it into the file's backend
 * record. The path must first pass the grant, root and ingest-exclusion checks; then the file is
 * hashed, and the hash is the key for both stored documents, markdown and JSON. The JSON is parsed
 * into an envelope, copied into a FileAnalysis and handed to record_analysis(). Each step returns
 * at its first error, so the backend is contacted only with a complete analysis.
 */
#include "commands/file_bank/file_bank_commands.hpp"

#include "base/json/bounded.hpp"

#include "commands/file_bank/load_sidecar_store.hpp"
#include "commands/file_bank/sidecar/record_analysis.hpp"
#include "commands/file_bank/sidecar/requests.hpp"
#include "platform/fs/file_status.hpp"
#include "services/fs/checked_roots.hpp"
#include "services/fs/grant_registry.hpp"
#include "services/path_validator/ingest_exclusion.hpp"
#include "services/sidecar_store/envelope.hpp"

namespace ondrel {

namespace {

// The reader's own message, without the library's exception tag.
std::string reader_message(const nlohmann::json::exception& e) {
    std::string text = e.what();
    if (text.starts_with('[')) {
        if (const auto close = text.find("] "); close != std::string::npos) text.erase(0, close + 2);
    }
    return text;
}

// Crosses from the store's sorted tree type to json::Json by way of text; an absent tree stays
// absent.
std::optional<json::Json> ordered(const std::optional<sidecar::SortedJson>& tree) {
    if (!tree) return std::nullopt;
    return json::Json::parse(tree->dump());
}

}  // namespace

Result<Json> rehydrate_file_from_sidecar(CommandInvocation& call) {
    const auto request = call.arg<RehydrateFileRequest>("request");
    if (!request.grant_token) return fail(AppError::path_validation("grant_token is required"));
    const std::filesystem::path local = request.local_path;

    auto grant = call.app().get<FileBankGrantRegistry>().resolve_in_grant(*request.grant_token, local);
    if (!grant) return fail(grant.error());
    if (auto ok = ensure_under_any_root(grant->granted_roots, local); !ok) return fail(ok.error());
    // Read before the exclusion test, which takes the metadata as well as the path.
    const auto meta = metadata(local);
    if (!meta) return fail(AppError::path_validation("Failed to read metadata: " + meta.error().message()));
    if (is_excluded_from_ingest(local, grant->picked_root, *meta)) {
        return fail(AppError::path_validation("Path is excluded from KQDW ingest"));
    }
    // Hashed through the grant's opened folders, never by the path again.
    const CheckedRoots roots(grant->granted_roots);
    const auto entry = roots.entry_for(local);
    if (!entry) return fail(entry.error());
    const auto content_key = sidecar::hash_file(*entry);
    if (!content_key) return fail(content_key.error());

    auto store = load_sidecar_store(call.app());
    if (!store) return fail(store.error());
    auto markdown = store->read_sidecar_markdown(*content_key);
    if (!markdown) return fail(markdown.error());
    // Two levels are told apart: an error above means the read failed, an empty optional here
    // means the store holds no markdown for this content.
    if (!*markdown) return fail(AppError::path_validation("Sidecar markdown not found in store"));
    auto json_text = store->read_sidecar_json(*content_key);
    if (!json_text) return fail(json_text.error());
    // Both documents are required; when both are absent, the markdown message is the one returned.
    if (!*json_text) return fail(AppError::path_validation("Sidecar JSON not found in store"));

    // Depth is limited before parsing, so text nested too deeply never reaches the parser.
    if (!json::text_within_depth(**json_text)) {
        return fail(AppError::path_validation("Invalid .bot.json: " + json::depth_error_text()));
    }
    json::Json tree;
    try {
        tree = json::Json::parse(**json_text);
    } catch (const nlohmann::json::exception& e) {
        return fail(AppError::path_validation("Invalid .bot.json: " + reader_message(e)));
    }
    auto envelope = sidecar::parse_sidecar_envelope(tree);
    if (!envelope) return fail(envelope.error());

    FileAnalysis analysis;
    analysis.classification = envelope->classification;
    analysis.confidence = envelope->confidence;
    analysis.reasoning = envelope->reasoning;
    // Moves the text out of the store's answer, so markdown must not be read after this line.
    analysis.parsed_md = std::move(**markdown);
    analysis.parsed_json = ordered(envelope->parsed_json);
    analysis.metadata = ordered(envelope->metadata);
    return record_analysis(request, analysis);
}

}  // namespace ondrel
