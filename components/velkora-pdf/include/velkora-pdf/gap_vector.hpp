#pragma once
// A sequence whose parts are replaced again and again near one another, as the glyphs of a page
// are when its words are corrected one after another: the slots between two parts of the
// sequence are kept free where the last replacement ended, so a replacement moves only the
// elements between it and the one before, not every element after it.
//
// Elements are indexed 0 … size() − 1 as in a vector; a reference stays valid until the next
// replace. The free slots hold default-constructed or moved-from elements.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace velkora::pdf {

template <typename T>
class GapVector {
public:
    GapVector() = default;
    explicit GapVector(std::vector<T> items) : slots_(std::move(items)), gap_at_(slots_.size()) {}

    std::size_t size() const { return slots_.size() - gap_size_; }

    T& operator[](std::size_t i) { return slots_[slot_of(i)]; }
    const T& operator[](std::size_t i) const { return slots_[slot_of(i)]; }

    // Calls `visit` with each element from index `first` on, in order.
    template <typename Visit>
    void for_each_from(std::size_t first, Visit&& visit) {
        const auto visit_slots = [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) visit(slots_[k]);
        };
        if (first < gap_at_) visit_slots(first, gap_at_);
        visit_slots(slot_of(std::max(first, gap_at_)), slots_.size());
    }

    // Replaces elements [from, to) with `items`.
    void replace(std::size_t from, std::size_t to, std::vector<T>&& items) {
        move_gap_to(to);
        const std::size_t hole = (to - from) + gap_size_;
        if (items.size() > hole) widen_gap(items.size() - hole);
        std::move(items.begin(), items.end(), slots_.begin() + static_cast<std::ptrdiff_t>(from));
        gap_size_ = (to - from) + gap_size_ - items.size();
        gap_at_ = from + items.size();
    }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const GapVector* items, std::size_t index) : items_(items), index_(index) {}
        const T& operator*() const { return (*items_)[index_]; }
        const T* operator->() const { return &(*items_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

    private:
        const GapVector* items_ = nullptr;
        std::size_t index_ = 0;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

private:
    std::size_t slot_of(std::size_t i) const { return i < gap_at_ ? i : i + gap_size_; }

    // Moves the free slots to stand before element `at`.
    void move_gap_to(std::size_t at) {
        const auto slot = [&](std::size_t k) { return slots_.begin() + static_cast<std::ptrdiff_t>(k); };
        // Without free slots nothing moves: an element moved onto itself would be left empty.
        if (gap_size_ != 0 && at < gap_at_) std::move_backward(slot(at), slot(gap_at_), slot(gap_at_ + gap_size_));
        else if (gap_size_ != 0 && at > gap_at_)
            std::move(slot(gap_at_ + gap_size_), slot(at + gap_size_), slot(gap_at_));
        gap_at_ = at;
    }

    // At least `needed` more free slots, and some to spare for the next replacements.
    void widen_gap(std::size_t needed) {
        const std::size_t extra = std::max(needed, kSpareSlots + size() / 16);
        slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(gap_at_ + gap_size_), extra, T{});
        gap_size_ += extra;
    }

    static constexpr std::size_t kSpareSlots = 32;

    std::vector<T> slots_;
    std::size_t gap_at_ = 0;
    std::size_t gap_size_ = 0;
};

}  // namespace velkora::pdf
