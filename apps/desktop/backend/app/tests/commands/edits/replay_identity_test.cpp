// The document the commands leave is the one a plain replay of its edit log from the opened file
// gives, byte for byte, after every step: random sequences of word corrections, deletions,
// corrections and deletions of recognised words on a scan, undos, page operations, one
// redaction and enhancements switched on and off, through the commands, on files of three
// producers (LibreOffice Writer, reportlab, pdfTeX) with a scanned page (PIL, img2pdf, at 75 dpi so
// that its redaction replays quickly) inserted.
// After every step the document's bytes are compared with those of a plain and of a reusing
// replay from the source bytes, and of a rebuild from the log's newest checkpoint.

#include <algorithm>
#include <numeric>
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-image/codecs.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-documents/edit_log.hpp"
#include "velkora-work/enhancement/enhancement.hpp"
#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"
#include "cmd_session.hpp"
#include "commands/words/edit/word_edit_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

struct Producer {
    const char* name;
    fs::path file;
};

std::ostream& operator<<(std::ostream& out, const Producer& producer) { return out << producer.name; }

const fs::path kTextFixtures = VELKORA_PDF_TEXT_FIXTURES;
const fs::path kScanFixtures = VELKORA_SCAN_EDIT_FIXTURES;

// New texts: some in every subset, some only in a face of the set, one Latin, one of digits.
const char* const kNewTexts[] = {"отчёт", "Этих", "год", "Щёлк", "data", "ёжик", "2024", "мягких"};

EngineLoaders engines_with_fonts_and_pdfium() {
    EngineLoaders loaders = engines_with_fonts();
    loaders.load_pdfium = default_engine_loaders().load_pdfium;
    return loaders;
}

// The recognised words of the scan, as recognition stores them.
std::vector<RecognizedWord> scan_words() {
    std::vector<RecognizedWord> read;
    const Json listed = parse_json(read_text(kScanFixtures / "words.json")).value();
    for (const Json& w : listed) read.push_back({w["text"], w["box"][0], w["box"][1], w["box"][2], w["box"][3], 0.0});
    return read;
}

// An enhanced picture: a small grey page, lighter than the scan.
std::shared_ptr<const pdf::JpegImage> enhanced_picture() {
    constexpr std::uint32_t kWidth = 124, kHeight = 175;
    const std::vector<std::uint8_t> grey(std::size_t{kWidth} * kHeight, 236);
    auto bytes = image::encode_jpeg(image::PictureView{kWidth, kHeight, image::PictureLayout::Grey, grey}, 80);
    EXPECT_TRUE(bytes);
    return std::make_shared<const pdf::JpegImage>(
        pdf::JpegImage{bytes ? *bytes : std::string(), kWidth, kHeight, true});
}

// The bytes of the document as it is, and of its log replayed.
struct Replays {
    std::string live;
    std::string reusing;
    std::string plain;
    std::string from_checkpoint;
};

class ReplayIdentity : public ::testing::TestWithParam<Producer> {
protected:
    Harness h{{"velkora"}, {}, engines_with_fonts_and_pdfium()};
    std::mt19937 random;
    std::uint64_t scan_identity = 0;  // the inserted scan page's
    std::size_t word_steps = 0;       // word edits, deletions and undos that succeeded
    std::size_t page_steps = 0;       // page operations and redactions that succeeded
    std::size_t scan_steps = 0;       // corrections and deletions of recognised words that succeeded
    std::size_t enhancement_steps = 0;

    std::uint64_t below(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random); }

    // Never called inside a command's arguments: the lock would be held while the command waits for it.
    template <class F>
    auto with_active(F&& f) {
        return f(**lock_active_document(h.state().documents));
    }
    std::uint64_t page_count() {
        return with_active([](OpenDocument& d) { return d.page_count(); });
    }
    std::optional<std::uint64_t> scan_page() {
        return with_active([this](OpenDocument& d) { return page_with_identity(d, scan_identity); });
    }

    // The producer's file with the scan inserted after its pages, the scan's words recognised.
    void open_with_scan(const fs::path& file) {
        ASSERT_TRUE(h.call("open_document", {{"path", file.string()}}));
        const std::uint64_t pages = page_count();
        ASSERT_TRUE(h.call("insert_files", {{"paths", {(kScanFixtures / "scan-75dpi.pdf").string()}}, {"at", pages}}));
        with_active([&](OpenDocument& d) {
            scan_identity = page_identity(d, pages);
            auto recognition = d.recognition->lock();
            recognition->generation = d.recognition_generation;
            recognition->finished_pages[pages] = scan_words();
        });
    }

    // The editable words shown on the current page.
    std::vector<std::uint64_t> editable_words() {
        return with_active([](OpenDocument& d) {
            std::vector<std::uint64_t> ids;
            auto words = pdf::page_words(*d.pdf, d.current_page);
            if (!words) return ids;
            for (const pdf::PdfWord& word : *words)
                if (word.editable && !word.hidden) ids.push_back(word.id);
            return ids;
        });
    }

    // A word of the current page: mostly an editable one, now and then any.
    std::uint64_t some_word() {
        const std::vector<std::uint64_t> ids = editable_words();
        if (ids.empty() || below(8) == 0) return below(40);
        return ids[below(ids.size())];
    }

    // A recognised word of the scan page, the current one: its id in the page's word layer.
    std::uint64_t some_recognised_word() {
        const std::uint64_t content = with_active([](OpenDocument& d) {
            auto words = pdf::page_words(*d.pdf, d.current_page);
            return words ? words->size() : 0;
        });
        return content + below(scan_words().size());
    }

    Json word_step(const std::string& name) {
        if (name == "replace") {
            const Json faces[] = {nullptr, nullptr, "same", "ptserif-regular"};
            return command("replace_word", {{"wordId", some_word()},
                                            {"text", kNewTexts[below(std::size(kNewTexts))]},
                                            {"face", faces[below(std::size(faces))]},
                                            {"style", nullptr}});
        }
        std::vector<std::uint64_t> ids{some_word()};
        if (below(3) == 0) ids.push_back(some_word());
        return command("delete_words", {{"wordIds", ids}});
    }

    Json scan_step(const std::string& name) {
        if (name == "scan-delete") return command("delete_words", {{"wordIds", {some_recognised_word()}}});
        return command("replace_word", {{"wordId", some_recognised_word()},
                                        {"text", kNewTexts[below(std::size(kNewTexts))]},
                                        {"face", nullptr},
                                        {"style", nullptr}});
    }

    Json page_step(const std::string& name) {
        const std::uint64_t pages = page_count();
        if (name == "rotate") {
            const int deltas[] = {90, -90, 180};
            return command("rotate_page", {{"page", below(pages)}, {"delta", deltas[below(3)]}});
        }
        if (name == "reorder") {
            std::vector<std::uint64_t> order(pages);
            std::iota(order.begin(), order.end(), 0);
            std::shuffle(order.begin(), order.end(), random);
            return command("reorder_pages", {{"order", order}});
        }
        if (name == "blank") return command("insert_blank_page", {{"after", below(pages)}});
        if (name == "delete") return command("delete_pages", {{"pages", {below(pages)}}});
        // A band across the upper part of the page, over a line or two of words.
        const double top = 40.0 + static_cast<double>(below(120));
        return command("redact_areas", {{"page", below(pages)}, {"areas", {{30.0, top, 400.0, 24.0}}}});
    }

    // Stores an enhancement result for the scan page the first time, as an enhancement run
    // stores it; later switches the stored one off or on through the commands.
    std::string enhancement_step() {
        const bool stored = with_active([](OpenDocument& d) { return d.edits.enhanced().has_value(); });
        if (stored) {
            const bool applied = with_active([](OpenDocument& d) { return d.edits.enhancement_applied(); });
            const char* name = applied ? "restore_original" : "enhance_document";
            if (h.call(name)) ++enhancement_steps;
            return name;
        }
        const bool done = with_active([&](OpenDocument& d) {
            EnhancedScans scans;
            scans.pages[scan_identity] = enhanced_picture();
            scans.angles[scan_identity] = 0.4f;
            return store_enhancement(d, std::move(scans), h.state().documents.font_set.get()).has_value();
        });
        if (done) ++enhancement_steps;
        return "store_enhancement";
    }

    // Runs one random step; answers what it was.
    std::string step(bool redact) {
        static const std::vector<std::string> kinds = {
            "replace", "replace", "replace", "replace", "replace",     "delete", "delete", "undo",        "undo",
            "undo",    "rotate",  "reorder", "blank",   "delete-page", "scan",   "scan",   "scan-delete", "enhance"};
        const std::string kind = redact ? "redact" : kinds[below(kinds.size())];
        if (kind == "enhance") return enhancement_step();
        const bool on_words = kind == "replace" || kind == "delete" || kind == "undo";
        const bool on_scan = kind == "scan" || kind == "scan-delete";
        std::optional<std::uint64_t> page;
        if (on_words) page = below(page_count());  // the document's lock is let go first
        if (on_scan) page = scan_page();
        if (on_scan && !page) return kind + ": the scan page is gone";
        if (page) {
            EXPECT_TRUE(h.call("go_to_page", {{"page", *page}}));
        }
        Json call = kind == "undo" ? command("undo")
                    : on_words     ? word_step(kind)
                    : on_scan      ? scan_step(kind)
                                   : page_step(kind == "delete-page" ? "delete" : kind);
        const std::string what = dump_json(call);
        if (h.call(call["cmd"].get<std::string>(), call["args"]))
            ++(on_words ? word_steps : on_scan ? scan_steps : page_steps);
        return what;
    }

    // The bytes of the document as the commands left it, and of its log replayed three ways; the
    // document is left as the commands left it.
    Replays replays() {
        return with_active([this](OpenDocument& open) {
            Replays out;
            out.live = document_bytes(open).value();
            std::unique_ptr<pdf::PdfDocument> kept = std::move(open.pdf);
            const std::uint64_t revision = open.revision;
            const FontSet* fonts = h.state().documents.font_set.get();
            for (auto [reads, bytes] :
                 {std::pair{ReplayReads::Reusing, &out.reusing}, std::pair{ReplayReads::Plain, &out.plain}}) {
                auto replayed = replay_from_source(open, fonts, reads);
                EXPECT_TRUE(replayed) << replayed.error();
                if (replayed) *bytes = document_bytes(open).value();
            }
            auto rebuilt = rebuild_document_pdf(open, fonts);
            EXPECT_TRUE(rebuilt) << rebuilt.error();
            if (rebuilt) out.from_checkpoint = document_bytes(open).value();
            open.pdf = std::move(kept);
            open.revision = revision;
            return out;
        });
    }
};

TEST_P(ReplayIdentity, EveryStepGivesThePlainReplaysFile) {
    constexpr int kSteps = 36;
    for (const unsigned seed : {11u, 29u}) {
        SCOPED_TRACE(fmt::format("seed {}", seed));
        random.seed(seed);
        open_with_scan(GetParam().file);
        const int redaction_at = static_cast<int>(below(kSteps));
        for (int i = 0; i < kSteps; ++i) {
            const std::string what = step(i == redaction_at);
            const Replays bytes = replays();
            // Compared as booleans: the files are too long to print.
            ASSERT_TRUE(bytes.plain == bytes.live) << "step " << i << ": " << what;
            ASSERT_TRUE(bytes.reusing == bytes.live) << "step " << i << ": " << what;
            ASSERT_TRUE(bytes.from_checkpoint == bytes.live) << "step " << i << ": " << what;
        }
        const std::uint64_t id = with_active([](OpenDocument& d) { return d.id; });
        ASSERT_TRUE(h.call("close_document", {{"id", id}}));
    }
    EXPECT_GE(page_steps, 6U);
    EXPECT_GE(scan_steps, 4U);
    EXPECT_GE(enhancement_steps, 2U);
    // The pdfTeX file's Type 1 subsets take no edit: there only page steps and undos count.
    if (std::string_view(GetParam().name) != "pdftex") {
        EXPECT_GE(word_steps, 20U);
    }
}

INSTANTIATE_TEST_SUITE_P(Producers, ReplayIdentity,
                         ::testing::Values(Producer{"libreoffice",
                                                    kTextFixtures / "../pictures/libreoffice-two-pages.pdf"},
                                           Producer{"reportlab", fixture("russian.pdf")},
                                           Producer{"pdftex", kTextFixtures / "pdftex-t2a.pdf"}),
                         [](const ::testing::TestParamInfo<Producer>& param) { return std::string(param.param.name); });

}  // namespace
