#pragma once
// A bound on the decoded stream bytes that the readings of one piece of work hold at once, such
// as the pages read side by side to classify a document: a hostile file whose pages decode a
// large stream each must not have all of them in memory together.
//
// A reading takes a DecodeHold for its duration; while the hold is the current one of its
// thread, every stream decoded on that thread (decode_stream, filters.hpp) first takes the room
// its output may need (the most its filters can make of its bytes, at most
// kMaxDecodedStreamBytes per filter) and keeps what the output holds until the hold ends. A
// reading waits for room while others hold the budget; a reading that holds nothing yet gets its
// room once no other reading holds anything, even beyond the budget, and so does one of the
// readings that hold some once all of them wait, so that readings never wait for one another for
// ever. Bytes
// kept for later readings (a stream that many pages share) count as held by the budget itself.
//
// The budget also bounds the work the readings do together: what each page's reading does past
// kPageWorkAllowance and past the operations its content holds (limits.hpp) is spent from the
// work limit, and a reading that finds it spent refuses its page as too complex, so that a file
// of many pages each painting forms just under the limits of one page cannot hold the work for
// the time of all of them.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>

namespace velkora::pdf {

class DecodeBudget {
public:
    explicit DecodeBudget(std::size_t limit, std::uint64_t work_limit = std::numeric_limits<std::uint64_t>::max())
        : limit_(limit), work_limit_(work_limit) {}
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    std::size_t limit() const { return limit_; }
    // The most bytes held at once so far.
    std::size_t peak() const;

    // Spends `units` of work; false once more than the work limit has been spent in all.
    bool spend_work(std::uint64_t units);
    bool work_spent() const { return work_spent_.load(std::memory_order_relaxed) > work_limit_; }

    // Bytes kept beyond a reading (by a cache of the work): counted until given back.
    void keep(std::size_t bytes);
    void give_back(std::size_t bytes);

private:
    friend class DecodeHold;

    const std::size_t limit_;
    const std::uint64_t work_limit_;
    std::atomic<std::uint64_t> work_spent_{0};
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::size_t used_ = 0;
    std::size_t peak_ = 0;
    std::size_t holders_ = 0;  // holds with bytes
    std::size_t waiting_holders_ = 0;
};

class DecodeHold {
public:
    // Becomes the thread's current hold; the one before it is current again once it ends.
    explicit DecodeHold(DecodeBudget& budget);
    ~DecodeHold();
    DecodeHold(const DecodeHold&) = delete;
    DecodeHold& operator=(const DecodeHold&) = delete;

    // Takes `bytes` more, waiting for room as above.
    void take(std::size_t bytes);
    // Gives back `bytes` of what it holds (at most all of it).
    void give_back(std::size_t bytes);
    // Hands `bytes` of what it holds to the budget itself (DecodeBudget::keep).
    void hand_to_budget(std::size_t bytes);
    std::size_t held() const { return held_; }
    DecodeBudget& budget() const { return budget_; }

    // The current hold of the calling thread; none outside any.
    static DecodeHold* current();

private:
    DecodeBudget& budget_;
    DecodeHold* previous_;
    std::size_t held_ = 0;
};

}  // namespace velkora::pdf
