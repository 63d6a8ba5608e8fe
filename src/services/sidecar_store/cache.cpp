/*
 * Stores values by digest and finds them through per-key index buckets that are only ever appended
 * to. A write puts the bytes in a temp file, renames it to its digest path and only then appends
 * an index record, so a record is not written before its content is in place. A read replays the
 * key's bucket from top to bottom, lets the last valid record decide, then loads the content and
 * checks its digest. A removal is just another record, one without integrity. Nothing in this code
 * takes a lock.
 */
#include "services/sidecar_store/cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json/bounded.hpp"
#include "base/text/lossy_path.hpp"
#include "platform/fs/unique_fd.hpp"
#include "services/sidecar_store/integrity.hpp"
#include "services/sidecar_store/paths.hpp"

namespace ondrel::sidecar {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kReadPrefix = "Sidecar cache read failed: ";
constexpr std::string_view kWritePrefix = "Sidecar cache write failed: ";
constexpr std::string_view kRemovePrefix = "Sidecar cache remove failed: ";

AppError cache_error(std::string_view prefix, const std::string& text) {
    return AppError::file_system(std::string(prefix) + text);
}

std::string shown(const fs::path& p) { return text::path_to_string_lossy(p); }

// A clock set before 1970 gives 0 instead of wrapping to a huge number; the time goes into the
// record as an unsigned integer, which read_record insists on.
std::uint64_t now_ms(const Clock& clock) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall_now().time_since_epoch()).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// write may accept only part of the bytes or be interrupted by a signal, so the loop carries on
// from the first byte not yet written.
bool write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

enum class ReadOutcome { Ok, NotFound, Failed };

ReadOutcome read_whole(const fs::path& p, std::string& out) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    // ENOTDIR means that a parent in the path is a plain file, so the wanted file cannot exist
    // either. Other errors, such as missing permission, must stay apart from absence, or a read
    // would report an unreadable entry as no entry.
    if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? ReadOutcome::NotFound : ReadOutcome::Failed;
    UniqueFd guard(fd);
    out.clear();
    char buf[65536];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadOutcome::Failed;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return ReadOutcome::Ok;
}

bool is_unsigned_integer(const nlohmann::json& j, std::string_view name) {
    const auto it = j.find(name);
    return it != j.end() && it->is_number_unsigned();
}

// The record's integrity text, or none for a removal; false when the line is no record.
bool read_record(std::string_view text, std::string& key, std::optional<std::string>& integrity) {
    // The depth is checked before parsing, so deeply nested text never reaches the parser. The
    // parser is told not to throw, and bad JSON comes back as a discarded value.
    if (!json::text_within_depth(text)) return false;
    const auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    const auto k = j.find("key");
    const auto i = j.find("integrity");
    // A null integrity marks a removal, but a missing integrity member makes the line invalid.
    // Without that difference a malformed record could delete an entry.
    if (k == j.end() || !k->is_string() || i == j.end() || !(i->is_string() || i->is_null())) return false;
    if (!is_unsigned_integer(j, "time") || !is_unsigned_integer(j, "size") || !j.contains("metadata")) return false;
    key = k->get<std::string>();
    integrity = i->is_null() ? std::nullopt : std::optional<std::string>(i->get<std::string>());
    return true;
}

// Serves both writes and removals; the prefix makes an error name the operation that failed.
// Success is reported only after fsync.
Status append_record(const fs::path& cache_dir, std::string_view key, const std::optional<std::string>& integrity,
                     std::uint64_t size, const Clock& clock, std::string_view prefix) {
    const fs::path bucket = bucket_path(cache_dir, key);
    std::error_code ec;
    fs::create_directories(bucket.parent_path(), ec);
    if (ec) return fail(cache_error(prefix, "Failed to create index bucket directory: " + shown(bucket.parent_path())));
    const std::string line = bucket_record_line(key, integrity, now_ms(clock), size);
    const int fd = ::open(bucket.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return fail(cache_error(prefix, "Failed to create or open index bucket at " + shown(bucket)));
    UniqueFd guard(fd);
    // One write for the whole record, so concurrent appends never interleave inside it.
    const ssize_t n = ::write(fd, line.data(), line.size());
    // A short write counts as failure and is not continued, because a second write could land
    // after another process's record. The torn line left behind does no harm: its checksum will
    // not match, and the next record opens with its own newline.
    if (n != static_cast<ssize_t>(line.size()) || ::fsync(fd) != 0) {
        return fail(cache_error(prefix, "Failed to write to index bucket at " + shown(bucket)));
    }
    return {};
}

}  // namespace

fs::path bucket_path(const fs::path& cache_dir, std::string_view key) {
    const std::string k = sha1_hex(key);
    return cache_dir / "index-v5" / k.substr(0, 2) / k.substr(2, 2) / k.substr(4);
}

fs::path content_path(const fs::path& cache_dir, std::string_view algorithm, std::string_view digest_hex) {
    return cache_dir / "content-v2" / std::string(algorithm) / std::string(digest_hex.substr(0, 2)) /
           std::string(digest_hex.substr(2, 2)) / std::string(digest_hex.substr(4));
}

// The JSON is put together by hand because nlohmann::json would sort the members, and the checksum
// covers the exact bytes. Removing key "a" at time 5 gives
// {"key":"a","integrity":null,"time":5,"size":0,"metadata":null,"raw_metadata":null}, preceded by
// a newline, its SHA-256 in hex and a tab.
std::string bucket_record_line(std::string_view key, const std::optional<std::string>& integrity, std::uint64_t time_ms,
                               std::uint64_t size) {
    const auto text = [](std::string_view s) {
        return nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    const std::string record = "{\"key\":" + text(key) + ",\"integrity\":" + (integrity ? text(*integrity) : "null") +
                               ",\"time\":" + std::to_string(time_ms) + ",\"size\":" + std::to_string(size) +
                               ",\"metadata\":null,\"raw_metadata\":null}";
    return "\n" + sha256_hex(record) + "\t" + record;
}

Result<std::optional<std::string>> sidecar_cache_read(const fs::path& cache_dir, std::string_view key) {
    const fs::path bucket = bucket_path(cache_dir, key);
    std::string index;
    switch (read_whole(bucket, index)) {
        // Without a bucket file the key has no entry, which is an ordinary result and not an
        // error.
        case ReadOutcome::NotFound: return std::optional<std::string>();
        case ReadOutcome::Failed:
            return fail(cache_error(kReadPrefix, "Failed to read index bucket entries from " + shown(bucket)));
        case ReadOutcome::Ok: break;
    }

    std::optional<Integrity> current;
    std::istringstream lines(index);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line that fails any check below is skipped, not reported, so one damaged record does
        // not hide the others. The empty first line, left by the newline that opens each record,
        // drops out at the tab test.
        if (!text::is_valid_utf8(line)) continue;
        const auto tab = line.find('\t');
        // Exactly one tab is allowed. A tab inside a key is escaped by the JSON writer, so a
        // well-formed record holds none of its own.
        if (tab == std::string::npos || line.find('\t', tab + 1) != std::string::npos) continue;
        const std::string_view checksum = std::string_view(line).substr(0, tab);
        const std::string_view record = std::string_view(line).substr(tab + 1);
        if (checksum != sha256_hex(record)) continue;
        std::string record_key;
        std::optional<std::string> integrity_text;
        if (!read_record(record, record_key, integrity_text)) continue;
        // The bucket is chosen by hash alone, so the key inside the record has the last word.
        if (record_key != key) continue;
        // Later records override earlier ones: write A, remove, write B yields B, while write A,
        // write B, remove yields none. A record whose integrity text cannot be parsed leaves the
        // previous result standing.
        if (!integrity_text) {
            current.reset();
        } else if (auto parsed = parse_integrity(*integrity_text)) {
            current = std::move(parsed);
        }
    }
    if (!current) return std::optional<std::string>();

    const fs::path content = content_path(cache_dir, current->algorithm_name(), to_hex(current->digest));
    std::string bytes;
    // Here even a missing file is an error, because a valid record promised that the content
    // exists.
    if (read_whole(content, bytes) != ReadOutcome::Ok) {
        return fail(cache_error(kReadPrefix, "Failed to read contents for file at " + shown(content)));
    }
    // Hashed with the algorithm the record names, which need not be the SHA-256 that writes use.
    const Integrity actual{current->algorithm, digest_bytes(current->algorithm, bytes)};
    if (actual.digest != current->digest) {
        return fail(cache_error(kReadPrefix, "Integrity check failed.\n\tWanted: " + current->to_string() +
                                                 "\n\tActual: " + actual.to_string()));
    }
    return std::optional<std::string>(std::move(bytes));
}

Status sidecar_cache_write(const fs::path& cache_dir, std::string_view key, std::string_view value,
                           const Clock& clock) {
    // The temp directory lies inside the cache so that the later rename normally stays within one
    // file system; rename cannot cross from one to another.
    const fs::path tmp_dir = cache_dir / "tmp";
    std::error_code ec;
    fs::create_directories(tmp_dir, ec);
    if (ec) {
        return fail(
            cache_error(kWritePrefix, "Failed to create cache directory for temporary files, at " + shown(tmp_dir)));
    }
    // mkstemp overwrites the six X characters in place, so it needs a writable buffer, and
    // tmp_path may be taken from it only after the call.
    std::string tmp_name = (tmp_dir / "XXXXXX").string();
    const int fd = ::mkstemp(tmp_name.data());
    if (fd < 0) return fail(cache_error(kWritePrefix, "Failed to create a temp file at " + shown(tmp_dir)));
    UniqueFd guard(fd);
    const fs::path tmp_path = tmp_name;
    const auto drop_tmp = [&] { ::unlink(tmp_path.c_str()); };

    if (!write_all(fd, value)) {
        drop_tmp();
        return fail(cache_error(kWritePrefix, fmt::format("Failed to write to cache data for key {} for cache at {}",
                                                          key, shown(cache_dir))));
    }
    const std::uint64_t written = value.size();
    const Integrity integrity = compute_integrity(value);
    // The data is synced and the file closed before the rename, so the digest path is not given to
    // bytes that failed to reach the disk. From here up to the rename, every failure must also
    // delete the temp file.
    if (::fsync(fd) != 0 || guard.close_now() != 0) {
        drop_tmp();
        return fail(cache_error(kWritePrefix, "Error while closing cache contents"));
    }

    const fs::path content = content_path(cache_dir, integrity.algorithm_name(), to_hex(integrity.digest));
    fs::create_directories(content.parent_path(), ec);
    if (ec) {
        drop_tmp();
        return fail(cache_error(kWritePrefix, "building directory " + shown(content.parent_path()) + " failed"));
    }
    // Equal bytes share one file, so replacing a file of the same digest changes nothing.
    if (::rename(tmp_path.c_str(), content.c_str()) != 0) {
        // A failed rename is forgiven when the digest path already exists. The temp file is
        // dropped in both cases, since nothing else would remove it.
        const bool present = fs::exists(content, ec);
        drop_tmp();
        if (!present) return fail(cache_error(kWritePrefix, "persisting file " + shown(content) + " failed"));
    }
    if (written != value.size()) {
        return fail(cache_error(kWritePrefix,
                                fmt::format("Size check failed.\n\tWanted: {}\n\tActual: {}", value.size(), written)));
    }
    // Appended last: if any step above fails, the index still leads to the key's previous value.
    return append_record(cache_dir, key, integrity.to_string(), written, clock, kWritePrefix);
}

Status sidecar_cache_remove(const fs::path& cache_dir, std::string_view key, const Clock& clock) {
    return append_record(cache_dir, key, std::nullopt, 0, clock, kRemovePrefix);
}

Status sidecar_cache_remove_entries(const fs::path& cache_dir, std::string_view store_key, const Clock& clock) {
    for (const std::string& key : {sidecar_json_key(store_key), sidecar_md_key(store_key)}) {
        // Reading first keeps removal records out of buckets that have no live entry. The read
        // also verifies the content, so a digest mismatch ends the loop before the next key is
        // tried.
        auto present = sidecar_cache_read(cache_dir, key);
        if (!present) return fail(present.error());
        if (!*present) continue;
        if (auto removed = sidecar_cache_remove(cache_dir, key, clock); !removed) return removed;
    }
    return {};
}

}  // namespace ondrel::sidecar
