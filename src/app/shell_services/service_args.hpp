#pragma once
// Arguments of a shell-service call, taken with the same texts as the commands' arguments.

#include <stdexcept>
#include <string>
#include <string_view>

#include "base/app_error.hpp"
#include "base/json/strict_reader.hpp"

namespace ondrel {

// Thrown for an argument that cannot be taken; the bridge answers its text.
class ServiceArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ServiceArgs {
public:
    ServiceArgs(const json::Json& args, std::string key) : args_(args), key_(std::move(key)) {}

    template <class T>
    T get(std::string_view name) const {
        const json::Json* v = args_.is_object() && args_.contains(name) ? &args_[std::string(name)] : nullptr;
        if (v == nullptr) {
            if constexpr (json::IsOptional<T>::value) {
                return std::nullopt;
            } else {
                throw ServiceArgumentError("invalid args `" + std::string(name) + "` for command `" + key_ +
                                           "`: command " + key_ + " missing required key " + std::string(name));
            }
        }
        try {
            return json::read<T>(*v);
        } catch (const json::ReadError& e) {
            throw ServiceArgumentError("invalid args `" + std::string(name) + "` for command `" + key_ +
                                       "`: " + e.what());
        }
    }

    // Any JSON value; absent reads as null.
    json::Json value(std::string_view name) const {
        if (!args_.is_object() || !args_.contains(name)) return nullptr;
        return args_[std::string(name)];
    }

private:
    const json::Json& args_;
    std::string key_;
};

// A service failure towards the page: the error's message as text.
inline json::Json service_error(const AppError& e) { return json::Json(e.message()); }

}  // namespace ondrel
