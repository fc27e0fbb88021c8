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

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace velkora::pdf {

class DecodeBudget {
public:
    explicit DecodeBudget(std::size_t limit) : limit_(limit) {}
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    std::size_t limit() const { return limit_; }
    // The most bytes held at once so far.
    std::size_t peak() const;

    // Bytes kept beyond a reading (by a cache of the work): counted until given back.
    void keep(std::size_t bytes);
    void give_back(std::size_t bytes);

private:
    friend class DecodeHold;

    const std::size_t limit_;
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
