/*
 * Checks that a store name is a single plain file name, and reports the first rule it breaks.
 */
#include "services/kv_store/store_name.hpp"

#include <string>

namespace ondrel::kv_store {

namespace {
Status refuse(std::string_view name, std::string_view why) {
    return fail(AppError::path_validation("Invalid store name `" + std::string(name) + "`: " + std::string(why)));
}
}  // namespace

Status check_store_name(std::string_view name) {
    if (name.empty()) return refuse(name, "it is empty");
    if (name.size() > 255) return refuse(name, "it is too long");
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
        return refuse(name, "it must be a file name, not a path");
    }
    // Covers "." and ".." as well as hidden names.
    if (name.front() == '.') return refuse(name, "it must not start with a dot");
    for (const char c : name) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
        // character.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return refuse(name, "it contains a control character");
    }
    return {};
}

}  // namespace ondrel::kv_store
