// Throughput of the object layer, of opening documents and of rewriting them whole, beside qpdf
// on the same files.
//
// The inputs are generated into a temporary folder when the program starts: a page whose content
// stream is large, a file of 10,000 objects and a file of 1,000 pages (with classic tables, and
// rewritten by qpdf with object streams). Each benchmark reports, beside its own time, the time
// of the matching qpdf command on the same file (`qpdf_ms`, the median of several runs including
// process start) and how many times faster we are (`x_qpdf`).

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "velkora-pdf/content.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/document_writer.hpp"
#include "velkora-pdf/lexer.hpp"
#include "velkora-pdf/parser.hpp"
#include "velkora-pdf/xref.hpp"

#include "bench_support.hpp"

namespace fs = std::filesystem;
using namespace velkora::pdf;

namespace {

using bench::PeerComparison;
using bench::run_ms;

// Writes numbered objects with a classic cross-reference table.
class PdfWriter {
public:
    // The offset is taken before the object's header is appended, because a cross-reference entry
    // has to point at the object number itself. The first object added lands at offset 15, right
    // after the two header lines.
    void add(std::uint32_t number, std::string_view body) {
        offsets_[number] = out_.size();
        out_ += fmt::format("{} 0 obj\n", number);
        out_ += body;
        out_ += "\nendobj\n";
    }
    // Call this once, after at least one add: the highest number is read from the map's last
    // entry, and the text is moved out at the end, which leaves the writer spent.
    std::string finish(std::uint32_t root) {
        // Size is the highest number plus one, as entry 0 counts too: objects 1 to 5 give 6.
        const std::uint32_t size = offsets_.rbegin()->first + 1;
        // Taken before the table is appended, since startxref has to name the byte where the word
        // xref begins.
        const std::size_t xref = out_.size();
        out_ += fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
        for (std::uint32_t n = 1; n < size; ++n) {
            const auto it = offsets_.find(n);
            // A number that was never added becomes a free entry. Both forms are exactly 20 bytes
            // long, with the space before the newline included, because readers find classic
            // entries by that fixed width.
            out_ += it == offsets_.end() ? "0000000000 00000 f \n" : fmt::format("{:010} 00000 n \n", it->second);
        }
        out_ += fmt::format("trailer\n<</Size {}/Root {} 0 R>>\nstartxref\n{}\n%%EOF\n", size, root, xref);
        return std::move(out_);
    }

private:
    // The second line holds bytes above 127, which mark the file as binary to tools that would
    // otherwise treat it as text.
    std::string out_ = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    // Ordered by number, which is what lets finish find the highest one.
    std::map<std::uint32_t, std::size_t> offsets_;
};

// Length counts the data alone: the newline put before endstream is not part of it, so "q Q" gives
// 3.
std::string stream_body(std::string_view dict, std::string_view data) {
    return fmt::format("<<{}/Length {}>>\nstream\n{}\nendstream", dict, data.size(), data);
}

// Text, paths and colours as page descriptions are usually written.
std::string make_content(std::size_t target_bytes) {
    std::string out;
    // The last pass may run past the target. A pass adds fewer than 256 bytes here, so the string
    // never has to grow again.
    out.reserve(target_bytes + 256);
    // Size is checked only between passes, so the text is at least the target long and never ends
    // inside an operator. Everything derives from i, which makes the content the same on every
    // run.
    for (unsigned i = 0; out.size() < target_bytes; ++i) {
        // The product is taken before the remainder: i = 20 gives 740 % 520 = 220, so x is 256.
        // This keeps x within 36 to 555 and y within 36 to 755.
        const unsigned x = 36 + i * 37 % 520, y = 36 + i * 53 % 720;
        out += fmt::format("BT /F1 {} Tf {} {} Td [(Word{}) -{} (next, words) {} (end)] TJ ET\n", 8 + i % 5, x, y, i,
                           120 + i % 90, i % 40);
        out += fmt::format("q 1 0 0 1 {}.5 {}.25 cm 0.{} 0.{} 0.{} rg {} {} {} {} re f Q\n", x, y, i % 10, (i / 3) % 10,
                           (i / 7) % 10, x, y, 10 + i % 50, 4 + i % 30);
        out += fmt::format("{} {} m {} {} l {} {} {} {} {} {} c S\n", x, y, x + 40, y + 12, x + 5, y + 9, x + 17, y + 3,
                           x + 30, y + 30);
    }
    return out;
}

std::string one_page_file(const std::string& content) {
    PdfWriter w;
    w.add(1, "<</Type/Catalog/Pages 2 0 R>>");
    w.add(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>");
    w.add(3,
          "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
          "/Resources<</Font<</F1 5 0 R>>>>>>");
    // Stored without a filter, so the file holds the very bytes that the content benchmarks pass
    // to our own code.
    w.add(4, stream_body("", content));
    w.add(5, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
    return w.finish(1);
}

// 10,000 objects of the kinds a document holds: dictionaries with arrays, names, strings,
// numbers and references.
std::string ten_thousand_objects() {
    PdfWriter w;
    w.add(1, "<</Type/Catalog/Pages 2 0 R>>");
    // The page tree is empty and nothing in it leads to the objects below, so they are found
    // through the cross-reference only. Loading this file must report 0 pages.
    w.add(2, "<</Type/Pages/Kids[]/Count 0>>");
    // With objects 1 and 2 the loop brings the count to exactly 10,000, the number that
    // BM_ParseTenThousandObjects checks.
    for (std::uint32_t n = 3; n <= 10'000; ++n) {
        switch (n % 4) {
            case 0:
                w.add(n, fmt::format("<</Type/Annot/Subtype/Link/Rect[{} {} {}.5 {}.25]/Border[0 0 0]"
                                     "/A<</S/URI/URI(https://example.org/page/{})>>/P {} 0 R>>",
                                     n % 600, n % 800, n % 600 + 40, n % 800 + 12, n, n - 1));
                break;
            case 1:
                w.add(n, fmt::format("<</Type/FontDescriptor/FontName/ABCDEF+Font{}/Flags 32"
                                     "/FontBBox[-166 -225 1000 931]/ItalicAngle 0/Ascent 718"
                                     "/Descent -207/CapHeight 718/StemV 88/XHeight 523>>",
                                     n));
                break;
            case 2:
                // The smallest number to get here is 6, so the references reach back to object 3
                // at the lowest and always name an object that exists.
                w.add(n, fmt::format("[{} 0 R {} 0 R {} 0 R /Name{} (string {}) <48656C6C6F> 0.{} -{}]", n - 1, n - 2,
                                     n - 3, n, n, n % 1000, n));
                break;
            default:
                w.add(n, fmt::format("<</Widths[{}]/FirstChar 32/LastChar 126/Encoding/WinAnsiEncoding>>", [&] {
                          std::string widths;
                          for (int i = 0; i < 24; ++i) widths += fmt::format("{} ", 250 + (n * 7 + i * 31) % 700);
                          return widths;
                      }()));
        }
    }
    return w.finish(1);
}

std::string thousand_pages() {
    PdfWriter w;
    constexpr std::uint32_t kPages = 1000;
    w.add(1, "<</Type/Catalog/Pages 2 0 R>>");
    std::string kids;
    // Pages take the even numbers from 4, each followed by its content stream: page 0 is objects 4
    // and 5, page 999 is 2002 and 2003. The loop below must use the same formula, or the kids
    // would name the wrong objects.
    for (std::uint32_t p = 0; p < kPages; ++p) kids += fmt::format("{} 0 R ", 4 + 2 * p);
    // The page size stands here once and is inherited, as the pages have no MediaBox of their own.
    w.add(2, fmt::format("<</Type/Pages/Kids[{}]/Count {}/MediaBox[0 0 595 842]>>", kids, kPages));
    w.add(3, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
    for (std::uint32_t p = 0; p < kPages; ++p) {
        const std::uint32_t page = 4 + 2 * p;
        w.add(page, fmt::format("<</Type/Page/Parent 2 0 R/Contents {} 0 R"
                                "/Resources<</Font<</F1 3 0 R>>>>>>",
                                page + 1));
        w.add(page + 1, stream_body("", fmt::format("BT /F1 24 Tf 72 720 Td (Page {}) Tj ET", p + 1)));
    }
    return w.finish(1);
}

// Most inputs are kept twice, as bytes for our functions and as a file for the qpdf command, and
// the two must stay equal for the times to be comparable. The content is the exception: its file
// wraps the stream in a one-page document.
struct Inputs {
    fs::path folder;
    std::string content;  // the large content stream
    fs::path content_file;
    std::string objects;  // the 10,000-object file
    fs::path objects_file;
    std::string pages;  // 1,000 pages, classic tables
    fs::path pages_file;
    std::string pages_objstm;  // the same with object streams
    fs::path pages_objstm_file;
};

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Built on the first call and shared from then on. The benchmarks call it ahead of their loops, so
// making the inputs is not timed. The clean-up in main calls it too, so even a run that selects no
// benchmark builds them.
Inputs& inputs() {
    static Inputs in = [] {
        Inputs i;
        // mkdtemp writes the folder's final name over the X characters, so it needs a string that
        // can be changed.
        std::string pattern = (fs::temp_directory_path() / "velkora-pdf-bench-XXXXXX").string();
        i.folder = ::mkdtemp(pattern.data());
        i.content = make_content(4 * 1024 * 1024);
        i.content_file = i.folder / "content.pdf";
        write_file(i.content_file, one_page_file(i.content));
        i.objects = ten_thousand_objects();
        i.objects_file = i.folder / "objects.pdf";
        write_file(i.objects_file, i.objects);
        i.pages = thousand_pages();
        i.pages_file = i.folder / "pages.pdf";
        write_file(i.pages_file, i.pages);
        i.pages_objstm_file = i.folder / "pages-objstm.pdf";
        // The classic file has to be on disk by now, as qpdf reads it. If qpdf can't start, there
        // is no output file and pages_objstm stays empty.
        run_ms({"qpdf", "--object-streams=generate", i.pages_file.string(), i.pages_objstm_file.string()});
        i.pages_objstm = read_whole(i.pages_objstm_file);
        return i;
    }();
    return in;
}

void BM_LexContentStream(benchmark::State& state) {
    const std::string& content = inputs().content;
    for (auto _ : state) {
        PdfCursor cursor(content);
        std::size_t tokens = 0;
        while (true) {
            auto token = next_token(cursor);
            // Only the end token leaves the loop. A lexing error is counted like a token, so the
            // cursor has to move on after one.
            if (token && token->kind == TokenKind::Eof) break;
            ++tokens;
        }
        // Using the count keeps the compiler from dropping the lexing as work without a result.
        benchmark::DoNotOptimize(tokens);
    }
    // The total over all iterations, from which the library works out bytes per second.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(content.size()));
}
BENCHMARK(BM_LexContentStream)->Unit(benchmark::kMillisecond);

void BM_ParseContentStream(benchmark::State& state) {
    const std::string& content = inputs().content;
    // Construct this right before the loop: it runs the qpdf command several times first and
    // starts our clock last. Its destructor sets the counters, so setup placed between the two
    // would count as our time.
    PeerComparison peer(state, "qpdf", {"qpdf", "--check", inputs().content_file.string()});
    for (auto _ : state) {
        auto ops = parse_content_ops(content);
        benchmark::DoNotOptimize(ops.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(content.size()));
}
// Fixed iterations: the first run pays for faulting in fresh memory, later ones show the
// steady rate.
BENCHMARK(BM_ParseContentStream)->Unit(benchmark::kMillisecond)->Iterations(10);

// Reads the cross-reference and parses every object of the 10,000-object file.
void BM_ParseTenThousandObjects(benchmark::State& state) {
    const std::string& file = inputs().objects;
    PeerComparison peer(state, "qpdf", {"qpdf", "--check", inputs().objects_file.string()});
    for (auto _ : state) {
        // The table is loaded anew in each iteration, since qpdf also reads it on each of its
        // runs.
        auto xref = load_xref(file);
        if (!xref) {
            state.SkipWithError("the cross-reference does not load");
            return;
        }
        std::size_t parsed = 0;
        for (const auto& [number, entry] : xref->entries) {
            // Only entries that give a file offset are parsed; other kinds, such as the free entry
            // 0, are passed over.
            if (const auto* at = std::get_if<XrefInFile>(&entry)) {
                PdfCursor cursor(file, at->offset);
                // Each success adds 1, so one object that fails to parse leaves the sum short of
                // 10,000.
                parsed += parse_indirect_object(cursor, {}).has_value();
            }
        }
        if (parsed != 10'000) state.SkipWithError("not every object parsed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_ParseTenThousandObjects)->Unit(benchmark::kMillisecond);

// The bytes and the path must be the same document: ours reads the first, qpdf the second.
void load_xref_of(benchmark::State& state, const std::string& file, const fs::path& path) {
    PeerComparison peer(state, "qpdf", {"qpdf", "--show-npages", path.string()});
    for (auto _ : state) {
        auto xref = load_xref(file);
        if (!xref) {
            state.SkipWithError("the cross-reference does not load");
            return;
        }
        benchmark::DoNotOptimize(xref->entries.size());
    }
}

void BM_LoadXrefThousandPages(benchmark::State& state) { load_xref_of(state, inputs().pages, inputs().pages_file); }
BENCHMARK(BM_LoadXrefThousandPages)->Unit(benchmark::kMicrosecond);

// The same 1,000 pages as above, after qpdf has packed their objects into streams, so the
// difference between the two shows the cost of that form.
void BM_LoadXrefThousandPagesObjectStreams(benchmark::State& state) {
    load_xref_of(state, inputs().pages_objstm, inputs().pages_objstm_file);
}
BENCHMARK(BM_LoadXrefThousandPagesObjectStreams)->Unit(benchmark::kMicrosecond);

// Opens a document the way the program does: header, cross-reference, page table (built by
// load_pdf_document itself), beside `qpdf --show-npages`, which does the same and prints the count.
void load_document_of(benchmark::State& state, const std::string& file, const fs::path& path,
                      std::size_t expected_pages) {
    PeerComparison peer(state, "qpdf", {"qpdf", "--show-npages", path.string()});
    for (auto _ : state) {
        auto doc = load_pdf_document(file);
        // The page count is checked in every iteration, so a load that is quick but incomplete
        // can't pass as a good time.
        if (!doc || (*doc)->pages.size() != expected_pages) {
            state.SkipWithError("the document does not load");
            return;
        }
        benchmark::DoNotOptimize((*doc)->pages.data());
    }
}

void BM_LoadDocumentThousandPages(benchmark::State& state) {
    load_document_of(state, inputs().pages, inputs().pages_file, 1000);
}
BENCHMARK(BM_LoadDocumentThousandPages)->Unit(benchmark::kMicrosecond);

void BM_LoadDocumentThousandPagesObjectStreams(benchmark::State& state) {
    load_document_of(state, inputs().pages_objstm, inputs().pages_objstm_file, 1000);
}
BENCHMARK(BM_LoadDocumentThousandPagesObjectStreams)->Unit(benchmark::kMicrosecond);

void BM_LoadDocumentTenThousandObjects(benchmark::State& state) {
    // Zero pages is the right answer for this file, whose cost lies in its many objects and not in
    // its page table.
    load_document_of(state, inputs().objects, inputs().objects_file, 0);
}
BENCHMARK(BM_LoadDocumentTenThousandObjects)->Unit(benchmark::kMicrosecond);

// A full rewrite as a save does it: open the file, then write the whole document anew, beside
// `qpdf in out`, which also reads the file and writes it whole.
void rewrite_of(benchmark::State& state, const std::string& file, const fs::path& path) {
    // Written beside the inputs so that it goes when their folder is removed. Each qpdf run
    // overwrites it.
    const fs::path out = inputs().folder / "qpdf-rewrite.pdf";
    PeerComparison peer(state, "qpdf", {"qpdf", path.string(), out.string()});
    std::size_t written = 0;
    for (auto _ : state) {
        auto doc = load_pdf_document(file);
        // A load error is passed on in the form of a write error, so the single check below covers
        // both steps.
        auto bytes = doc ? write_full_document(**doc) : std::unexpected(doc.error());
        if (!bytes) {
            state.SkipWithError("the document does not rewrite");
            return;
        }
        // Kept outside the loop so that the size from the last iteration can be reported once the
        // loop is over.
        written = bytes->size();
        benchmark::DoNotOptimize(bytes->data());
    }
    state.counters["out_bytes"] = static_cast<double>(written);
}

void BM_RewriteThousandPages(benchmark::State& state) { rewrite_of(state, inputs().pages, inputs().pages_file); }
BENCHMARK(BM_RewriteThousandPages)->Unit(benchmark::kMillisecond);

void BM_RewriteThousandPagesObjectStreams(benchmark::State& state) {
    rewrite_of(state, inputs().pages_objstm, inputs().pages_objstm_file);
}
BENCHMARK(BM_RewriteThousandPagesObjectStreams)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The folder is named through a callback because run_benchmarks asks for it only after the
    // benchmarks are done, then deletes it with all the files in it.
    return velkora::pdf::bench::run_benchmarks(argc, argv, [] { return inputs().folder; });
}
