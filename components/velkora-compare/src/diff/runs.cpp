// Edit runs: merging close changes and the hash under which deleted runs are looked up.

#include "velkora-compare/diff.hpp"

namespace velkora::compare {

std::vector<EditRun> merge_close_changes(std::vector<EditRun> runs, std::size_t gap) {
    // Left to right, each run is appended and the last three are merged while they are change,
    // short equal run, change: a merged change is tested again with the runs after it.
    std::vector<EditRun> out;
    out.reserve(runs.size());
    for (const EditRun& run : runs) {
        out.push_back(run);
        if (out.size() < 3) continue;
        const EditRun& first = out[out.size() - 3];
        const EditRun& between = out[out.size() - 2];
        const EditRun& last = out.back();
        if (!first.changed || between.changed || !last.changed) continue;
        if (between.a_to - between.a_from > gap || between.b_to - between.b_from > gap) continue;
        const EditRun joined{true, first.a_from, last.a_to, first.b_from, last.b_to};
        out.resize(out.size() - 3);
        out.push_back(joined);
    }
    return out;
}

std::uint64_t run_hash(std::span<const std::uint32_t> ids) {
    // FNV-1a over the length and the ids, finished with a 64-bit mix.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix_in = [&hash](std::uint64_t value) {
        hash ^= value;
        hash *= 0x100000001b3ULL;
    };
    mix_in(ids.size());
    for (const std::uint32_t id : ids) mix_in(id);
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
}

}  // namespace velkora::compare
