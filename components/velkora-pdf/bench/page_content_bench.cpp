// Drawing onto pages, beside the peer tools that do the same job on the same files:
//   - 100 JPEG scans made into a document of full-page pictures and written whole, beside
//     `img2pdf` making a PDF of the same files;
//   - a stamp appended to every page of a 1,000-page file that is then written whole, beside
//     `qpdf in.pdf --overlay stamp.pdf -- out.pdf`.
// The inputs are made at build time by make_page_bench_inputs.py. Each benchmark reports its own
// time, the peer's (the median of several runs, process start included) and how many times
// faster we are (`x_<peer>`).

#include "velkora-pdf/page_content.hpp"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/document_writer.hpp"
#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-pdf/new_file.hpp"

#include "bench_support.hpp"

namespace fs = std::filesystem;
using namespace velkora::pdf;

namespace {

using bench::PeerComparison;

const fs::path kInputs = VELKORA_PDF_PAGE_BENCH_DIR;

std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder for what the peers write, removed when the program ends.
const fs::path& output_folder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "velkora-page-bench-XXXXXX").string();
        return fs::path(::mkdtemp(pattern.data()));
    }();
    return folder;
}

// Writes the document whole; its size, or none after marking the run as failed.
std::optional<std::size_t> write_or_skip(benchmark::State& state, const PdfDocument& doc) {
    auto bytes = write_full_document(doc);
    if (!bytes) {
        state.SkipWithError("the document was not written");
        return std::nullopt;
    }
    return bytes->size();
}

struct Scan {
    fs::path path;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool grey = false;
};

std::vector<Scan> scans() {
    std::vector<Scan> listed;
    std::ifstream listing(kInputs / "scans.txt");
    std::string name, kind;
    std::uint32_t width = 0, height = 0;
    while (listing >> name >> width >> height >> kind)
        listed.push_back({kInputs / name, width, height, kind == "grey"});
    return listed;
}

// Each scan read from its file and placed on a page of its own size at 150 pixels per inch, as
// a document made from pictures is; then the document written whole.
void BM_HundredScansToPdf(benchmark::State& state) {
    const std::vector<Scan> files = scans();
    if (files.size() != 100) {
        state.SkipWithError("the scans are missing");
        return;
    }
    std::vector<std::string> command{"img2pdf", "-o", (output_folder() / "img2pdf.pdf").string()};
    for (const Scan& scan : files) command.push_back(scan.path.string());
    PeerComparison peer(state, "img2pdf", command);
    std::size_t written = 0;
    for (auto _ : state) {
        std::vector<PageSize> sizes;
        for (const Scan& scan : files) sizes.push_back({scan.width * 72.0 / 150, scan.height * 72.0 / 150});
        auto doc = load_pdf_document(write_blank_pages_pdf(sizes));
        if (!doc) {
            state.SkipWithError("the blank document does not load");
            return;
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            const JpegImage picture{read_whole(files[i].path), files[i].width, files[i].height, files[i].grey};
            if (!set_page_image(**doc, i, picture)) {
                state.SkipWithError("a picture was not placed");
                return;
            }
        }
        const std::optional<std::size_t> size = write_or_skip(state, **doc);
        if (!size) return;
        written = *size;
    }
    state.counters["out_bytes"] = static_cast<double>(written);
}
// A few runs at least: one run is over a second and the machine is often shared.
BENCHMARK(BM_HundredScansToPdf)->Unit(benchmark::kMillisecond)->MinTime(3);

// The file opened, the stamp appended to each of its 1,000 pages, and the document written whole.
void BM_StampThousandPages(benchmark::State& state) {
    const fs::path input = kInputs / "thousand.pdf";
    const std::string file = read_whole(input);
    PeerComparison peer(state, "qpdf",
                        {"qpdf", input.string(), "--overlay", (kInputs / "stamp.pdf").string(), "--",
                         (output_folder() / "qpdf-overlay.pdf").string()});
    std::size_t written = 0;
    for (auto _ : state) {
        auto doc = load_pdf_document(file);
        if (!doc || (*doc)->pages.size() != 1000) {
            state.SkipWithError("the document does not load");
            return;
        }
        for (std::uint64_t page = 0; page < 1000; ++page) {
            if (!append_page_content(**doc, page, "0 0 1 rg 100 100 50 50 re f")) {
                state.SkipWithError("the stamp was not appended");
                return;
            }
        }
        const std::optional<std::size_t> size = write_or_skip(state, **doc);
        if (!size) return;
        written = *size;
    }
    state.counters["out_bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_StampThousandPages)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return velkora::pdf::bench::run_benchmarks(argc, argv, [] { return output_folder(); });
}
