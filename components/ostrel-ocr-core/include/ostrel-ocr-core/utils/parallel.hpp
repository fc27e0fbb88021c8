#pragma once
// Data-parallel loops on the shared work-stealing pool whose results never depend on the number
// of threads: every result lands at its input's position.

#include <cstddef>
#include <optional>
#include <type_traits>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace ostrel::ocr {

// f(i) for i in [0, n), results in index order. A single item runs on the calling thread.
template <typename F>
auto parallel_map_indexed(std::size_t n, F&& f) -> std::vector<std::invoke_result_t<F&, std::size_t>> {
    using R = std::invoke_result_t<F&, std::size_t>;
    std::vector<R> results;
    results.reserve(n);
    if (n <= 1) {
        for (std::size_t i = 0; i < n; ++i) results.push_back(f(i));
        return results;
    }
    std::vector<std::optional<R>> slots(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) slots[i].emplace(f(i));
    });
    for (auto& slot : slots) results.push_back(std::move(*slot));
    return results;
}

// f(item) for each item, results in input order.
template <typename T, typename F>
auto parallel_map(std::vector<T>& items, F&& f) {
    return parallel_map_indexed(items.size(), [&](std::size_t i) { return f(items[i]); });
}

}  // namespace ostrel::ocr
