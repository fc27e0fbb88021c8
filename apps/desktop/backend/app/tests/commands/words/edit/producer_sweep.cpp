/*
 * Edits words of PDF pages through the command harness, saves each result and checks it against
 * the original with outside readers. sweep_pages reads the list of pages, sweep_words takes the
 * word layer's view of a page and pdftotext_boxes an independent one; sweep_trials picks words on
 * which the two agree and pairs them with edits, and run_sweep carries the trials out. A trial
 * opens the page afresh, so it does not build on an earlier edit; trials share the harness, the
 * output folder and the original's words and picture. Boxes are in PDF points with y growing
 * upward, so y0 is a word's bottom; picture rows count downward.
 */
#include "commands/words/edit/producer_sweep.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>

#include <fmt/format.h>

#include "velkora-json/json_text.hpp"
#include "velkora-test-support/outside_readers.hpp"
#include "velkora-test-support/ppm.hpp"
#include "velkora-test-support/run_tool.hpp"

namespace velkora::test_support {
namespace {

using velkora::testing::outside_reader_complaints;
using velkora::testing::ReaderOptions;

// The text's characters, each as its UTF-8 bytes.
std::vector<std::string> characters_of(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        // The lead byte alone gives the length, so the text has to be well-formed UTF-8: "ёж" is
        // four bytes and gives two entries. A character cut off at the end gives a shorter entry,
        // as substr stops there.
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        out.push_back(text.substr(i, length));
        i += length;
    }
    return out;
}

// 0xD0 and 0xD1 lead the two-byte forms of U+0400 to U+047F. Continuation bytes lie in 0x80 to
// 0xBF, so one of them cannot be taken for such a lead.
bool has_cyrillic(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == 0xD0 || b == 0xD1;
    });
}

bool has_latin(const std::string& text) {
    // The cast matters: isalpha is undefined for a negative char, which a UTF-8 byte can be.
    return std::any_of(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// The words of a page grouped into lines by their bottoms, top line first, each left to right.
std::vector<std::vector<const SweepWord*>> lines_of(const std::vector<SweepWord>& words) {
    // Pointers into `words` are sorted, not copies, so the lines are valid only as long as the
    // caller's vector stays unchanged.
    std::vector<const SweepWord*> sorted;
    for (const SweepWord& word : words) sorted.push_back(&word);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SweepWord* a, const SweepWord* b) { return a->y0 > b->y0; });
    std::vector<std::vector<const SweepWord*>> lines;
    for (const SweepWord* word : sorted) {
        const double height = word->y1 - word->y0;
        // A word is measured against the line's first word, which has the highest bottom, so small
        // steps do not add up. For a word 12 high, a bottom 5 lower (at most 6) stays on the line
        // and one 7 lower starts a new line. Sorting from left to right has to wait until the
        // grouping is done, because it changes which word is first.
        if (lines.empty() || std::abs(lines.back().front()->y0 - word->y0) > height / 2) lines.emplace_back();
        lines.back().push_back(word);
    }
    for (auto& line : lines)
        std::stable_sort(line.begin(), line.end(),
                         [](const SweepWord* a, const SweepWord* b) { return a->x0 < b->x0; });
    return lines;
}

// Whether pdftotext's word is ours: the same text, and each box's centre inside the other box.
bool same_place(const SweepWord& ours, const SweepWord& read) {
    // The test runs both ways because a small box can have its centre inside a large one while the
    // large one's centre lies outside the small. The place also tells apart repeated words with
    // the same text.
    const auto inside = [](const SweepWord& a, const SweepWord& b) {
        const double x = (a.x0 + a.x1) / 2, y = (a.y0 + a.y1) / 2;
        return x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;
    };
    return ours.text == read.text && inside(ours, read) && inside(read, ours);
}

using WordCounts = std::map<std::string, int>;

WordCounts counts_of(const std::vector<std::string>& words) {
    WordCounts counts;
    for (const std::string& word : words) ++counts[word];
    return counts;
}

// The places the sample picks on a page, in the order the edits are dealt to them.
std::vector<std::pair<std::string, const SweepWord*>> picked_places(const SweepPage& page,
                                                                    const std::vector<SweepWord>& usable) {
    // A null word marks a place to be looked up by its text further down; it stays null when the
    // page has no such word. The order of the entries decides which edit each place gets in
    // sweep_trials.
    std::vector<std::pair<std::string, const SweepWord*>> places;
    const auto lines = lines_of(usable);
    std::vector<const std::vector<const SweepWord*>*> long_lines;
    for (const auto& line : lines)
        if (line.size() >= 3) long_lines.push_back(&line);
    if (!long_lines.empty()) {
        // The second line of a paragraph when there is one: the first word there follows a line
        // break, where writers put an operator right before it.
        const auto& line = *long_lines[std::min<std::size_t>(1, long_lines.size() - 1)];
        places.emplace_back("first of a line", line.front());
        places.emplace_back("footer", nullptr);
        places.emplace_back("last of a line", line.back());
        // With five words this is index 2. A long line has at least three words, so the index
        // never meets the first or the last one.
        places.emplace_back("inside a line", line[line.size() / 2]);
    }
    places.emplace_back("table cell", nullptr);
    places.emplace_back("bold run", nullptr);
    const std::map<std::string, std::string> by_text{
        {"footer", page.footer}, {"table cell", page.table}, {"bold run", page.bold}};
    // Bound by reference, so that the word found is stored in `places`. Words taken from a line
    // are skipped, and by_text.at is reached only with the three names in the map.
    for (auto& [place, word] : places) {
        if (word != nullptr) continue;
        const std::string& text = by_text.at(place);
        for (const SweepWord& candidate : usable)
            if (candidate.text == text) word = &candidate;  // the last: a footer lies at the bottom
    }
    return places;
}

// The order is part of the sampling: sweep_trials walks this array in turn, so moving an entry
// gives the sampled places other edits.
constexpr SweepEdit kEdits[] = {SweepEdit::Longer, SweepEdit::Shorter, SweepEdit::SameLength, SweepEdit::Delete};

std::string edit_name(SweepEdit edit) {
    switch (edit) {
        case SweepEdit::Longer: return "longer";
        case SweepEdit::Shorter: return "shorter";
        case SweepEdit::SameLength: return "same length";
        case SweepEdit::Delete: return "deleted";
    }
    return "?";
}

fs::path rendered_page(const fs::path& pdf, const fs::path& folder) {
    // At 72 dpi one pixel is one point, which lets saved_failures turn word boxes into picture
    // rows without scaling. With -singlefile pdftoppm adds no page number, so the picture's name
    // is known beforehand. A failed run shows up later, when the picture cannot be read.
    const fs::path root = folder / (pdf.stem().string() + "-page");
    velkora::testing::run_tool_to_file(
        {"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf.string(), root.string()});
    return root.string() + ".ppm";
}

// Whether the two pictures are equal outside the rows [top, bottom).
std::string picture_difference(const fs::path& before, const fs::path& after, double top, double bottom) {
    // An empty answer means no difference. The first differing row ends the search, and equal
    // bounds such as 0 and 0 leave out no row, so the whole page is compared.
    const auto a = velkora::testing::read_ppm(before);
    const auto b = velkora::testing::read_ppm(after);
    if (!a || !b) return "pdftoppm drew no picture";
    if (a->width != b->width || a->height != b->height) return "the page picture changed its size";
    // Three samples of one byte each per pixel, with no padding between rows.
    const std::size_t row_bytes = std::size_t{a->width} * 3;
    for (std::uint32_t row = 0; row < a->height; ++row) {
        if (row >= top && row < bottom) continue;
        const auto at = a->samples.begin() + static_cast<std::ptrdiff_t>(row * row_bytes);
        if (!std::equal(at, at + static_cast<std::ptrdiff_t>(row_bytes),
                        b->samples.begin() + static_cast<std::ptrdiff_t>(row * row_bytes)))
            return fmt::format("pixels of row {} changed, outside the line's rows {:.0f} to {:.0f}", row, top, bottom);
    }
    return {};
}

std::string describe(const WordCounts& expected, const WordCounts& got) {
    std::string out;
    // The first pass reports words with a wrong count, including those that are gone; the second
    // reports words that were not expected at all.
    for (const auto& [word, count] : expected)
        if (got.contains(word) ? got.at(word) != count : count != 0)
            out += fmt::format(" «{}» {} in place of {};", word, got.contains(word) ? got.at(word) : 0, count);
    for (const auto& [word, count] : got)
        if (!expected.contains(word)) out += fmt::format(" «{}» {} more;", word, count);
    return out;
}

// What a trial compares its files with: the original's words and picture.
struct Original {
    // A reference, so the page has to outlive this object.
    const SweepPage& page;
    std::vector<std::string> words;
    fs::path picture;
};

// The page opened afresh and the trial's edit made: the tab, and the edit's answer.
struct Attempt {
    // -1 says that the page did not open; `answer` then holds the error of opening it, not that of
    // an edit.
    std::int64_t tab = -1;
    CommandResult answer;
};

Attempt attempt(Harness& h, const SweepPage& page, const SweepTrial& trial) {
    auto opened = h.call("open_document", {{"path", page.file.string()}});
    if (!opened) return {-1, std::unexpected(std::move(opened.error()))};
    const std::int64_t tab = (*opened)["id"].get<std::int64_t>();
    // A text given in the trial goes before the one derived from the edit. No text at all means a
    // deletion, which is why sweep_trials keeps out the Shorter edit of one-character words: it
    // has no text either.
    const std::optional<std::string> text = trial.text ? trial.text : sweep_text(trial.word.text, trial.edit);
    // sweep_words reads the word ids on an earlier open of the file, so this relies on a file
    // getting the same ids each time it is opened.
    if (text)
        return {tab, h.call("replace_word",
                            {{"wordId", trial.word.id}, {"text", *text}, {"face", nullptr}, {"style", nullptr}})};
    return {tab, h.call("delete_words", {{"wordIds", {trial.word.id}}})};
}

// The edit's answer as the trial expects it: an edit of an editable word succeeds, one of another
// word is refused with the word layer's reason (a replacement says that the word cannot be edited
// first).
std::optional<std::string> answer_failure(const SweepTrial& trial, const CommandResult& answer) {
    if (!trial.word.refusal) {
        if (answer) return std::nullopt;
        return "the edit failed: " + answer.error().text();
    }
    const std::string refusal = (trial.edit == SweepEdit::Delete ? "" : "слово нельзя править: ") + *trial.word.refusal;
    // This has to come before the comparison below, as error() may be read only when the answer
    // holds no value.
    if (answer) return "the edit of a word the layer calls not editable went through";
    if (answer.error().text() != refusal) return "the refusal reads «" + answer.error().text() + "»";
    return std::nullopt;
}

// The checks of a saved result against the original; `changed` is the new word (none for a
// deletion) when the edit went through, and the page is compared outside the word's band then.
std::vector<std::string> saved_failures(const Original& original, const fs::path& saved, const SweepWord& word,
                                        const std::optional<std::optional<std::string>>& changed,
                                        const fs::path& folder) {
    std::vector<std::string> failures;
    if (const std::string complaints = outside_reader_complaints(saved, ReaderOptions{original.page.file, {}});
        !complaints.empty())
        failures.push_back("the readers complain:\n" + complaints);
    // The expected reading is the original's with one word exchanged: {cat: 2} with one "cat" made
    // "cati" becomes {cat: 1, cati: 1}. Counts are compared instead of the sequence, so an edited
    // word may move in the reading order.
    WordCounts expected = counts_of(original.words);
    // Two levels of optional keep three cases apart: outer empty is a refused edit that must
    // change nothing, inner empty is a deletion, and a text is the replacement. A count that falls
    // to 0 is erased because a zero entry would make the maps unequal.
    if (changed) {
        if (--expected[word.text] == 0) expected.erase(word.text);
        if (*changed) ++expected[**changed];
    }
    const WordCounts got = counts_of(raw_words(saved));
    if (got != expected) failures.push_back("pdftotext -raw reads other words:" + describe(expected, got));
    const auto picture = velkora::testing::read_ppm(original.picture);
    const double page_height = picture ? picture->height : 0, pad = 0.3 * (word.y1 - word.y0) + 1;
    // Rows count from the top, so the box is flipped and padded. On a page 842 high, a word from
    // 700 to 712 has a pad of 4.6 and a band from 125.4 to 146.6: rows 126 to 146 are left out
    // over the full width, as the rest of the line may shift. Without a change both bounds are 0
    // and each row counts.
    const double top = changed ? page_height - word.y1 - pad : 0, bottom = changed ? page_height - word.y0 + pad : 0;
    if (std::string moved = picture_difference(original.picture, rendered_page(saved, folder), top, bottom);
        !moved.empty())
        failures.push_back(moved);
    return failures;
}

// One trial: the edit on a fresh open, saved and checked; then the edit again on another fresh
// open, undone and saved. The failures found, none when the result holds.
std::vector<std::string> run_trial(Harness& h, const Original& original, const SweepTrial& trial,
                                   const fs::path& folder, std::size_t number) {
    std::vector<std::string> failures;
    const SweepPage& page = original.page;
    // The trial's number keeps the files of different trials on one page apart.
    const fs::path saved = folder / fmt::format("{}-{}.pdf", page.name, number);
    const fs::path undone = folder / fmt::format("{}-{}-undone.pdf", page.name, number);
    const Attempt edited = attempt(h, page, trial);
    if (edited.tab < 0) return {"the page does not open: " + edited.answer.error().text()};
    if (auto failure = answer_failure(trial, edited.answer)) failures.push_back(*failure);
    const bool went_through = !trial.word.refusal && edited.answer;
    // A refused edit is saved and checked too: the file must then show the original's words and
    // picture.
    if (auto written = h.call("save_as", {{"path", saved.string()}}); !written) {
        failures.push_back("saving failed: " + written.error().text());
    } else {
        const std::optional<std::string> text = trial.text ? trial.text : sweep_text(trial.word.text, trial.edit);
        // Wrapping the text explicitly matters for a deletion: an empty `text` becomes a set outer
        // optional with an empty inner one, not "nothing changed".
        const auto changed = went_through ? std::optional<std::optional<std::string>>(text) : std::nullopt;
        for (std::string& failure : saved_failures(original, saved, trial.word, changed, folder))
            failures.push_back(std::move(failure));
    }
    // replace_word, delete_words, save_as and undo carry no document id, so they depend on which
    // document is open; the tab is closed before the page is opened again.
    h.call("close_document", {{"id", edited.tab}});
    if (!went_through) return failures;

    const Attempt again = attempt(h, page, trial);
    if (again.tab < 0 || !again.answer) return failures;
    // The words are compared here as a sequence, which is stricter than the counts used after an
    // edit: undo has to bring back their order in the content stream as well.
    if (auto undo = h.call("undo"); !undo) failures.push_back("undo failed: " + undo.error().text());
    else if (auto written = h.call("save_as", {{"path", undone.string()}}); !written)
        failures.push_back("saving after undo failed: " + written.error().text());
    else if (raw_words(undone) != original.words)
        failures.push_back("after undo pdftotext -raw reads other words than the original");
    h.call("close_document", {{"id", again.tab}});
    return failures;
}

}  // namespace

std::vector<SweepPage> sweep_pages(const fs::path& folder) {
    std::vector<SweepPage> pages;
    // Each entry needs `name`, `file` (relative to the folder) and `words` with `footer`, `table`
    // and `bold`. A list that does not parse gives no pages, so a caller that only loops over them
    // would run nothing.
    const auto list = parse_json(read_text(folder / "producers.json"));
    if (!list) return pages;
    for (const Json& entry : *list) {
        const Json& words = entry["words"];
        pages.push_back(SweepPage{entry["name"].get<std::string>(), folder / entry["file"].get<std::string>(),
                                  words["footer"].get<std::string>(), words["table"].get<std::string>(),
                                  words["bold"].get<std::string>()});
    }
    return pages;
}

std::optional<std::string> sweep_text(const std::string& word, SweepEdit edit) {
    std::vector<std::string> characters = characters_of(word);
    switch (edit) {
        case SweepEdit::Longer: {
            // The ending is of the word's own script and grows with the word: a third of its
            // characters, at least one and at most the whole ending. "word" becomes "wordi",
            // "documents" becomes "documentsing" and "2024" becomes "20240".
            const std::vector<std::string> more = characters_of(has_cyrillic(word) ? "ство"
                                                                : has_latin(word)  ? "ing"
                                                                                   : "00");
            std::string out = word;
            for (std::size_t i = 0; i < std::clamp<std::size_t>(characters.size() / 3, 1, more.size()); ++i)
                out += more[i];
            return out;
        }
        case SweepEdit::Shorter:
            if (characters.size() < 2) return std::nullopt;
            // Cuts the last character by its bytes, so that no half of a UTF-8 sequence is left:
            // "ёж" loses two bytes and becomes "ё".
            return word.substr(0, word.size() - characters.back().size());
        case SweepEdit::SameLength: {
            // "cat" becomes "atc". The word must not be empty, since begin() + 1 would pass the
            // end; run_sweep lets no empty word get this far.
            std::rotate(characters.begin(), characters.begin() + 1, characters.end());
            std::string rotated;
            for (const std::string& c : characters) rotated += c;
            if (rotated != word) return rotated;
            // One letter, or the same letter over and over: another one of its script.
            const std::string other = has_cyrillic(word) ? (characters[0] == "о" ? "а" : "о")
                                      : has_latin(word)  ? (characters[0] == "o" ? "a" : "o")
                                                         : (characters[0] == "7" ? "1" : "7");
            // Only the first character is exchanged, so the number of characters holds: "777"
            // becomes "177" and "оо" becomes "ао".
            std::string out;
            for (std::size_t i = 0; i < characters.size(); ++i) out += i == 0 ? other : characters[i];
            return out;
        }
        case SweepEdit::Delete: return std::nullopt;
    }
    return std::nullopt;
}

std::vector<SweepTrial> sweep_trials(const SweepPage& page, const std::vector<SweepWord>& words,
                                     const std::vector<SweepWord>& reference, std::size_t rotation, bool every_word) {
    // Only words that pdftotext reads with the same text at the same place are used, because the
    // later checks compare pdftotext's readings.
    std::vector<SweepWord> usable;
    for (const SweepWord& word : words)
        if (std::any_of(reference.begin(), reference.end(),
                        [&](const SweepWord& read) { return same_place(word, read); }))
            usable.push_back(word);
    std::vector<SweepTrial> trials;
    const auto add = [&](const SweepWord& word, SweepEdit edit, std::string place) {
        // A one-character word cannot get shorter. In the sample its turn is used up all the same,
        // so the edits of the places after it do not shift.
        if (edit == SweepEdit::Shorter && !sweep_text(word.text, edit)) return;
        trials.push_back(SweepTrial{word, edit, std::move(place), std::nullopt});
    };
    // Four trials for each usable word, three for one of a single character; `rotation` plays no
    // part here.
    if (every_word) {
        for (const SweepWord& word : usable)
            for (const SweepEdit edit : kEdits) add(word, edit, "every word");
        return trials;
    }
    std::size_t turn = rotation;
    for (const auto& [place, word] : picked_places(page, usable)) {
        // With rotation 0 and all six places, the first of a line gets Longer, the footer Shorter,
        // the last of a line SameLength, the inside word Delete, and the table cell and bold run
        // Longer and Shorter again. Another rotation starts further on, so pages can cover
        // different pairs.
        const SweepEdit edit = kEdits[turn++ % std::size(kEdits)];
        if (word == nullptr) {
            // A place without its word is kept as a trial with an empty text, which run_sweep
            // counts as a failure; otherwise a smaller sample would go unnoticed.
            trials.push_back(SweepTrial{SweepWord{}, edit, place + ": no such word on the page", std::nullopt});
            continue;
        }
        add(*word, edit, place);
    }
    return trials;
}

std::vector<SweepWord> sweep_words(Harness& h, const SweepPage& page) {
    std::vector<SweepWord> words;
    auto opened = h.call("open_document", {{"path", page.file.string()}});
    if (!opened) return words;
    for (const Json& word : (*opened)["words"]) {
        const double x = word["x"].get<double>(), y = word["y"].get<double>();
        std::optional<std::string> refusal;
        // The reason is read only for a word that is not editable. Its presence is what
        // answer_failure later takes as "this edit must be refused".
        if (!word["editable"].get<bool>()) refusal = word["whyNot"].get<std::string>();
        words.push_back(SweepWord{word["id"].get<std::uint64_t>(), word["text"].get<std::string>(), x, y,
                                  x + word["w"].get<double>(), y + word["h"].get<double>(), std::move(refusal)});
    }
    h.call("close_document", {{"id", (*opened)["id"]}});
    return words;
}

namespace {

std::string unescaped(std::string text) {
    // The ampersand comes last: "&amp;lt;" stands for the text "&lt;", and decoding it first would
    // turn that into "<".
    for (const auto& [entity, character] :
         {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
        for (std::size_t at; (at = text.find(entity)) != std::string::npos;)
            text.replace(at, std::string_view(entity).size(), character);
    return text;
}

}  // namespace

std::vector<SweepWord> pdftotext_boxes(const fs::path& pdf) {
    const auto result = velkora::testing::run_tool(
        {"pdftotext", "-q", "-bbox", "-f", "1", "-l", "1", pdf.string(), "-"});
    static const std::regex page(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
    static const std::regex word(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    std::smatch size;
    if (!std::regex_search(result.output, size, page)) return {};
    // pdftotext measures y from the top of the page, so the boxes are flipped with the page
    // height: on a page 842 high, yMin 130 and yMax 142 become y1 712 and y0 700. Without a page
    // size in the output the list is empty, and sweep_trials then finds no usable word.
    const double height = std::stod(size[2]);
    std::vector<SweepWord> words;
    for (auto it = std::sregex_iterator(result.output.begin(), result.output.end(), word); it != std::sregex_iterator();
         ++it)
        words.push_back(SweepWord{0, unescaped((*it)[5].str()), std::stod((*it)[1]), height - std::stod((*it)[4]),
                                  std::stod((*it)[3]), height - std::stod((*it)[2]), std::nullopt});
    return words;
}

std::vector<std::string> raw_words(const fs::path& pdf) {
    const auto result = velkora::testing::run_tool(
        {"pdftotext", "-q", "-raw", "-f", "1", "-l", "1", pdf.string(), "-"});
    // With -raw the words come in the order of the content stream, not in a rebuilt layout, so the
    // sequence can be compared after an undo.
    std::vector<std::string> words;
    std::istringstream in(result.output);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

SweepResult run_sweep(Harness& h, const SweepPage& page, const std::vector<SweepTrial>& trials,
                      const fs::path& folder) {
    SweepResult result;
    // Read and drawn once, before the first trial, and compared with the files of all of them.
    const Original original{page, raw_words(page.file), rendered_page(page.file, folder)};
    for (std::size_t i = 0; i < trials.size(); ++i) {
        const SweepTrial& trial = trials[i];
        ++result.tried;
        const std::string what = fmt::format("{} «{}» ({}, {})", page.name, trial.word.text, trial.place,
                                             edit_name(trial.edit));
        // An empty text marks a place whose word was not found. It counts as tried but not as
        // held, and `what` already carries the reason in its place.
        if (trial.word.text.empty()) {
            result.failures.push_back(what);
            continue;
        }
        const std::vector<std::string> failures = run_trial(h, original, trial, folder, i);
        // One trial can add several failures, so the length of the list may be greater than tried
        // minus held.
        if (failures.empty()) ++result.held;
        for (const std::string& failure : failures) result.failures.push_back(what + ": " + failure);
    }
    return result;
}

}  // namespace velkora::test_support
