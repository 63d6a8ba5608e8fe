#pragma once
// File-bank grants per conversation: which picked files and folders a conversation may reach, named by a
// random grant token. Lives in memory for the life of the process; nothing is written to disk.

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "services/app_error.hpp"

namespace ondrel {

struct GrantedRoot {
    std::filesystem::path path;    // as the dialog returned it
    std::filesystem::path parent;  // never empty
};

struct ConversationGrant {
    std::string token;
    std::vector<GrantedRoot> roots;  // grant order, no two equal paths
};

struct GrantResolution {
    std::filesystem::path picked_root;  // parent of the first granted entry that contains the path
    std::vector<std::filesystem::path> granted_paths;
};

struct GrantedPaths {
    std::string token;
    std::vector<std::filesystem::path> accepted;
};

class FileBankGrantRegistry {
public:
    // Picks whose metadata cannot be read, or without a non-empty parent, are skipped silently.
    Result<GrantedPaths> grant_paths(const std::string& conversation_id, const std::vector<std::filesystem::path>& picks);
    Result<std::vector<std::filesystem::path>> roots_for_token(const std::string& token) const;
    Result<GrantResolution> resolve_in_grant(const std::string& token, const std::filesystem::path& path) const;
    void revoke_conversation(const std::string& conversation_id);
    void retain_known_conversations(const std::set<std::string>& known);

    // Set when an operation ended abnormally while holding the lock; never cleared.
    bool poisoned() const;

private:
    template <class F>
    auto guarded(F&& f) const;

    mutable std::mutex mutex_;
    mutable bool poisoned_ = false;
    std::unordered_map<std::string, ConversationGrant> grants_;
    std::unordered_map<std::string, std::string> tokens_;
};

// Containment checks against roots handed in by the caller (no registry access, no lock).
// Each fails with PathOutsideGrant carrying the asked path's text.
Status ensure_under_root(const std::filesystem::path& path, const std::filesystem::path& root);
Status ensure_under_any_root(const std::vector<std::filesystem::path>& roots, const std::filesystem::path& path);
Status ensure_under_root_or_parent(const std::filesystem::path& path, const std::filesystem::path& root);
Status ensure_under_any_root_or_parent(const std::vector<std::filesystem::path>& roots,
                                       const std::filesystem::path& path);
// The checks used with a request's picked root. They run in place on the caller's (worker) thread;
// an unexpected failure of the walk answers PathValidation.
Status ensure_path_in_grant(const std::filesystem::path& path, const std::filesystem::path& root);
Status ensure_path_or_parent_in_grant(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace ondrel
