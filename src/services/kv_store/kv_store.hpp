#pragma once
// The page's key-value stores: one JSON object per file in the app data folder, kept in memory
// and written whole (atomically, mode 0600) when the page saves.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/app_error.hpp"

namespace ondrel::kv_store {

using Json = nlohmann::ordered_json;

class KvStore {
public:
    KvStore(std::filesystem::path file, Json defaults) : file_(std::move(file)), defaults_(std::move(defaults)) {}

    // Reads the file; a missing file is an empty store (the defaults). Refuses links and non-objects.
    Status reload();
    Status save() const;

    void set(const std::string& key, Json value);
    std::optional<Json> get(const std::string& key) const;
    bool has(const std::string& key) const;
    bool erase(const std::string& key);
    void clear();
    // Back to the defaults given when the store was loaded first.
    void reset();
    std::vector<std::string> keys() const;
    Json entries() const;  // the whole object
    std::size_t length() const;

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    Json defaults_;
    mutable std::mutex mutex_;
    Json data_ = Json::object();
};

class KvStoreCatalogue {
public:
    explicit KvStoreCatalogue(std::filesystem::path dir) : dir_(std::move(dir)) {}

    // The store of that name, read from disk the first time; every later call shares it.
    Result<std::shared_ptr<KvStore>> open(std::string_view name, const Json& defaults = Json::object());
    // Only a store already open.
    std::shared_ptr<KvStore> find(std::string_view name) const;

private:
    std::filesystem::path dir_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<KvStore>, std::less<>> stores_;
};

}  // namespace ondrel::kv_store
