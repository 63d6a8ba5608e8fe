/*
 * Walks a granted root and sorts its files into included entries and counts by extension. The
 * path, token, grant, metadata and sidecar store are checked first, and a failure there ends the
 * scan. In a folder, files are classified one by one, wait in `pending` and go in chunks to
 * `collect_scan_entries`, which adds them to the result and sends progress events. A single-file
 * root is classified the same way without the walk. One last event covers the entries after the
 * last full chunk.
 */
#include "commands/file_bank/scan/walk.hpp"

#include <array>
#include <set>

#include <glib.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include "commands/file_bank/scan/collect.hpp"
#include "lib/text/lossy_path.hpp"
#include "lib/text/unicode_lower.hpp"
#include "platform/random/uuid.hpp"
#include "services/file_bank/file_kinds.hpp"
#include "services/fs/cloud_sync.hpp"
#include "services/fs/grant_registry.hpp"
#include "services/fs/io_retry.hpp"
#include "services/fs/operation_verification.hpp"
#include "services/path_validator/ingest_exclusion.hpp"
#include "services/sidecar_store/registry.hpp"

namespace ondrel {

namespace {

// Compared with lower-cased extensions, so entries here must be lower case and without the dot.
constexpr std::array<std::string_view, 11> kScanExtensions = {"pdf", "jpg", "jpeg", "png", "gif", "docx",
                                                              "xlsx", "txt", "md",   "csv", "tsv"};

// The explicit length is needed because a view need not end in a null byte; it also makes an
// embedded null count as invalid.
bool valid_text(std::string_view s) { return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr); }

std::string last_component_text(const std::filesystem::path& p) {
    const std::string name = p.filename().string();
    return valid_text(name) ? name : std::string();
}

// Does not follow links. A failed call gives size 0, so the file stays in the scan.
std::uint64_t entry_size(const std::filesystem::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

}  // namespace

json::Json ScanResult::to_json() const {
    return {{"operationId", operation_id},
            {"includedFiles", entries_json(included_files, 0, included_files.size())},
            {"analysis", analysis.to_json()}};
}

void count_excluded_file(const std::string& name, ScanAnalysis& analysis) {
    ++analysis.excluded_count_by_extension[std::string(excluded_name_bucket(name))];
    ++analysis.total_excluded;
}

std::optional<ScanCandidate> classify_scan_file(const std::filesystem::path& path, const std::string& name,
                                                const FileMeta& meta, std::uint64_t size, ScanAnalysis& analysis) {
    // Excluded names are settled first, so such a file is counted once, even when its extension is
    // a supported one.
    if (is_excluded_file_name(name, meta)) {
        count_excluded_file(name, analysis);
        return std::nullopt;
    }
    const std::string component = path.filename().string();
    const auto dot = component.rfind('.');
    // `README` has no dot, `.env` has it in front and `notes.` has nothing after it; these and an
    // extension that is not valid UTF-8 share one bucket. The last dot decides, so `a.tar.gz` goes
    // on as `gz`. The text comes from the path because `name` may have been emptied.
    if (dot == std::string::npos || dot == 0 || dot + 1 == component.size() || !valid_text(component.substr(dot + 1))) {
        ++analysis.excluded_count_by_extension["(no extension)"];
        ++analysis.total_excluded;
        return std::nullopt;
    }
    // Lower-casing comes before the lookup and the counting, so `A.PDF` and `b.pdf` share one
    // counter.
    const std::string extension = text::to_lower_unicode(component.substr(dot + 1));
    if (std::find(kScanExtensions.begin(), kScanExtensions.end(), extension) == kScanExtensions.end()) {
        ++analysis.excluded_count_by_extension[extension];
        ++analysis.total_excluded;
        return std::nullopt;
    }
    ++analysis.included_count_by_extension[extension];
    ++analysis.total_included;
    return ScanCandidate{name, text::path_to_string_lossy(path), extension, size};
}

Result<ScanResult> walk_scan_root(App& app, const FileBankScanRequest& request) {
    // A requested 0 is raised to 1, because the size is used as a divisor below and in
    // `collect_scan_entries`.
    const std::uint64_t chunk_size =
        request.chunk_size ? std::max<std::uint64_t>(*request.chunk_size, 1) : kDefaultScanChunkSize;
    const bool include_subfolders = request.include_subfolders.value_or(true);
    const FsOperationConfig config;
    const FsEnv env(app.clock());
    const std::filesystem::path root(request.path);

    if (!verify_path_exists(root, config, env)) return fail(AppError::path_validation("Path does not exist"));
    if (!request.grant_token) return fail(AppError::path_validation("grant_token is required"));
    const auto grant = app.get<FileBankGrantRegistry>().resolve_in_grant(*request.grant_token, root);
    if (!grant) return fail(grant.error());
    const auto root_meta = metadata_with_retry(root, config, env);
    if (!root_meta) return fail(root_meta.error());
    const auto store = load_sidecar_store(app);
    if (!store) return fail(store.error());

    ScanResult result;
    result.operation_id = new_uuid_v4();
    auto& included = result.included_files;
    auto& analysis = result.analysis;

    // An excluded root is no error: the scan succeeds with no files and one excluded count, even
    // when the root is a folder.
    if (is_excluded_from_ingest(root, grant->picked_root, *root_meta)) {
        count_excluded_file(last_component_text(root), analysis);
    } else if (root_meta->is_dir) {
        // The last folder pushed is listed first. With an explicit stack, the depth of the tree
        // does not use up the call stack.
        std::vector<std::filesystem::path> stack{root};
        std::vector<ScanCandidate> pending;
        // Bind mounts can make a folder its own descendant; each directory is listed once.
        std::set<std::pair<dev_t, ino_t>> listed{{root_meta->dev, root_meta->ino}};
        while (!stack.empty()) {
            const auto dir = std::move(stack.back());
            stack.pop_back();
            // A folder that still cannot be listed after the retries fails the whole scan, while
            // an entry without readable metadata is logged and skipped.
            const auto entries = read_dir_with_retry(dir, config, env);
            if (!entries) return fail(entries.error());
            for (const auto& entry : *entries) {
                const auto& path = entry.path();
                const auto meta = symlink_metadata(path);
                if (!meta) {
                    spdlog::warn("Failed to read metadata for {}: {}", text::path_to_string_lossy(path),
                                 meta.error().message());
                    continue;
                }
                const std::string raw_name = path.filename().string();
                if (meta->is_link) {
                    ++analysis.symlink_count;
                } else if (meta->is_dir) {
                    // Hidden folders are left out of both the count and the walk. A name that is
                    // not valid UTF-8 skips this test, so its folder is counted.
                    if (valid_text(raw_name) && (raw_name.starts_with('.') || meta->hidden)) continue;
                    ++analysis.subdirectory_count;
                    // The folder is already counted, so the count includes folders that are not
                    // entered. The insert stands last because it has an effect: a folder is
                    // recorded only once the other conditions allow entering it.
                    if (include_subfolders && !is_cloud_placeholder(path, env) &&
                        listed.insert({meta->dev, meta->ino}).second) {
                        stack.push_back(path);
                    }
                } else {
                    const std::string name = valid_text(raw_name) ? raw_name : std::string();
                    auto candidate = classify_scan_file(path, name, *meta, entry_size(path), analysis);
                    if (!candidate) continue;
                    pending.push_back(std::move(*candidate));
                    // Handing over at exactly the chunk size keeps `included` a multiple of it, so
                    // each full chunk sends one event. `analysis` has by then counted the
                    // exclusions met on the way too.
                    if (pending.size() == chunk_size) {
                        collect_scan_entries(pending, included, analysis, *store, &app, app.blocking(),
                                             result.operation_id, chunk_size);
                        pending.clear();
                    }
                }
            }
        }
        if (!pending.empty()) {
            // These are fewer than a chunk, so the call sends no event; the block at the end does.
            collect_scan_entries(pending, included, analysis, *store, &app, app.blocking(), result.operation_id,
                                 chunk_size);
        }
    } else {
        // Looks at the root itself without following it; a root that is a link adds neither an
        // entry nor a count.
        const auto own = symlink_metadata(root);
        if (!own) return fail(AppError::io(own.error().message()));
        if (!own->is_link) {
            auto candidate =
                classify_scan_file(root, last_component_text(root), *own, entry_size(root), analysis);
            if (candidate) {
                collect_scan_entries({*candidate}, included, analysis, *store, nullptr, app.blocking(),
                                     result.operation_id, chunk_size);
            }
        }
    }

    const std::uint64_t n = included.size();
    // With 10 entries and a chunk size of 4, the remainder is 2, so index 2 goes out with the
    // entries [8, 10). A total that divides evenly, zero included, sends nothing here.
    if (n % chunk_size != 0) {
        emit_scan_progress(app, result.operation_id, n / chunk_size, included,
                           static_cast<std::size_t>(n - n % chunk_size), static_cast<std::size_t>(n), analysis);
    }
    return result;
}

}  // namespace ondrel
