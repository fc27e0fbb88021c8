// Building new files from pages of others, beside the peer tools on the same files: the merge of
// Debian's shared-mime-info and libtasn1 manuals (pages, links, outline under one item per file)
// beside `qpdf --empty --pages a.pdf b.pdf --` and `pdfunite`, and the extraction of pages 5-8
// of the libtasn1 manual beside `qpdf --empty --pages libtasn1.pdf 5-8 --`.
//
// Ours is timed from reading the files to writing the new one, as the peers' commands are
// (theirs with process start, the median of several runs). Counters: ours_ms, <peer>_ms and
// x_<peer> (how many times faster we are).

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "velkora-pdf/copier.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/document_writer.hpp"
#include "velkora-pdf/new_file.hpp"
#include "velkora-pdf/outline.hpp"
#include "velkora-pdf/page_import.hpp"

#include "bench_support.hpp"

namespace fs = std::filesystem;
using namespace velkora::pdf;

namespace {

const std::string kMimeManual = "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf";
const std::string kTasnManual = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";

const fs::path& output_folder() {
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("velkora-import-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::vector<std::uint64_t> page_range(std::uint64_t first, std::uint64_t end) {
    std::vector<std::uint64_t> indices;
    for (std::uint64_t i = first; i < end; ++i) indices.push_back(i);
    return indices;
}

// Merges the files into a new one as the merge command does; false on any error.
bool merge_files(const std::vector<std::string>& paths, const fs::path& out) {
    auto merged = load_pdf_document(write_empty_pdf());
    if (!merged) return false;
    std::vector<OutlineItem> outline;
    for (const std::string& path : paths) {
        auto source = load_pdf_document(read_file(path));
        if (!source) return false;
        auto imported = import_pages(**merged, **source, page_range(0, (*source)->pages.size()),
                                     (*merged)->pages.size());
        if (!imported) return false;
        const std::string name = fs::path(path).filename().string();
        OutlineItem item{encode_text_string(name.substr(0, name.rfind('.'))),
                         remap_outline_items(collect_outline(**source), imported->page_map), std::nullopt};
        if (!imported->new_pages.empty()) item.page = imported->new_pages.front();
        outline.push_back(std::move(item));
    }
    if (!write_outline(**merged, outline)) return false;
    auto bytes = write_full_document(**merged);
    if (!bytes) return false;
    write_file(out, *bytes);
    return true;
}

bool extract_pages(const std::string& path, std::uint64_t first, std::uint64_t end, const fs::path& out) {
    auto source = load_pdf_document(read_file(path));
    auto extracted = load_pdf_document(write_empty_pdf());
    if (!source || !extracted) return false;
    auto imported = import_pages(**extracted, **source, page_range(first, end), 0);
    if (!imported) return false;
    const auto outline = remap_outline_items(collect_outline(**source), imported->page_map);
    if (!outline.empty() && !write_outline(**extracted, outline)) return false;
    auto bytes = write_full_document(**extracted);
    if (!bytes) return false;
    write_file(out, *bytes);
    return true;
}

// Our time per iteration of `work` beside each peer command's median time.
void compare_with_peers(benchmark::State& state,
                        const std::vector<std::pair<std::string, std::vector<std::string>>>& peers,
                        const std::function<bool()>& work) {
    std::vector<double> peer_ms;
    for (const auto& [name, command] : peers) peer_ms.push_back(bench::median_ms(command));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!work()) {
            state.SkipWithError("the document could not be built");
            return;
        }
    }
    const double ours_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                           static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["ours_ms"] = ours_ms;
    for (std::size_t i = 0; i < peers.size(); ++i) {
        if (peer_ms[i] < 0) continue;
        state.counters[peers[i].first + "_ms"] = peer_ms[i];
        state.counters["x_" + peers[i].first] = peer_ms[i] / ours_ms;
    }
}

void BM_MergeTwoManuals(benchmark::State& state) {
    const fs::path ours = output_folder() / "merged.pdf";
    const std::string peer_out = (output_folder() / "peer-merged.pdf").string();
    compare_with_peers(state,
                       {{"qpdf", {"qpdf", "--empty", "--pages", kMimeManual, kTasnManual, "--", peer_out}},
                        {"pdfunite", {"pdfunite", kMimeManual, kTasnManual, peer_out}}},
                       [&] {
                           return merge_files({kMimeManual, kTasnManual}, ours);
                       });
}
BENCHMARK(BM_MergeTwoManuals)->Unit(benchmark::kMillisecond);

void BM_ExtractFourPages(benchmark::State& state) {
    const fs::path ours = output_folder() / "extracted.pdf";
    const std::string peer_out = (output_folder() / "peer-extracted.pdf").string();
    compare_with_peers(state, {{"qpdf", {"qpdf", "--empty", "--pages", kTasnManual, "5-8", "--", peer_out}}},
                       [&] { return extract_pages(kTasnManual, 4, 8, ours); });
}
BENCHMARK(BM_ExtractFourPages)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run_benchmarks(argc, argv, output_folder); }
