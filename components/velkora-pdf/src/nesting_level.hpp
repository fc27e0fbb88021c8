#pragma once
// One open array or dictionary, counted in the cursor's depth for the guard's lifetime.

#include "velkora-pdf/lexer.hpp"
#include "velkora-pdf/limits.hpp"

namespace velkora::pdf::detail {

class NestingLevel {
public:
    explicit NestingLevel(PdfCursor& cursor) : cursor_(cursor), saved_(cursor.depth) { ++cursor_.depth; }
    // The depth returns to what it was however the level is left, by its closing token or by
    // an error.
    ~NestingLevel() { cursor_.depth = saved_; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

    // Whether this level lies beyond kMaxNestingDepth.
    bool too_deep() const { return cursor_.depth > kMaxNestingDepth; }

private:
    PdfCursor& cursor_;
    std::uint64_t saved_;
};

}  // namespace velkora::pdf::detail
