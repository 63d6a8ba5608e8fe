#pragma once
// Single-use PDF output tokens: the path chosen in a save dialog, bound to one export window label,
// valid for 300 seconds. The page only ever sees the token.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/app_error.hpp"
#include "platform/runtime/clock.hpp"

namespace ondrel {

inline constexpr std::chrono::seconds kPdfOutputTokenLifetime{300};

class PdfOutputTokenRegistry {
public:
    struct Entry {
        std::filesystem::path output_path;
        std::string window_label;
        Clock::SteadyTime created_at;
    };

    Result<std::string> register_token(std::filesystem::path output_path, std::string window_label,
                                       Clock::SteadyTime now);
    // Removes the entry whatever the outcome; only a poisoned lock leaves it in place.
    Result<std::filesystem::path> take(const std::string& token, const std::string& window_label,
                                       Clock::SteadyTime now);
    Status remove(const std::string& token);
    void discard(const std::string& token);

    // Marks the lock as poisoned, as when a holder ended abnormally.
    void poison_for_test();

private:
    template <class F>
    auto locked(F&& f);

    std::mutex mutex_;
    bool poisoned_ = false;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace ondrel
