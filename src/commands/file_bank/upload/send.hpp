#pragma once
// The second stage of an upload: one prepared file stored, its record awaited and its metadata written.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "commands/file_bank/upload/prepare.hpp"
#include "services/supabase/client.hpp"
#include "services/supabase/storage_upload.hpp"
#include "types/file_bank.hpp"

namespace ondrel {

inline constexpr std::string_view kUploadProgressEvent = "file-bank:upload-progress";

struct UploadRun {
    App& app;
    const SupabaseClient& client;
    std::string operation_id;
    std::string publishable_key;
    std::string auth_token;
    std::string org_id;
    std::shared_ptr<std::atomic<std::uint32_t>> completed;
    CancelFlag cancel;  // null without a cancel key
    std::uint32_t total = 0;
    StorageUploadLimits limits;

    bool cancelled() const { return cancel && cancel->load(); }
    // Emits one progress event; terminal statuses first add 1 to the completion counter.
    void emit(const std::string& local_path, std::string_view status, const std::optional<std::string>& file_id,
              const std::optional<std::string>& canonical_filename, const std::optional<std::string>& error) const;
};

struct UploadedPrepared {
    std::size_t index;
    std::string file_id;
};
struct FailedPrepared {
    std::size_t index;
    std::string local_path;
    std::string error;
};

std::expected<UploadedPrepared, FailedPrepared> upload_prepared_file(const UploadRun& run, std::size_t index,
                                                                     const PreparedUpload& file);

}  // namespace ondrel
