#include "commands/file_bank/upload/prepare.hpp"

#include <glib.h>

#include "services/file_bank/file_kinds.hpp"

namespace ondrel {

std::expected<PreparedUpload, LocalFileFailure> prepare_upload_file(App& app, const std::string& local_path,
                                                                    const std::optional<std::string>& grant_token,
                                                                    const std::optional<sidecar::SidecarStore>& store) {
    auto file = hash_checked_local_file(app, local_path, grant_token);
    if (!file) return std::unexpected(std::move(file.error()));
    PreparedUpload p;
    p.local_path = local_path;
    p.size = file->size;
    p.extension = std::move(file->extension);
    p.content_hash = std::move(file->content_key);
    p.phash = std::move(file->phash);
    const std::string name = std::filesystem::path(local_path).filename().string();
    p.file_name = !name.empty() && g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr) ? name : "file";
    if (store) {
        if (store->has_sidecar(p.content_hash)) {
            const auto entry = store->entry(p.content_hash);
            p.has_sidecar = true;
            p.sidecar_schema_version = entry ? entry->schema_version : std::nullopt;
            p.sidecar_classification = entry ? entry->classification : std::nullopt;
        }
    }
    // Plain text is ingested without a backend analysis, so it counts as having its sidecar.
    if (is_simple_text_extension(p.extension)) p.has_sidecar = true;
    return p;
}

}  // namespace ondrel
