/*
 * Gathers what the later upload stages need to know about one local file. The file is checked and
 * hashed first, and the descriptor of that step moves into the result, so later reads need no
 * second open. An error in hashing or in opening the sidecar store ends the preparation with a
 * LocalFileFailure, while a missing sidecar only leaves the summary fields unset.
 */
#include "commands/file_bank/upload/prepare.hpp"

#include "base/text/utf8.hpp"
#include "commands/file_bank/load_sidecar_store.hpp"
#include "commands/file_bank/sidecar/read_sidecar_summary.hpp"
#include "services/file_bank/content_key.hpp"
#include "services/file_bank/file_kinds.hpp"

namespace ondrel {

std::expected<PreparedUpload, LocalFileFailure> prepare_upload_file(App& app, const std::string& local_path,
                                                                    const std::optional<std::string>& grant_token) {
    return prepare_upload_file(app, local_path, grant_token, open_granted_roots(app, grant_token));
}

std::expected<PreparedUpload, LocalFileFailure> prepare_upload_file(App& app, const std::string& local_path,
                                                                    const std::optional<std::string>& grant_token,
                                                                    const CheckedRoots& roots) {
    auto file = hash_checked_local_file(app, local_path, grant_token, roots);
    if (!file) return std::unexpected(std::move(file.error()));
    PreparedUpload p;
    p.local_path = local_path;
    p.size = file->size;
    p.extension = std::move(file->extension);
    p.content_hash = std::move(file->content_key);
    p.phash = std::move(file->phash);
    p.file = std::move(file->file);
    // A document's key covers its entries, not its bytes; the sending check needs the bytes' own hash.
    if (uses_zip_rule(p.extension)) {
        // Hashes through the descriptor already open, so both hashes belong to the same file
        // object even if the path names another one by now.
        auto plain = compute_content_hash_of_open_file(p.file->get(), "");
        if (!plain) return std::unexpected(LocalFileFailure{local_path, plain.error().display()});
        p.bytes_hash = std::move(*plain);
    } else {
        p.bytes_hash = p.content_hash;
    }
    const std::string name = std::filesystem::path(local_path).filename().string();
    // An empty name, as from a path ending in a slash, or one that is not valid UTF-8 becomes
    // "file"; local_path keeps the text as given.
    p.file_name = !name.empty() && text::is_valid_utf8_without_nul(name) ? name : "file";

    const auto store = load_sidecar_store(app);
    if (!store) return std::unexpected(LocalFileFailure{local_path, store.error().display()});
    std::optional<StoredSidecarSummary> summary;
    if (store->has_sidecar(p.content_hash)) summary = read_sidecar_summary(*store, p.content_hash);
    // Plain text is ingested without a backend analysis, so it counts as having its sidecar.
    p.has_sidecar = is_current_sidecar(summary) || is_simple_text_extension(p.extension);
    // A stored summary that is not current still passes on its classification and schema version;
    // only has_sidecar depends on that check.
    if (summary) {
        p.sidecar_classification = summary->classification;
        p.sidecar_schema_version = summary->schema_version;
    }
    return p;
}

}  // namespace ondrel
