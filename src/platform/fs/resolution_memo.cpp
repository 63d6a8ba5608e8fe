/*
 * Memos form a per-thread stack linked through outer_: construction pushes and destruction pops,
 * so they must end in reverse order on the thread that made them. A lookup walks from the newest
 * outward.
 */
#include "platform/fs/resolution_memo.hpp"

namespace ondrel {

namespace {
thread_local ResolutionMemo* t_current = nullptr;
}

ResolutionMemo::ResolutionMemo() : outer_(t_current) { t_current = this; }

ResolutionMemo::~ResolutionMemo() { t_current = outer_; }

ResolutionMemo* ResolutionMemo::current() { return t_current; }

const Result<FileMeta>* ResolutionMemo::find(MetaMap ResolutionMemo::*which, const std::filesystem::path& p) const {
    for (const ResolutionMemo* m = this; m; m = m->outer_) {
        const MetaMap& map = m->*which;
        if (const auto it = map.find(p.native()); it != map.end()) return &it->second;
    }
    return nullptr;
}

}  // namespace ondrel
