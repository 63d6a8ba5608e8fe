/*
 * Shares a fixed number of bytes among threads: acquire blocks until its part is free, and the
 * lease it returns gives that part back when destroyed.
 */
#include "services/file_bank/picture_budget.hpp"

#include <algorithm>

namespace ondrel {

ByteBudget::Lease ByteBudget::acquire(std::uint64_t bytes) {
    const std::uint64_t held = std::min(bytes, total_);
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return total_ - in_use_ >= held; });
    in_use_ += held;
    return Lease(this, held);
}

std::uint64_t ByteBudget::in_use() const {
    std::lock_guard lock(mutex_);
    return in_use_;
}

void ByteBudget::give_back(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        in_use_ -= bytes;
    }
    // Waiters ask for different amounts, so each must test again.
    freed_.notify_all();
}

ByteBudget& picture_hashing_budget() {
    static ByteBudget budget(kPictureHashingBudget);
    return budget;
}

}  // namespace ondrel
