/*
 * Keeps named JSON objects in memory and moves them to and from disk as whole files. The catalogue
 * checks a name, loads its store once and hands out the same shared store afterwards. Changes
 * touch only memory until save writes them, and reload replaces memory with what the file holds.
 * Each store guards its data with its own mutex, separate from the one that guards the catalogue's
 * map.
 */
#include "services/kv_store/kv_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/json/bounded.hpp"
#include "platform/fs/atomic_replace.hpp"
#include "platform/fs/private_files.hpp"
#include "platform/fs/unique_fd.hpp"
#include "services/kv_store/store_name.hpp"

namespace ondrel::kv_store {

namespace {

// Checked after each block is added: exactly 16777216 bytes pass and one more is refused, so
// memory use exceeds the limit by at most one buffer.
constexpr std::size_t kMaxStoreBytes = 16 * 1024 * 1024;

// Absent file: nullopt. The file is opened without following a link.
Result<std::optional<std::string>> read_store_file(const std::filesystem::path& file) {
    // O_NOFOLLOW covers the last part of the path only; a link there makes the open fail with an
    // errno other than ENOENT, so it is an error and not an empty store.
    const UniqueFd owner(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const int fd = owner.get();
    if (fd < 0) {
        if (errno == ENOENT) return std::optional<std::string>{};
        return fail(AppError::from_errno(errno));
    }
    struct stat st {};
    // Asked of the open descriptor, so the file checked is the very file read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return fail(AppError::io("Store file " + file.filename().string() + " is not a regular file"));
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(AppError::from_errno(errno));
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > kMaxStoreBytes) {
            return fail(AppError::io("Store file " + file.filename().string() + " is too large"));
        }
    }
    return std::optional<std::string>(std::move(text));
}

}  // namespace

// Reads and parses into a local value before taking the lock, so a failure leaves the data in
// memory as it was.
Status KvStore::reload() {
    auto text = read_store_file(file_);
    if (!text) return fail(text.error());
    // The defaults stand in for a missing file and are not merged: with defaults {"a":1}, a file
    // holding {"b":2} gives just {"b":2}. A file that exists but is empty fails to parse.
    Json data = defaults_;
    if (*text) {
        // Comes before the parse, so text nested too deeply is refused without being handed to the
        // parser.
        if (!json::text_within_depth(**text)) {
            return fail(AppError::serialization("Store file " + file_.filename().string() +
                                                " is not valid JSON: " + json::depth_error_text()));
        }
        try {
            data = Json::parse(**text);
        } catch (const nlohmann::json::exception& e) {
            return fail(
                AppError::serialization("Store file " + file_.filename().string() + " is not valid JSON: " + e.what()));
        }
        if (!data.is_object()) {
            return fail(
                AppError::serialization("Store file " + file_.filename().string() + " does not hold an object"));
        }
    }
    std::lock_guard lock(mutex_);
    data_ = std::move(data);
    return {};
}

Status KvStore::save() const {
    std::string text;
    {
        // Held only while the text is made, so the slower disk work does not block readers and
        // writers of the store.
        std::lock_guard lock(mutex_);
        // Invalid UTF-8 in a string is written as the replacement character; the default handler
        // would throw here.
        text = data_.dump(2, ' ', false, Json::error_handler_t::replace);
    }
    if (auto s = ensure_private_dir(file_.parent_path()); !s) return s;
    return replace_file_atomically(file_, text, 0600);
}

void KvStore::set(const std::string& key, Json value) {
    std::lock_guard lock(mutex_);
    data_[key] = std::move(value);
}

std::optional<Json> KvStore::get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = data_.find(key);
    if (it == data_.end()) return std::nullopt;
    // Returns a copy, which stays valid after the lock is released.
    return *it;
}

bool KvStore::has(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return data_.contains(key);
}

bool KvStore::erase(const std::string& key) {
    std::lock_guard lock(mutex_);
    return data_.erase(key) > 0;
}

void KvStore::clear() {
    std::lock_guard lock(mutex_);
    // Leaves an empty object even when the store has defaults; reset is the one that brings those
    // back.
    data_ = Json::object();
}

void KvStore::reset() {
    std::lock_guard lock(mutex_);
    data_ = defaults_;
}

std::vector<std::string> KvStore::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [k, v] : data_.items()) out.push_back(k);
    return out;
}

Json KvStore::entries() const {
    std::lock_guard lock(mutex_);
    return data_;
}

std::size_t KvStore::length() const {
    std::lock_guard lock(mutex_);
    return data_.size();
}

Result<std::shared_ptr<KvStore>> KvStoreCatalogue::open(std::string_view name, const Json& defaults) {
    if (auto s = check_store_name(name); !s) return fail(s.error());
    if (!defaults.is_object()) return fail(AppError::serialization("Store defaults must be an object"));
    // Held through the load, so two callers opening the same name cannot end up with two stores.
    std::lock_guard lock(mutex_);
    // The defaults of a later call are ignored, since the store already exists.
    if (const auto it = stores_.find(name); it != stores_.end()) return it->second;
    auto store = std::make_shared<KvStore>(dir_ / std::string(name), defaults);
    // A store that fails to load is not kept, so the next open reads the file again.
    if (auto s = store->reload(); !s) return fail(s.error());
    stores_.emplace(std::string(name), store);
    return store;
}

std::shared_ptr<KvStore> KvStoreCatalogue::find(std::string_view name) const {
    // A bad name gives the same null as a store that is not open.
    if (!check_store_name(name)) return nullptr;
    std::lock_guard lock(mutex_);
    const auto it = stores_.find(name);
    return it == stores_.end() ? nullptr : it->second;
}

}  // namespace ondrel::kv_store
