#pragma once
// What the background recognition of a document keeps: the recognised words and text lines of
// each finished page, its ruled lines and skew, and the run's state, shared between the document
// and its recognition threads behind its own lock.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velkora-pdf/page_tree.hpp"
#include "velkora-app-base/guarded.hpp"

namespace velkora {

// One recognised word in PDF user space of its page.
struct RecognizedWord {
    std::string text;  // empty when the word lies in a redacted area
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    double angle = 0.0;                 // degrees: the page's /Rotate minus the word's angle on the raster
    std::optional<std::string> face{};  // the font-set face an edit printed the word in
};

// The role of a recognised text line, from the layout region that holds it.
enum class LineRole : std::uint8_t {
    Body = 0,
    Heading = 1,
    Title = 2,
    Figure = 3,  // text inside a figure
    Seal = 4,    // text inside a seal
};

// One recognised text line of a page: its words as positions in the page's RecognizedWord list,
// in the line's order.
struct RecognizedLine {
    std::vector<std::uint64_t> word_indexes;
    float confidence = 0.0f;  // 0 to 1
    LineRole role = LineRole::Body;
};

// The ruled lines found on a scan, as rectangles in PDF points of its page, and the page's
// skew angle.
struct PageRules {
    std::vector<pdf::PdfRect> rects;
    float skew = 0.0f;           // degrees
    bool skew_measured = false;  // the page had text lines to measure the skew by; else skew is 0
};

// The state of a document's background recognition. Results count only while `generation`
// equals the document's recognition generation; 0 when fresh or when the document was closed.
struct RecognitionState {
    std::uint64_t generation = 0;
    bool running = false;              // some run of the document still has pending pages
    std::optional<std::string> error;  // the last page failure of a run, "стр. {}: {}"
    // Finished pages by 0-based index, with their recognised words.
    std::map<std::uint64_t, std::vector<RecognizedWord>> finished_pages;
    // The text lines of the finished pages, keyed like finished_pages.
    std::map<std::uint64_t, std::vector<RecognizedLine>> lines;
    // The ruled lines of the finished pages, keyed like finished_pages.
    std::map<std::uint64_t, PageRules> rules;
    // The areas redacted on each page so far, in PDF user space; recognition empties the text of
    // every word whose box centre lies inside one of them when it stores the page's words.
    std::map<std::uint64_t, std::vector<pdf::PdfRect>> redaction_areas;
    // The enhancement angle that each page's recognised words reflect (no entry: 0), degrees;
    // new words of a page are rotated by it when they are stored.
    std::map<std::uint64_t, float> deskew_angles;
    // The identity of each current page: a page of the opened file keeps its index there, each
    // page added later takes the next free number; identities stay with pages that move.
    std::vector<std::uint64_t> page_identities;
    // The identities of pages handed to a recognition run that has not finished them yet.
    std::set<std::uint64_t> pending_identities;
};

using SharedRecognitionState = std::shared_ptr<Guarded<RecognitionState>>;

}  // namespace velkora
