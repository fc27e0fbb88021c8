#pragma once
// The word-edit sweep over the pages of several producers (tests/fixtures/make_producer_fixtures.py):
// words picked on the first page by their place (first, middle and last of a line, a footer, a
// table cell, a bold run), each replaced by a longer, a shorter and an equally long word and
// deleted, each on a fresh open, then saved. A result holds when
//   - the outside readers print nothing about the saved file that they do not print about the
//     original (outside_reader_complaints);
//   - the words pdftotext -raw reads on the page are the original's with exactly that word
//     changed, as a multiset (a narrower word leaves the rest of its line in place, and a reader
//     may then cut the line elsewhere);
//   - pdftoppm's 72-dpi picture of the page equals the original's outside the band of the
//     edited word's line;
//   - undoing the edit (on another fresh open, as saving starts the edits afresh) and saving gives
//     back the original words.
// A word the page's font cannot take (a Type 1 program, as pdfTeX embeds) must be refused with the
// word layer's reason, and the file saved after the refusal must read as the original in every
// way above.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_fixture.hpp"

namespace velkora::test_support {

// How a picked word is changed.
enum class SweepEdit { Longer, Shorter, SameLength, Delete };

// One word of the first page as the word layer shows it.
struct SweepWord {
    std::uint64_t id = 0;
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // PDF user space
    std::optional<std::string> refusal;     // why the word cannot be edited, if it cannot
};

// One producer's page of producers.json.
struct SweepPage {
    std::string name;
    std::filesystem::path file;
    std::string footer, table, bold;  // texts of words picked by the producer's layout
};

// The pages of producers.json in the fixture folder.
std::vector<SweepPage> sweep_pages(const std::filesystem::path& folder);

// An edit to try: the word, what to do, and why it was picked.
struct SweepTrial {
    SweepWord word;
    SweepEdit edit = SweepEdit::Longer;
    std::string place;
    std::optional<std::string> text;  // the new word, when not the one sweep_text makes
};

// The counts of one page's sweep and the failures, one line each.
struct SweepResult {
    std::size_t tried = 0;
    std::size_t held = 0;
    std::vector<std::string> failures;
};

// The trials of a page: in the sample, one edit for each picked place, the edits taken in turn
// from `rotation` on so that every page sees every kind; with `every_word`, every word of the
// page with every edit. Only words that pdftotext reads as the same word in the same place are
// picked (`reference` holds its words with their boxes, as pdftotext_boxes gives them).
std::vector<SweepTrial> sweep_trials(const SweepPage& page, const std::vector<SweepWord>& words,
                                     const std::vector<SweepWord>& reference, std::size_t rotation, bool every_word);

// The words of the first page of a file as pdftotext -bbox boxes them, in PDF user space.
std::vector<SweepWord> pdftotext_boxes(const std::filesystem::path& pdf);

// The text a word is replaced with (none for a deletion, and none when no shorter word exists): a
// longer word has about a third more letters, at least one.
std::optional<std::string> sweep_text(const std::string& word, SweepEdit edit);

// Runs the trials on the page in `harness`, saving into `folder`.
SweepResult run_sweep(Harness& harness, const SweepPage& page, const std::vector<SweepTrial>& trials,
                      const std::filesystem::path& folder);

// The words of the page's first page in the word layer of a fresh open.
std::vector<SweepWord> sweep_words(Harness& harness, const SweepPage& page);

// The words pdftotext -raw reads on the first page of a file, in reading order.
std::vector<std::string> raw_words(const std::filesystem::path& pdf);

}  // namespace velkora::test_support
