#pragma once
// Random version-4 UUIDs and the check of a UUID's text form.

#include <string>
#include <string_view>

namespace ondrel {

// A random version-4 UUID in its 36-character lower-case hyphenated form.
std::string new_uuid_v4();

// True for the 36-character hyphenated form of any UUID (either letter case).
bool is_uuid_text(std::string_view text);

}  // namespace ondrel
