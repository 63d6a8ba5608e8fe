/*
 * Scans one file or a folder tree for documents and counts what it includes and leaves out.
 * walk_scan_root checks the path and the grant; scan_granted_root then opens the root through the
 * grant and either classifies a single file or runs walk_scan_tree. classify_scan_file decides on
 * each file, and accepted candidates go to a ScanCollector, which fills the entry list. The
 * analysis is shared along this path and must count a candidate before the collector gets it. A
 * folder's identity is noted when it is listed and compared when it is opened, so one swapped in
 * between ends the scan with an error.
 */
#include "services/file_bank/scan/walk.hpp"

#include <array>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <linux/limits.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "base/text/lossy_path.hpp"
#include "base/text/utf8.hpp"
#include "platform/locale/unicode_lower.hpp"
#include "platform/random/uuid.hpp"
#include "services/file_bank/file_kinds.hpp"
#include "services/file_bank/scan/collect.hpp"
#include "services/fs/checked_roots.hpp"
#include "services/fs/cloud_sync.hpp"
#include "services/fs/grant_registry.hpp"
#include "services/fs/io_retry.hpp"
#include "services/fs/operation_verification.hpp"
#include "services/path_validator/ingest_exclusion.hpp"

namespace ondrel {

namespace {

// Lower case, because extensions are lowered before they are looked up here.
constexpr std::array<std::string_view, 11> kScanExtensions = {"pdf",  "jpg", "jpeg", "png", "gif", "docx",
                                                              "xlsx", "txt", "md",   "csv", "tsv"};

bool valid_text(std::string_view s) { return text::is_valid_utf8_without_nul(s); }

// A name that is no valid text becomes empty, as it does for entries in walk_scan_tree.
std::string last_component_text(const std::filesystem::path& p) {
    const std::string name = p.filename().string();
    return valid_text(name) ? name : std::string();
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// One directory's entry names, and the open directory through which their metadata is read.
struct Listing {
    // Owns the descriptor that dirfd returns, so the listing must outlive the metadata reads made
    // through it.
    std::unique_ptr<DIR, DirCloser> dir;
    std::vector<std::string> names;
};

// `below` is "" for the tree's own folder.
Result<Listing> list_directory(const ScanTree& tree, const std::string& below, const std::filesystem::path& shown,
                               const FileIdentity& expected, const FsOperationConfig& config, const FsEnv& env) {
    // Opening and reading are both inside the attempt, and each attempt fills its own Listing, so
    // a retry after a half-read folder gives no name twice.
    auto listed = with_io_retry("read_dir " + text::path_to_string_lossy(shown), config, env, [&]() -> Result<Listing> {
        const auto failure = [&](int err) {
            return AppError::file_system(
                fmt::format("Failed to read directory {}: {}", text::path_to_string_lossy(shown), fs_error_text(err)));
        };
        UniqueFd fd;
        if (const int err = open_beneath_no_links(tree.base->get(), below, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, fd);
            err != 0) {
            // A link met on the way, or no folder where one was listed: replaced after it was listed.
            return fail(failure(err == ELOOP || err == EXDEV || err == ENOTDIR ? kChangedSinceCheck : err));
        }
        // The identity is taken from the open descriptor that readdir will use, so the folder
        // compared is the folder listed.
        if (identity_of(fd.get()) != expected) return fail(failure(kChangedSinceCheck));
        Listing out{std::unique_ptr<DIR, DirCloser>(::fdopendir(fd.get())), {}};
        if (!out.dir) return fail(failure(errno));
        // The stream owns the descriptor from here on; without the release both fd and DirCloser
        // would close it. Had fdopendir failed, fd would still close it.
        fd.release();
        for (;;) {
            // readdir returns null both at the end and on an error, and leaves errno alone at the
            // end, so only a cleared errno tells the two apart.
            errno = 0;
            const dirent* e = ::readdir(out.dir.get());
            if (e == nullptr) {
                if (errno != 0) return fail(failure(errno));
                return out;
            }
            const std::string_view name = e->d_name;
            if (name != "." && name != "..") out.names.emplace_back(name);
        }
    });
    if (!listed) return fail(listed.error());
    return std::move(listed->value);
}

// A path the system cannot take whole: nothing could be done with it later, so the walk leaves it.
bool too_long_for_the_system(const std::filesystem::path& p) { return p.native().size() >= PATH_MAX; }

}  // namespace

// Spends the result: the entries are moved out, while the id and the counts are copied.
json::Json ScanResult::into_json() && {
    return {{"operationId", operation_id},
            {"includedFiles", entries_into_json(std::move(included_files))},
            {"analysis", analysis.to_json()}};
}

// Bucket and total rise together here and in the excluding branches of classify_scan_file, so
// total_excluded stays the sum of the buckets.
void count_excluded_file(const std::string& name, ScanAnalysis& analysis) {
    ++analysis.excluded_count_by_extension[std::string(excluded_name_bucket(name))];
    ++analysis.total_excluded;
}

// Counts the file once, as included or excluded, and returns a candidate only when it is included.
// The caller must fill in below and identity, which the sidecar check uses to open the file and to
// compare it with the one listed.
std::optional<ScanCandidate> classify_scan_file(const std::filesystem::path& path, const std::string& name,
                                                const FileMeta& meta, ScanAnalysis& analysis) {
    if (is_excluded_file_name(name, meta)) {
        count_excluded_file(name, analysis);
        return std::nullopt;
    }
    // A pipe, socket or device is no document, whatever its name: it is never opened.
    if (S_ISFIFO(meta.mode) || S_ISSOCK(meta.mode) || S_ISCHR(meta.mode) || S_ISBLK(meta.mode)) {
        ++analysis.excluded_count_by_extension[std::string(kSpecialFileBucket)];
        ++analysis.total_excluded;
        return std::nullopt;
    }
    // Taken from the path and not from name, which is empty when the whole name is no valid text;
    // the extension alone can still be valid.
    const std::string component = path.filename().string();
    const auto dot = component.rfind('.');
    // README has no dot and "notes." nothing after it, so both count as without extension, as does
    // a name whose only dot comes first. For report.v2.PDF the last dot counts, and the extension
    // becomes pdf.
    if (dot == std::string::npos || dot == 0 || dot + 1 == component.size() || !valid_text(component.substr(dot + 1))) {
        ++analysis.excluded_count_by_extension["(no extension)"];
        ++analysis.total_excluded;
        return std::nullopt;
    }
    const std::string extension = text::to_lower_unicode(component.substr(dot + 1));
    if (std::find(kScanExtensions.begin(), kScanExtensions.end(), extension) == kScanExtensions.end()) {
        ++analysis.excluded_count_by_extension[extension];
        ++analysis.total_excluded;
        return std::nullopt;
    }
    ++analysis.included_count_by_extension[extension];
    ++analysis.total_included;
    return ScanCandidate{name, text::path_to_string_lossy(path), extension, meta.size, {}, {}};
}

// Goes depth first with its own stack, so deep nesting uses heap memory and not call depth. A
// folder that cannot be listed ends the walk with an error, while an entry without readable
// metadata is only counted. After an error the analysis keeps the counts made so far.
Status walk_scan_tree(const ScanTree& tree, bool include_subfolders, const FsEnv& env, ScanAnalysis& analysis,
                      const std::function<void(ScanCandidate)>& take) {
    const FsOperationConfig config;
    struct Pending {
        std::string below;
        std::filesystem::path shown;
        FileIdentity identity;
    };
    std::vector<Pending> stack{{std::string(), tree.shown, tree.identity}};
    // Bind mounts can make a folder its own descendant; each directory is listed once.
    std::set<std::pair<dev_t, ino_t>> listed{{tree.identity.dev, tree.identity.ino}};
    while (!stack.empty()) {
        // Taken out by value, because the push_back below may move the stack's storage while this
        // folder is still in use.
        const Pending dir = std::move(stack.back());
        stack.pop_back();
        const auto listing = list_directory(tree, dir.below, dir.shown, dir.identity, config, env);
        if (!listing) return fail(listing.error());
        const int dir_fd = ::dirfd(listing->dir.get());
        for (const auto& raw_name : listing->names) {
            std::filesystem::path path = dir.shown / raw_name;
            // One status call per entry, relative to the open folder; the size comes from it too.
            const auto meta = symlink_metadata_at(dir_fd, raw_name.c_str());
            // The metadata was read by bare name from the open folder, so it can be there even
            // when the whole path is too long. PATH_MAX includes the closing zero byte, so a path
            // of exactly that many bytes is already too long.
            if (meta && too_long_for_the_system(path)) {
                // Its name and the folder it is in: the log keeps only the last name of a path.
                spdlog::warn("{} {} in {}: its path is longer than the system allows ({} bytes)",
                             meta->is_dir && !meta->is_link ? "Could not enter the folder" : "Left out",
                             text::path_to_string_lossy(raw_name), text::path_to_string_lossy(dir.shown), PATH_MAX);
                ++analysis.unreadable_count;
                continue;
            }
            if (!meta) {
                spdlog::warn("Failed to read metadata for {}: {}", text::path_to_string_lossy(path),
                             meta.error().message());
                ++analysis.unreadable_count;
                continue;
            }
            // Kept relative to the tree's base, with no leading slash: c.pdf in the top folder
            // stays "c.pdf", and in a/b it becomes "a/b/c.pdf".
            std::string below = dir.below.empty() ? raw_name : dir.below + '/' + raw_name;
            // Links are tested first and only counted, so the walk does not enter a folder through
            // one.
            if (meta->is_link) {
                ++analysis.symlink_count;
            } else if (meta->is_dir) {
                // Hidden folders are passed over without being counted. The test applies only to
                // names that are valid text.
                if (valid_text(raw_name) && (raw_name.starts_with('.') || meta->hidden)) continue;
                ++analysis.subdirectory_count;
                // The insert comes last, so a folder is marked as listed only when it is also
                // pushed. A folder met again by another path, or a cloud placeholder, is still
                // counted but not entered.
                if (include_subfolders && !is_cloud_placeholder(path, env) &&
                    listed.insert({meta->dev, meta->ino}).second) {
                    stack.push_back({std::move(below), std::move(path), {meta->dev, meta->ino}});
                }
            } else {
                const std::string name = valid_text(raw_name) ? raw_name : std::string();
                auto candidate = classify_scan_file(path, name, *meta, analysis);
                if (!candidate) continue;
                candidate->below = std::move(below);
                candidate->identity = {meta->dev, meta->ino};
                // The file is already counted at this point, which the collector relies on: when
                // this candidate fills a chunk, it copies the analysis for that chunk's event.
                take(std::move(*candidate));
            }
        }
    }
    return {};
}

Result<ScanResult> walk_scan_root(const ScanContext& context, const FileBankGrantRegistry& grants,
                                  const FileBankScanRequest& request) {
    const FsOperationConfig config;
    const FsEnv env(context.clock);
    const std::filesystem::path root(request.path);

    // Tested before the token, so a request with neither a valid path nor a token is told about
    // the path.
    if (!verify_path_exists(root, config, env)) return fail(AppError::path_validation("Path does not exist"));
    if (!request.grant_token) return fail(AppError::path_validation("grant_token is required"));
    const auto grant = grants.resolve_in_grant(*request.grant_token, root);
    if (!grant) return fail(grant.error());
    return scan_granted_root(context, request, *grant);
}

Result<ScanResult> scan_granted_root(const ScanContext& context, const FileBankScanRequest& request,
                                     const GrantResolution& grant) {
    // A chunk size of 0 is raised to 1, because the collector and the remainder below divide by
    // it.
    const std::uint64_t chunk_size =
        request.chunk_size ? std::max<std::uint64_t>(*request.chunk_size, 1) : kDefaultScanChunkSize;
    const bool include_subfolders = request.include_subfolders.value_or(true);
    const FsOperationConfig config;
    const FsEnv env(context.clock);
    const std::filesystem::path root(request.path);
    const auto root_meta = metadata_with_retry(root, config, env);
    if (!root_meta) return fail(root_meta.error());
    const auto store = context.open_store();
    if (!store) return fail(store.error());

    ScanResult result;
    result.operation_id = new_uuid_v4();
    // The collector holds a reference to this list, so each collector lives in an inner block and
    // is gone before the result is returned.
    auto& included = result.included_files;
    auto& analysis = result.analysis;

    // The scanned item is reached from the grant's opened folder, never by its text again.
    const CheckedRoots roots(grant.granted_roots);
    const auto changed = [&] {
        return AppError::io(text::path_to_string_lossy(root) + ": " + fs_error_text(kChangedSinceCheck));
    };

    // An excluded root counts as one excluded file, even when it is a folder, and nothing below it
    // is looked at.
    if (is_excluded_from_ingest(root, grant.picked_root, *root_meta)) {
        count_excluded_file(last_component_text(root), analysis);
    } else if (root_meta->is_dir) {
        UniqueFd opened;
        if (const int err = roots.open(root, O_RDONLY | O_DIRECTORY, opened); err != 0) {
            // No granted folder, as the grant holds it, reaches the root any more.
            if (err == kLeftAnchor) return fail(AppError::path_outside_grant(text::path_to_string_lossy(root)));
            return fail(AppError::io(text::path_to_string_lossy(root) + ": " + fs_error_text(err)));
        }
        const FileIdentity identity{root_meta->dev, root_meta->ino};
        // The metadata came from the path and the handle from the grant's folder; if they differ,
        // the root was replaced in between.
        if (identity_of(opened.get()) != identity) return fail(changed());
        // The base handle is shared because the collector's workers open the candidates through it
        // on other threads.
        const ScanTree tree{std::make_shared<const UniqueFd>(std::move(opened)), root, identity};
        ScanCollector collector(included, *store, &context.events, context.blocking, result.operation_id, chunk_size,
                                tree.base);
        if (auto walked = walk_scan_tree(tree, include_subfolders, env, analysis,
                                         [&](ScanCandidate c) { collector.add(std::move(c), analysis); });
            !walked) {
            return fail(walked.error());
        }
        // Needed before the list is read below: the last candidates may not fill a chunk, and
        // earlier chunks may still be waiting for their checks.
        collector.finish();
    } else {
        // Looks at the name itself, so a root that is a link to a file is recognised here and
        // gives no entry.
        const auto own = symlink_metadata(root);
        if (!own) return fail(AppError::io(own.error().message()));
        if (!own->is_link) {
            auto candidate = classify_scan_file(root, last_component_text(root), *own, analysis);
            if (candidate) {
                const auto entry = roots.entry_for(root);
                if (!entry) return fail(entry.error());
                FsEntry::Parent folder;
                if (const int err = entry->parent(folder); err != 0) {
                    return fail(AppError::io(text::path_to_string_lossy(root) + ": " + fs_error_text(err)));
                }
                // The handle is the file's parent folder, so the bare name is the whole path below
                // it.
                candidate->below = folder.name;
                candidate->identity = {own->dev, own->ino};
                // Without events the collector sends nothing; the single entry is reported by the
                // remainder below when chunk_size is above 1.
                ScanCollector collector(included, *store, nullptr, context.blocking, result.operation_id, chunk_size,
                                        std::make_shared<const UniqueFd>(std::move(folder.fd)));
                collector.add(std::move(*candidate), analysis);
                collector.finish();
            }
        }
    }

    const std::uint64_t n = included.size();
    // With 250 entries and a chunk size of 100, the collector has sent chunks 0 and 1, and this
    // sends chunk 2 with entries 200 to 249 and the final counts. An empty result or an exact
    // multiple sends nothing here.
    if (n % chunk_size != 0) {
        emit_scan_progress(context.events, result.operation_id, n / chunk_size, included,
                           static_cast<std::size_t>(n - n % chunk_size), static_cast<std::size_t>(n), analysis);
    }
    return result;
}

}  // namespace ondrel
