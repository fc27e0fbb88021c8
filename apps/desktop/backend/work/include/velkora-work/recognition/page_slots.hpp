#pragma once
// The pages being recognised at once across all documents: as many as recognition_threads of the
// OCR engine gives for the processors (one for up to seven of them), so that twenty scans opened
// together neither hold twenty full-page rasters and their pipelines at once nor keep more
// threads busy than there are processors. Each document's run still takes its pages one after
// another.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace velkora {

class PageSlots {
public:
    explicit PageSlots(std::size_t slots) : free_(slots) {}

    // The slots of the process.
    static PageSlots& shared();

    // A taken slot, given back when it goes.
    class Slot {
    public:
        explicit Slot(PageSlots& slots) : slots_(&slots) {}
        Slot(Slot&& other) noexcept : slots_(std::exchange(other.slots_, nullptr)) {}
        Slot& operator=(Slot&&) = delete;
        ~Slot() {
            if (slots_ != nullptr) slots_->give_back();
        }

    private:
        PageSlots* slots_;
    };

    // Waits for a free slot while `wanted` says the page is still to be recognised (it is asked
    // again at least every 50 ms); nothing once it no longer is.
    std::optional<Slot> take(const std::function<bool()>& wanted);

private:
    void give_back();

    std::mutex lock_;
    std::condition_variable freed_;
    std::size_t free_;
};

}  // namespace velkora
