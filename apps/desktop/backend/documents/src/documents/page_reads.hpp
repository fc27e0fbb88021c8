#pragma once
// Reading the pages of one document side by side for classification. The classification of a
// save runs under the document's lock, so the work is isolated: a waiting thread never picks up a
// task that would wait for that lock. A few pages are read on the calling thread: waking the
// pool's workers (the first time in a run, starting them) costs more than reading them.

#include <cstddef>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

namespace velkora {

// A document of this many pages or fewer is read on the calling thread.
inline constexpr std::size_t kPagesReadInline = 4;

// Calls `read(i)` for every i below `count`: on the calling thread when `count` is at most
// kPagesReadInline, on the shared thread pool otherwise.
template <typename Read>
void read_pages(std::size_t count, Read read) {
    if (count <= kPagesReadInline) {
        for (std::size_t i = 0; i < count; ++i) read(i);
        return;
    }
    tbb::this_task_arena::isolate([&] { tbb::parallel_for(std::size_t{0}, count, read); });
}

}  // namespace velkora
