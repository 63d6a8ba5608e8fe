#pragma once
// File-bank grants per conversation: which picked files and folders a conversation may reach, named by a
// random grant token. Lives in memory for the life of the process; nothing is written to disk.

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/app_error.hpp"
#include "platform/fs/beneath.hpp"
#include "services/fs/checked_roots.hpp"

namespace ondrel {

struct GrantedRoot {
    std::filesystem::path path;    // as the dialog returned it
    std::filesystem::path parent;  // never empty
    // The folder it is reached through as it was when granted: a path that names another folder since
    // (the folder moved away and a link or another folder put in its place) is no longer in the grant.
    std::optional<FileIdentity> folder;
};

struct ConversationGrant {
    std::string token;
    std::vector<GrantedRoot> roots;  // grant order, no two equal paths
};

struct GrantResolution {
    std::filesystem::path picked_root;  // parent of the first granted entry that contains the path
    std::vector<HeldRoot> granted_roots;
};

struct GrantedPaths {
    std::string token;
    std::vector<std::filesystem::path> accepted;
};

class FileBankGrantRegistry {
public:
    // Picks whose metadata cannot be read, or without a non-empty parent, are skipped silently.
    // Each pick's folder is taken as it is now; picking a path again takes what it names then.
    Result<GrantedPaths> grant_paths(const std::string& conversation_id,
                                     const std::vector<std::filesystem::path>& picks);
    // The roots whose paths still name the folders that were granted, each with that folder.
    Result<std::vector<HeldRoot>> roots_for_token(const std::string& token) const;
    // PathOutsideGrant with the path's text unless a root that holds it still names its granted folder;
    // `granted_roots` leaves out the roots found replaced on the way.
    Result<GrantResolution> resolve_in_grant(const std::string& token, const std::filesystem::path& path) const;
    void revoke_conversation(const std::string& conversation_id);
    void retain_known_conversations(const std::set<std::string>& known);

    // Set when an operation ended abnormally while holding the lock; never cleared.
    bool poisoned() const;

private:
    template <class F>
    auto guarded(F&& f) const;
    // A copy of the token's roots; none for an unknown token.
    Result<std::optional<std::vector<GrantedRoot>>> roots_of(const std::string& token) const;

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
// The same against the paths of held roots.
Status ensure_under_any_root(const std::vector<HeldRoot>& roots, const std::filesystem::path& path);
Status ensure_under_any_root_or_parent(const std::vector<HeldRoot>& roots, const std::filesystem::path& path);
// The checks used with a request's picked root. They run in place on the caller's (worker) thread;
// an unexpected failure of the walk answers PathValidation.
Status ensure_path_in_grant(const std::filesystem::path& path, const std::filesystem::path& root);
Status ensure_path_or_parent_in_grant(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace ondrel
