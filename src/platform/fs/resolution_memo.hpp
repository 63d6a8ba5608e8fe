#pragma once
// Answers of metadata and canonicalize kept for a stretch of work on one thread, so the checks of one
// step resolve each path text once, and a run's roots once for the whole run. While a memo is in place
// on a thread, `metadata`, `symlink_metadata` and `canonicalize` of file_status answer from it; memos
// nest, the newest taking what is asked while it is in place. Only for checks that assume the folders
// hold still meanwhile: the operations that follow act through opened handles, never through a memo.

#include <filesystem>
#include <string>
#include <unordered_map>

#include "platform/fs/file_status.hpp"

namespace ondrel {

class ResolutionMemo {
public:
    ResolutionMemo();
    ~ResolutionMemo();
    ResolutionMemo(const ResolutionMemo&) = delete;
    ResolutionMemo& operator=(const ResolutionMemo&) = delete;

    // The innermost memo of this thread, or null.
    static ResolutionMemo* current();
    // Keeps what it holds and takes nothing new: later questions that it cannot answer go to the system.
    void seal() { sealed_ = true; }

    template <class Compute>
    Result<FileMeta> meta(bool follow, const std::filesystem::path& p, Compute&& compute) {
        auto& map = follow ? stat_ : lstat_;
        if (const auto* hit = find(follow ? &ResolutionMemo::stat_ : &ResolutionMemo::lstat_, p)) return *hit;
        if (sealed_) return compute();
        return map.emplace(p.native(), compute()).first->second;
    }
    // The canonical form already known for this text, if any.
    const Result<std::filesystem::path>* known_canonical(const std::filesystem::path& p) const {
        for (const ResolutionMemo* m = this; m; m = m->outer_) {
            if (const auto it = m->canonical_.find(p.native()); it != m->canonical_.end()) return &it->second;
        }
        return nullptr;
    }
    template <class Compute>
    Result<std::filesystem::path> canonical(const std::filesystem::path& p, Compute&& compute) {
        if (const auto* hit = known_canonical(p)) return *hit;
        if (sealed_) return compute();
        return canonical_.emplace(p.native(), compute()).first->second;
    }

private:
    using MetaMap = std::unordered_map<std::string, Result<FileMeta>>;
    const Result<FileMeta>* find(MetaMap ResolutionMemo::*which, const std::filesystem::path& p) const;

    ResolutionMemo* outer_;
    bool sealed_ = false;
    MetaMap stat_;
    MetaMap lstat_;
    std::unordered_map<std::string, Result<std::filesystem::path>> canonical_;
};

}  // namespace ondrel
