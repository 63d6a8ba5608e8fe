#pragma once
// A signature stands for one release: its trusted comment names the version and the file, and both must
// be what the feed offers. Without this a feed could offer a newer version number with an older build
// that was once validly signed, and users would be taken back to it.

#include <optional>
#include <string>
#include <string_view>

#include "base/app_error.hpp"

namespace ondrel::updater {

// The last segment of the address's path (query and fragment left out); nullopt when it names no file.
std::optional<std::string> offered_file_name(std::string_view url);

// The (already verified) trusted comment against the offered version and address.
Status check_release_binding(std::string_view trusted_comment, const std::string& offered_version,
                             const std::string& offered_url);

}  // namespace ondrel::updater
