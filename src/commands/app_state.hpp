#pragma once
// Shared values of the process, one per type, registered at start-up and owned until exit.

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace ondrel {

class AppState {
public:
    // False when a value of this type is already registered (the first one stays).
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    template <class T>
    std::shared_ptr<T> try_get() const {
        std::lock_guard lock(mutex_);
        const auto it = values_.find(std::type_index(typeid(T)));
        if (it == values_.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

    template <class T>
    T& get() const {
        auto p = try_get<T>();
        if (!p) throw std::logic_error(std::string("state not registered: ") + typeid(T).name());
        return *p;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace ondrel
