#include "services/pdf_export/output_tokens.hpp"

#include "platform/random/uuid.hpp"

namespace ondrel {

namespace {
AppError poisoned_error() { return AppError::file_system("PDF token registry lock poisoned."); }
AppError invalid_token() { return AppError::path_validation("PDF output token is invalid or expired."); }
}  // namespace

template <class F>
auto PdfOutputTokenRegistry::locked(F&& f) {
    std::lock_guard lock(mutex_);
    try {
        return f();
    } catch (...) {
        poisoned_ = true;
        throw;
    }
}

Result<std::string> PdfOutputTokenRegistry::register_token(std::filesystem::path output_path, std::string window_label,
                                                           Clock::SteadyTime now) {
    std::string token = new_uuid_v4();
    return locked([&]() -> Result<std::string> {
        if (poisoned_) return fail(poisoned_error());
        entries_.insert_or_assign(token, Entry{std::move(output_path), std::move(window_label), now});
        return token;
    });
}

Result<std::filesystem::path> PdfOutputTokenRegistry::take(const std::string& token, const std::string& window_label,
                                                           Clock::SteadyTime now) {
    auto entry = locked([&]() -> Result<std::optional<Entry>> {
        if (poisoned_) return fail(poisoned_error());
        const auto it = entries_.find(token);
        if (it == entries_.end()) return std::optional<Entry>{};
        Entry e = std::move(it->second);
        entries_.erase(it);
        return std::optional<Entry>{std::move(e)};
    });
    if (!entry) return fail(entry.error());
    if (!*entry || (*entry)->window_label != window_label || now - (*entry)->created_at > kPdfOutputTokenLifetime) {
        return fail(invalid_token());
    }
    return std::move((*entry)->output_path);
}

Status PdfOutputTokenRegistry::remove(const std::string& token) {
    return locked([&]() -> Status {
        if (poisoned_) return fail(poisoned_error());
        entries_.erase(token);
        return {};
    });
}

void PdfOutputTokenRegistry::discard(const std::string& token) {
    locked([&] {
        if (!poisoned_) entries_.erase(token);
    });
}

void PdfOutputTokenRegistry::poison_for_test() {
    std::lock_guard lock(mutex_);
    poisoned_ = true;
}

}  // namespace ondrel
