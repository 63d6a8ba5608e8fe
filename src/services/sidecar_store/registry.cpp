/*
 * Opens the sidecar store once and hands out copies of it, and keeps the retention setting as text
 * that is parsed on reading.
 */
#include "services/sidecar_store/registry.hpp"

#include "base/text/unicode_space.hpp"
#include "services/sidecar_store/paths.hpp"

namespace ondrel {

Result<sidecar::SidecarStore> SidecarRegistry::load(const AppPaths& paths, Clock& clock) {
    std::lock_guard lock(mutex_);
    // Once the store is open, both arguments are ignored: it keeps the clock of the call that
    // opened it, which must therefore outlive it.
    if (store_) return *store_;
    auto root = sidecar::sidecar_root_dir(paths);
    if (!root) return fail(root.error());
    auto opened = sidecar::open_sidecar_store(*root, clock);
    if (!opened) return fail(opened.error());
    store_ = *opened;
    return *store_;
}

bool SidecarRegistry::is_open() const {
    std::lock_guard lock(mutex_);
    return store_.has_value();
}

void SidecarCachePolicy::set(std::string_view text) {
    // Parsed here only as a check; the result is dropped and read() parses the stored text again.
    if (!sidecar::parse_retention(text)) return;
    std::unique_lock lock(mutex_);
    text_ = std::string(text::trim_unicode(text));
}

sidecar::SidecarRetention SidecarCachePolicy::read() const {
    std::shared_lock lock(mutex_);
    // The fallback serves the initial empty text, since set() stores nothing that fails to parse.
    return sidecar::parse_retention(text_).value_or(sidecar::SidecarRetention::never());
}

std::string SidecarCachePolicy::text() const {
    std::shared_lock lock(mutex_);
    return text_;
}

}  // namespace ondrel
