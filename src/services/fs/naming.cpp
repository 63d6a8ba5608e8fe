/*
 * Picks file names that collide with nothing on disk or in a caller's reserved set, and checks the
 * characters a delimiter or destination name may hold. A search tries the wanted name first, then
 * splits it into parent, stem and extension and counts upward, asking the same free-name test
 * about each candidate. Character checks work on decoded scalar values, not bytes, and their
 * messages show the refused character in escaped form. Nothing is claimed on disk here, so an
 * answer holds only until something else takes the name.
 */
#include "services/fs/naming.hpp"

#include <fmt/format.h>

#include "base/text/lossy_path.hpp"
#include "platform/fs/path_components.hpp"

namespace ondrel {

namespace {

// Decodes valid UTF-8 into scalar values; callers pass checked text.
std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        char32_t c = 0;
        // The lead byte's high bits give the length and its low bits start the value. For 0xC3
        // 0xA9 the length is 2, c starts as 3, and the second byte makes it (3 << 6) | 0x29 =
        // 0xE9.
        std::size_t len = 1;
        if (b0 < 0x80) {
            c = b0;
        } else if ((b0 >> 5) == 0x6) {
            c = b0 & 0x1f;
            len = 2;
        } else if ((b0 >> 4) == 0xe) {
            c = b0 & 0x0f;
            len = 3;
        } else {
            c = b0 & 0x07;
            len = 4;
        }
        // The second bound keeps the read inside the text when a sequence is cut short at its end.
        for (std::size_t k = 1; k < len && i + k < s.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
        }
        out.push_back(c);
        i += len;
    }
    return out;
}

// Covers the C0 range, DEL and the C1 range, so 0x80 to 0x9f are refused although they take two
// bytes in UTF-8.
bool is_control(char32_t c) { return c <= 0x1f || (c >= 0x7f && c <= 0x9f); }
bool is_separator_or_nul(char32_t c) { return c == 0 || c == U'/' || c == U'\\'; }

std::string escape_one(char32_t c, char quote) {
    switch (c) {
        case U'\\': return "\\\\";
        case 0: return "\\0";
        case U'\t': return "\\t";
        case U'\r': return "\\r";
        case U'\n': return "\\n";
        default: break;
    }
    // Only the quote that encloses the output is escaped: an apostrophe stays plain inside
    // escaped_text and gets a backslash inside escaped_char.
    if (c == static_cast<char32_t>(quote)) return std::string("\\") + quote;
    if (is_control(c)) return fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    return utf8_of(c);
}

std::string display(const std::filesystem::path& p) { return text::path_to_string_lossy(p); }

}  // namespace

// Both methods go through the same key function; a path inserted under one key and looked up under
// another would never be found.
void ReservedPaths::insert(const std::filesystem::path& p) { keys_.insert(pathc::key(p)); }
bool ReservedPaths::contains(const std::filesystem::path& p) const { return keys_.contains(pathc::key(p)); }

// The inverse of decode_utf8. U+20AC takes the three-byte branch: 0xe0 | 2, 0x80 | 2 and 0x80 |
// 0x2c give E2 82 AC.
std::string utf8_of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
    return out;
}

std::string escaped_char(char32_t c) { return "'" + escape_one(c, '\'') + "'"; }

std::string escaped_text(std::string_view utf8) {
    std::string out = "\"";
    // Made valid first, because decode_utf8 trusts its lead bytes.
    for (const char32_t c : decode_utf8(text::utf8_lossy(utf8))) out += escape_one(c, '"');
    return out + "\"";
}

Result<char32_t> validate_delimiter(std::string_view text) {
    if (text.empty()) return fail(AppError::plan_validation("Delimiter must be a single character; got empty string"));
    // The length is counted in characters, so a two-byte letter such as U+00E9 is one delimiter
    // while "ab" is refused.
    const auto chars = decode_utf8(text::utf8_lossy(text));
    if (chars.size() != 1) {
        return fail(AppError::plan_validation("Delimiter must be a single character; got " + escaped_text(text)));
    }
    // The rule is shared with the searches, and its message is kept while the error kind becomes
    // plan validation.
    if (auto ok = check_delimiter_char(chars[0]); !ok) return fail(AppError::plan_validation(ok.error().message()));
    return chars[0];
}

// Separators and NUL are tested first. NUL is also a control character, so the order decides which
// message it gets.
Status check_delimiter_char(char32_t c) {
    if (is_separator_or_nul(c)) {
        return fail(AppError::file_system(
            fmt::format("Invalid delimiter {}: path separators and NUL are not allowed", escaped_char(c))));
    }
    if (is_control(c)) {
        return fail(AppError::file_system(
            fmt::format("Invalid delimiter {}: control characters are not allowed", escaped_char(c))));
    }
    return {};
}

Status validate_destination_filename(std::string_view name) {
    // Only these exact names are reserved here; "..." goes on to the character check and passes
    // it.
    if (name.empty() || name == "." || name == "..") {
        return fail(AppError::path_validation("Destination filename is empty or reserved"));
    }
    const auto refused = [](char32_t c) {
        return is_control(c) || c == U'"' || c == U'*' || c == U'/' || c == U':' || c == U'<' || c == U'>' ||
               c == U'?' || c == U'\\' || c == U'|';
    };
    const auto refusal = [](char32_t c) {
        return fail(AppError::path_validation("Invalid character in destination filename: " + escaped_char(c)));
    };
    // An ASCII name is its own characters; a name with anything else is decoded first. Either way the
    // first refused character is named.
    bool ascii = true;
    for (const char b : name) {
        if (static_cast<unsigned char>(b) >= 0x80) {
            ascii = false;
            break;
        }
        // A refused character ahead of the first non-ASCII byte is answered here, without decoding
        // the name.
        if (refused(static_cast<char32_t>(b))) return refusal(static_cast<char32_t>(b));
    }
    if (ascii) return {};
    // Starts again from the beginning; the ASCII part already passed, so the first hit is still
    // the first refused character of the name.
    for (const char32_t c : decode_utf8(text::utf8_lossy(name))) {
        if (refused(c)) return refusal(c);
    }
    return {};
}

// Splits at the last dot: "archive.tar.gz" gives "archive.tar" and ".gz", so the number lands
// before ".gz". The name must be valid UTF-8, and the error shows a lossy form of the path.
Result<SuffixNameParts> split_name_for_suffix(const std::filesystem::path& p) {
    const auto name = pathc::file_name(p);
    if (!name || !text::is_valid_utf8(*name)) {
        return fail(AppError::file_system("Cannot derive suffixed name for non-UTF8 path: " + display(p)));
    }
    SuffixNameParts parts;
    parts.parent = pathc::parent(p).value_or(std::filesystem::path());
    const auto dot = name->rfind('.');
    // A dot at position 0 starts a hidden name, not an extension: ".profile" is all stem and
    // becomes ".profile-1".
    if (dot != std::string::npos && dot != 0) {
        parts.stem = name->substr(0, dot);
        parts.extension = name->substr(dot);
    } else {
        parts.stem = *name;
    }
    return parts;
}

// The extension brings its own dot, so "Invoice", '-', 2 and ".pdf" join to "Invoice-2.pdf". The
// delimiter may be a multi-byte character.
std::filesystem::path format_suffixed_name(const std::filesystem::path& parent, std::string_view stem,
                                           char32_t delimiter, std::uint32_t number, std::string_view extension) {
    std::string name(stem);
    name += utf8_of(delimiter);
    name += std::to_string(number);
    name += extension;
    if (parent.empty()) return std::filesystem::path(name);
    return parent / name;
}

AppError suffix_search_exhausted(const std::filesystem::path& desired) {
    return AppError::file_system(fmt::format("Failed to find available suffixed name for {} after {} attempts",
                                             display(desired), kMaxSuffixAttempts));
}

bool is_candidate_name_free(const FsEntry& p, const ReservedPaths& reserved, const FsEnv& env) {
    // A failed query counts as free; the rename itself never replaces what it finds there.
    if (env.sys().presence(p).answer == Presence::Yes) return false;
    // The reserved set catches names promised to earlier files of a batch that are not on disk
    // yet. An empty set is answered without building a key.
    return reserved.empty() || !reserved.contains(p.shown());
}

// With '-' as delimiter, Invoice.pdf on disk and Invoice-1.pdf reserved, the answer is
// Invoice-2.pdf. The name found is not added to the reserved set; a caller naming several files
// must insert each answer before the next search or may get the same one again.
Result<FsEntry> find_free_suffixed_entry(const FsEntry& desired, const ReservedPaths& reserved, char32_t delimiter,
                                         const FsEnv& env) {
    // Checked before the wanted name is tried, so a bad delimiter fails even when no suffix would
    // be needed.
    if (auto ok = check_delimiter_char(delimiter); !ok) return fail(ok.error());
    if (is_candidate_name_free(desired, reserved, env)) return desired;
    auto parts = split_name_for_suffix(desired.shown());
    if (!parts) return fail(parts.error());
    for (std::uint32_t n = 1; n <= kMaxSuffixAttempts; ++n) {
        // Built from the original stem each time, so the numbers replace one another and do not
        // pile up as "-1-2".
        auto shown = format_suffixed_name(parts->parent, parts->stem, delimiter, n, parts->extension);
        const auto name = pathc::file_name(shown);
        if (!name) break;
        auto candidate = desired.with_name(*name, std::move(shown));
        if (is_candidate_name_free(candidate, reserved, env)) return candidate;
    }
    return fail(suffix_search_exhausted(desired.shown()));
}

Result<std::filesystem::path> find_free_suffixed_name(const std::filesystem::path& desired,
                                                      const ReservedPaths& reserved, char32_t delimiter,
                                                      const FsEnv& env) {
    auto found = find_free_suffixed_entry(desired, reserved, delimiter, env);
    if (!found) return fail(found.error());
    return found->shown();
}

Result<std::filesystem::path> next_free_suffixed_name(const std::filesystem::path& desired, char32_t delimiter,
                                                      const ReservedPaths& reserved) {
    // This environment has no cancel flag.
    return find_free_suffixed_name(desired, reserved, delimiter, FsEnv(SystemClock::instance()));
}

bool is_shelved_name(std::string_view name) { return name.starts_with("zz_") || name.starts_with("z_"); }

// A name that already has either prefix comes back unchanged, so repeated calls do not stack
// prefixes: "a.txt" gives "zz_a.txt", and that gives itself.
std::string shelved_name(std::string_view name) {
    if (is_shelved_name(name)) return std::string(name);
    return std::string(kShelvedPrefix) + std::string(name);
}

}  // namespace ondrel
