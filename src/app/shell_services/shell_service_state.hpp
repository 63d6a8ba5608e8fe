#pragma once
// What the shell services keep between calls, shared by all of them.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "app/shell_services/resource_table.hpp"
#include "services/kv_store/kv_store.hpp"

namespace ondrel {

// Which window listens to which event, by the page's listener id.
class EventListeners {
public:
    std::uint64_t add(std::string window, std::string event);
    bool remove(std::string_view window, std::uint64_t id);
    std::set<std::string> windows_listening(std::string_view event) const;

private:
    struct Listener {
        std::string window;
        std::string event;
    };
    mutable std::mutex mutex_;
    std::uint64_t next_ = 1;
    std::map<std::uint64_t, Listener> listeners_;
};

struct ShellServiceState {
    ResourceTable resources;
    EventListeners listeners;

    // The stores live in the app data folder; made on first use.
    kv_store::KvStoreCatalogue& stores(const std::filesystem::path& data_dir);

private:
    std::mutex stores_mutex_;
    std::unique_ptr<kv_store::KvStoreCatalogue> stores_;
};

}  // namespace ondrel
