#pragma once
// Memory for pictures being hashed, shared by everything that hashes them: a lookup of many large
// pictures decodes a few at a time instead of all at once.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ondrel {

class ByteBudget {
public:
    explicit ByteBudget(std::uint64_t total) : total_(total) {}
    ByteBudget(const ByteBudget&) = delete;
    ByteBudget& operator=(const ByteBudget&) = delete;

    class Lease {
    public:
        Lease(ByteBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
        Lease(Lease&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) { other.budget_ = nullptr; }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (budget_ != nullptr) budget_->give_back(bytes_);
        }
        std::uint64_t bytes() const { return bytes_; }

    private:
        ByteBudget* budget_;
        std::uint64_t bytes_;
    };

    // Waits until `bytes` are free and holds them until the lease goes. An ask above the whole budget
    // waits for all of it, so such a picture is hashed alone.
    Lease acquire(std::uint64_t bytes);

    std::uint64_t total() const { return total_; }
    std::uint64_t in_use() const;

private:
    void give_back(std::uint64_t bytes);

    const std::uint64_t total_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t in_use_ = 0;
};

// The process's budget: twice what one decoded picture may take.
inline constexpr std::uint64_t kPictureHashingBudget = std::uint64_t{1} << 30;
ByteBudget& picture_hashing_budget();

}  // namespace ondrel
