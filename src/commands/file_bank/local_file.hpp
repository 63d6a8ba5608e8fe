#pragma once
// The checks every file of a lookup or an upload passes before it is read: a grant token, the
// conversation's grant, readable metadata and the ingest exclusion; then the hashing read with retry.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/app_error.hpp"
#include "commands/app.hpp"
#include "platform/fs/unique_fd.hpp"
#include "services/fs/checked_roots.hpp"

namespace ondrel {

struct LocalFileFailure {
    std::string local_path;
    std::string message;
};

struct HashedLocalFile {
    std::string local_path;  // as the request gave it
    std::uint64_t size = 0;
    std::string extension;  // lower case, empty when none
    std::string content_key;
    std::optional<std::string> phash;  // pictures only
    // The object that was checked and hashed, still open: whoever reads the file later (the upload)
    // reads this object, whatever its path names by then.
    std::shared_ptr<const UniqueFd> file;
};

// The granted folders of a token, opened once for a whole batch; none for a missing or unknown token
// (each file then fails its grant check).
CheckedRoots open_granted_roots(App& app, const std::optional<std::string>& grant_token);

// Runs on the calling thread; the read waits out its retries through the app's clock. The content key
// is computed piece by piece; only a picture, which the perceptual hash decodes, is read whole. The file
// is opened below the granted folder in `roots` that holds it, no link followed out of it, and must be
// the object the checks looked at.
std::expected<HashedLocalFile, LocalFileFailure> hash_checked_local_file(App& app, const std::string& local_path,
                                                                         const std::optional<std::string>& grant_token,
                                                                         const CheckedRoots& roots);
// The same with the token's folders opened for this one file.
std::expected<HashedLocalFile, LocalFileFailure> hash_checked_local_file(App& app, const std::string& local_path,
                                                                         const std::optional<std::string>& grant_token);

// The extension as the file bank uses it: lower case, empty when missing or not valid UTF-8.
std::string lower_extension_of(const std::string& path);

}  // namespace ondrel
