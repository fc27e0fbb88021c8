// The document core side by side with the way it worked before, and with qpdf:
//  - 50 page pictures at 1600 px of an edited 300-page document: each picture as before (the
//    document's bytes written again and copied for the picture, the PDFium cache found by
//    comparing whole byte strings) against the render path of today (the bytes of a revision made
//    once and shared, the cache found by document id and revision). Counters: landed_ms, ours_ms
//    and x_landed (how many times faster today's path is).
//  - open_document of a 900-page text PDF (25 copies of Debian's libtasn1 manual joined by qpdf)
//    beside qpdf --show-npages (process start included). Counters: ours_ms, qpdf_ms, x_qpdf.
//    qpdf joins copies of one file by sharing their content streams, so that file holds 36
//    distinct pages; the same open of 25 copies taken from 25 files holds 900.
//  - document_tabs answered while a save_as of a 1,000-page document runs: the longest answer
//    against the length of the save, which is how long the window waited before. Counters:
//    save_ms, tabs_max_ms, tabs_calls and x_save.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include <benchmark/benchmark.h>

#include "velkora-pdfium/render.hpp"
#include "velkora-documents/edit_log.hpp"
#include "velkora-documents/page_renders.hpp"
#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"
#include "bench_support.hpp"
#include "test_documents.hpp"
#include "text_document.hpp"

namespace fs = std::filesystem;
using velkora::Json;
using velkora::pdf::bench::PeerComparison;
using velkora::test_support::Harness;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPictures = 50;
constexpr std::uint32_t kPictureWidth = 1600;
constexpr const char* kManual = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Inputs {
    velkora::pdf::bench::TextDocument text300;
    fs::path manual900;
    fs::path distinct900;  // the same pages, no content stream shared
    fs::path blank1000;
};

const Inputs& inputs() {
    static const Inputs in = [] {
        Inputs i{velkora::pdf::bench::make_text_document("velkora-core-bench", 300), {}, {}, {}};
        i.manual900 = i.text300.folder / "libtasn1-900.pdf";
        i.distinct900 = i.text300.folder / "libtasn1-900-distinct.pdf";
        std::vector<std::string> join{"qpdf", "--empty", "--pages"};
        std::vector<std::string> join_distinct = join;
        for (int copy = 0; copy < 25; ++copy) {
            join.push_back(kManual);
            const fs::path own = i.text300.folder / ("libtasn1-" + std::to_string(copy) + ".pdf");
            fs::copy_file(kManual, own, fs::copy_options::overwrite_existing);
            join_distinct.push_back(own.string());
        }
        join.insert(join.end(), {"--", i.manual900.string()});
        join_distinct.insert(join_distinct.end(), {"--", i.distinct900.string()});
        velkora::pdf::bench::run_ms(join);
        velkora::pdf::bench::run_ms(join_distinct);
        i.blank1000 = i.text300.folder / "blank-1000.pdf";
        velkora::test_support::write_text(i.blank1000, velkora::test_support::pages_pdf(1000));
        return i;
    }();
    return in;
}

std::uint64_t open(Harness& h, const fs::path& path, benchmark::State& state) {
    auto view = h.call("open_document", Json{{"path", path.string()}, {"password", nullptr}});
    if (!view) state.SkipWithError(view.error().text().c_str());
    return view ? (*view)["id"].get<std::uint64_t>() : 0;
}

// One picture as before: the bytes written and copied under the documents lock, the cache entry
// found by comparing them with a copy of the bytes it was opened from.
struct LandedPictures {
    std::string cached_bytes;
    velkora::pdfium::RenderSource cached;

    bool draw(velkora::DocumentServices& services, const velkora::SharedSession& session, std::uint64_t page) {
        std::string bytes;
        {
            velkora::DocumentLock document(session);
            auto current = velkora::document_bytes(*document);
            if (!current) return false;
            bytes = std::move(*current);
        }
        if (!cached.bytes || cached_bytes != bytes) {
            cached_bytes = bytes;
            cached = velkora::pdfium::anonymous_render_source(std::make_shared<const std::string>(bytes));
        }
        auto png = velkora::pdfium::render_page_png(*services.pdfium_engine, "", cached, page, kPictureWidth);
        if (!png) return false;
        const std::string answer(png->begin(), png->end());
        benchmark::DoNotOptimize(answer.data());
        return true;
    }
};

void BM_PicturesOfAnEdited300PageDocument(benchmark::State& state) {
    Harness h({"velkora"}, {}, velkora::test_support::engines_with_pdfium());
    const std::uint64_t id = open(h, inputs().text300.file, state);
    const velkora::SharedSession session = h.state().documents.open_documents.lock()->find_tab(id);
    if (!session) return;
    velkora::test_support::with_document(session, [](velkora::OpenDocument& document) {
        velkora::Edit turn = velkora::PageOp{velkora::PageOp::Rotate{0, 90}};
        if (velkora::apply_to_document(document, turn, nullptr))
            velkora::record_step(document, velkora::Step::of(std::move(turn)));
    });
    double landed_ms = 0, ours_ms = 0;
    LandedPictures landed;
    for (auto _ : state) {
        const Clock::time_point landed_start = Clock::now();
        for (int page = 0; page < kPictures; ++page)
            if (!landed.draw(h.state().documents, session, std::uint64_t(page)))
                state.SkipWithError("landed picture failed");
        landed_ms += ms_since(landed_start);

        // A new revision, so that today's path makes its bytes once within the timing too.
        velkora::test_support::with_document(session, [](velkora::OpenDocument& d) { ++d.revision; });
        const Clock::time_point ours_start = Clock::now();
        for (int page = 0; page < kPictures; ++page) {
            auto picture = velkora::page_image_png(
                h.state().documents,
                "/page/" + std::to_string(id) + "/" + std::to_string(page) + "/" + std::to_string(kPictureWidth));
            if (!picture) state.SkipWithError(picture.error().text().c_str());
        }
        ours_ms += ms_since(ours_start);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["landed_ms"] = landed_ms / n;
    state.counters["ours_ms"] = ours_ms / n;
    state.counters["x_landed"] = landed_ms / ours_ms;
}
BENCHMARK(BM_PicturesOfAnEdited300PageDocument)->Unit(benchmark::kMillisecond)->Iterations(2);

void open_beside_qpdf(benchmark::State& state, const fs::path& file) {
    const std::string path = file.string();
    Harness h;
    PeerComparison peer(state, "qpdf", {"qpdf", "--show-npages", path});
    for (auto _ : state) {
        const std::uint64_t id = open(h, path, state);
        state.PauseTiming();
        h.call("close_document", Json{{"id", id}});
        state.ResumeTiming();
    }
}

void BM_Open900PageManual(benchmark::State& state) { open_beside_qpdf(state, inputs().manual900); }
BENCHMARK(BM_Open900PageManual)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Open900DistinctPages(benchmark::State& state) { open_beside_qpdf(state, inputs().distinct900); }
BENCHMARK(BM_Open900DistinctPages)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TabsWhileASaveRuns(benchmark::State& state) {
    Harness h;
    open(h, inputs().blank1000, state);
    const fs::path target = inputs().text300.folder / "saved-1000.pdf";
    double save_ms = 0, tabs_max_ms = 0;
    std::size_t calls = 0;
    for (auto _ : state) {
        std::promise<velkora::CommandResult> answered;
        auto saved = answered.get_future();
        const Clock::time_point start = Clock::now();
        h.dispatcher->dispatch("save_as", Json{{"path", target.string()}},
                               [&answered](velkora::CommandResult r) { answered.set_value(std::move(r)); });
        while (saved.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            const Clock::time_point asked = Clock::now();
            if (!h.call("document_tabs")) state.SkipWithError("document_tabs failed");
            tabs_max_ms = std::max(tabs_max_ms, ms_since(asked));
            ++calls;
        }
        save_ms += ms_since(start);
        if (!saved.get()) state.SkipWithError("save_as failed");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["save_ms"] = save_ms / n;
    state.counters["tabs_max_ms"] = tabs_max_ms;
    state.counters["tabs_calls"] = static_cast<double>(calls) / n;
    state.counters["x_save"] = save_ms / n / tabs_max_ms;
}
BENCHMARK(BM_TabsWhileASaveRuns)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return velkora::pdf::bench::run_benchmarks(argc, argv, [] { return inputs().text300.folder; });
}
