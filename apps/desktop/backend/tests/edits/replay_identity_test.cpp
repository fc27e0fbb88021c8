// A rebuild that keeps what its earlier steps read gives the file a plain replay of the same
// record gives, byte for byte: random sequences of word corrections, deletions, undos, page
// operations and one redaction through the commands, on files of three producers (LibreOffice
// Writer, reportlab, pdfTeX). After every step the document's bytes are compared with those of a
// reusing and of a plain rebuild of its record.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "cmd_session.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora/app_state.hpp"
#include "velkora/documents/rebuild.hpp"
#include "words/edit/word_edit_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

struct Producer {
    const char* name;
    fs::path file;
};

std::ostream& operator<<(std::ostream& out, const Producer& producer) { return out << producer.name; }

const fs::path kTextFixtures = VELKORA_PDF_TEXT_FIXTURES;

// New texts: some in every subset, some only in a face of the set, one Latin, one of digits.
const char* const kNewTexts[] = {"отчёт", "Этих", "год", "Щёлк", "data", "ёжик", "2024", "мягких"};

// The bytes of the document as it is, and of its record rebuilt.
struct Replays {
    std::string live;
    std::string reusing;
    std::string plain;
};

class ReplayIdentity : public ::testing::TestWithParam<Producer> {
protected:
    Harness h{{"velkora"}, {}, engines_with_fonts()};
    std::mt19937 random;
    std::size_t word_steps = 0;  // word edits, deletions and undos that succeeded
    std::size_t page_steps = 0;  // page operations and redactions that succeeded

    std::uint64_t below(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random); }

    // Never called inside a command's arguments: the lock would be held while the command waits for it.
    std::uint64_t page_count() { return (*lock_active_document(h.state().documents))->page_count(); }

    // The editable words shown on the current page.
    std::vector<std::uint64_t> editable_words() {
        auto document = lock_active_document(h.state().documents);
        auto words = pdf::page_words(*(*document)->pdf, (*document)->current_page);
        std::vector<std::uint64_t> ids;
        if (!words) return ids;
        for (const pdf::PdfWord& word : *words)
            if (word.editable && !word.hidden) ids.push_back(word.id);
        return ids;
    }

    // A word of the current page: mostly an editable one, now and then any.
    std::optional<std::uint64_t> some_word() {
        const std::vector<std::uint64_t> ids = editable_words();
        if (ids.empty() || below(8) == 0) return below(40);
        return ids[below(ids.size())];
    }

    Json word_step(const std::string& name) {
        if (name == "replace") {
            const auto word = some_word();
            const Json faces[] = {nullptr, nullptr, "same", "ptserif-regular"};
            return command("replace_word", {{"wordId", *word},
                                            {"text", kNewTexts[below(std::size(kNewTexts))]},
                                            {"face", faces[below(std::size(faces))]},
                                            {"style", nullptr}});
        }
        std::vector<std::uint64_t> ids{*some_word()};
        if (below(3) == 0) ids.push_back(*some_word());
        return command("delete_words", {{"wordIds", ids}});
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

    // Runs one random step; answers what it was.
    std::string step(bool redact) {
        static const std::vector<std::string> kinds = {"replace", "replace", "replace", "replace", "replace",
                                                       "delete",  "delete",  "undo",    "undo",    "undo",
                                                       "rotate",  "reorder", "blank",   "delete-page"};
        const std::string kind = redact ? "redact" : kinds[below(kinds.size())];
        const bool on_words = kind == "replace" || kind == "delete" || kind == "undo";
        if (on_words) {
            const std::uint64_t page = below(page_count());  // the document's lock is let go first
            EXPECT_TRUE(h.call("go_to_page", {{"page", page}}));
        }
        Json call = kind == "undo" ? command("undo")
                    : on_words     ? word_step(kind)
                                   : page_step(kind == "delete-page" ? "delete" : kind);
        const std::string what = dump_json(call);
        if (h.call(call["cmd"].get<std::string>(), call["args"])) ++(on_words ? word_steps : page_steps);
        return what;
    }

    // The bytes of the document as the commands left it, and of its record rebuilt both ways;
    // the document is left as the commands left it.
    Replays replays() {
        auto document = lock_active_document(h.state().documents);
        OpenDocument& open = **document;
        Replays out;
        out.live = document_bytes(open).value();
        std::unique_ptr<pdf::PdfDocument> kept = std::move(open.pdf);
        const std::uint64_t revision = open.revision;
        for (auto [reads, bytes] : {std::pair{ReplayReads::Reusing, &out.reusing}, std::pair{ReplayReads::Plain, &out.plain}}) {
            auto rebuilt = rebuild_document_pdf(open, h.state().documents.font_set.get(), reads);
            EXPECT_TRUE(rebuilt) << rebuilt.error();
            if (rebuilt) *bytes = document_bytes(open).value();
        }
        open.pdf = std::move(kept);
        open.revision = revision;
        return out;
    }
};

TEST_P(ReplayIdentity, EveryStepGivesThePlainReplaysFile) {
    constexpr int kSteps = 36;
    for (const unsigned seed : {11u, 29u}) {
        SCOPED_TRACE(fmt::format("seed {}", seed));
        random.seed(seed);
        ASSERT_TRUE(h.call("open_document", {{"path", GetParam().file.string()}}));
        const int redaction_at = static_cast<int>(below(kSteps));
        for (int i = 0; i < kSteps; ++i) {
            const std::string what = step(i == redaction_at);
            const Replays bytes = replays();
            // Compared as booleans: the files are too long to print.
            ASSERT_TRUE(bytes.plain == bytes.live) << "step " << i << ": " << what;
            ASSERT_TRUE(bytes.reusing == bytes.live) << "step " << i << ": " << what;
        }
        const std::uint64_t id = (*lock_active_document(h.state().documents))->id;
        ASSERT_TRUE(h.call("close_document", {{"id", id}}));
    }
    EXPECT_GE(page_steps, 6U);
    // The pdfTeX file's Type 1 subsets take no edit: there only page steps and undos count.
    if (std::string_view(GetParam().name) != "pdftex") {
        EXPECT_GE(word_steps, 20U);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Producers, ReplayIdentity,
    ::testing::Values(Producer{"libreoffice", kTextFixtures / "../pictures/libreoffice-two-pages.pdf"},
                      Producer{"reportlab", fixture("russian.pdf")},
                      Producer{"pdftex", kTextFixtures / "pdftex-t2a.pdf"}),
    [](const ::testing::TestParamInfo<Producer>& param) { return std::string(param.param.name); });

}  // namespace
