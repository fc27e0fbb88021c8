#pragma once
// Stand-in for the recognition and page-layout engines (components/velkora-ocr) until they are
// linked.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-pdf/page_pictures.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora/guarded.hpp"

namespace velkora::pending {

struct OcrModelPaths {
    std::filesystem::path runtime;
    std::filesystem::path detector;
    std::filesystem::path recognizer;
    std::filesystem::path dictionary;
    std::filesystem::path layout_model;
};

struct OcrEngine {};
struct LayoutEngine {};

// One recognised word in PDF user space of its page.
struct RecognizedWord {
    std::string text;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    double angle = 0.0;  // degrees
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
    float skew = 0.0f;  // degrees
};

// The state of a document's background recognition, shared with its recognition thread behind
// its own lock. Results count only while `generation` equals the document's recognition
// generation; 0 when fresh or when the document was closed.
struct RecognitionState {
    std::uint64_t generation = 0;
    bool running = false;
    std::optional<std::string> error;
    // Finished pages by 0-based index, with their recognised words.
    std::map<std::uint64_t, std::vector<RecognizedWord>> finished_pages;
    // The text lines of the finished pages, keyed like finished_pages.
    std::map<std::uint64_t, std::vector<RecognizedLine>> lines;
    // The ruled lines of the finished pages, keyed like finished_pages.
    std::map<std::uint64_t, PageRules> rules;
    // The areas redacted on each page so far, in PDF user space; recognition empties the text of
    // every word whose box centre lies inside one of them when it stores the page's words.
    std::map<std::uint64_t, std::vector<pdf::PdfRect>> redaction_areas;
    // The identity of each current page: a page of the opened file keeps its index there, each
    // page added later takes the next free number; identities stay with pages that move.
    std::vector<std::uint64_t> page_identities;
    // The identities of pages handed to a recognition run that has not finished them yet.
    std::set<std::uint64_t> pending_identities;
};

// One word of a recognised line, in raster pixels (origin top left, y downwards).
struct OcrWord {
    std::string text;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    float angle = 0.0f;  // degrees
};

// One recognised text line.
struct OcrLine {
    std::vector<OcrWord> words;
};

// The state of a document's background enhancement of scans, shared like RecognitionState.
struct EnhancementState {
    std::uint64_t generation = 0;
    bool running = false;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::optional<std::string> error;
};

using SharedRecognitionState = std::shared_ptr<Guarded<RecognitionState>>;
using SharedEnhancementState = std::shared_ptr<Guarded<EnhancementState>>;

// The enhanced page pictures of the last enhancement run and the deskew angle of each page, by
// 0-based page index. The pictures are immutable and shared with every undo snapshot.
struct EnhancedScans {
    std::map<std::uint64_t, std::shared_ptr<const pdf::JpegImage>> pages;
    std::map<std::uint64_t, float> angles;  // degrees
};

inline constexpr std::string_view kOcrNotConnectedText =
    "модуль распознавания ещё не подключён к программе";
inline constexpr std::string_view kLayoutNotConnectedText =
    "модуль разметки страницы ещё не подключён к программе";

// Each always fails with the texts above.
std::expected<OcrModelPaths, std::string> find_ocr_model_dir(
    const std::optional<std::filesystem::path>& resource_folder);
std::expected<std::shared_ptr<const OcrEngine>, std::string> build_ocr_engine(
    const OcrModelPaths& paths);
std::expected<std::shared_ptr<const LayoutEngine>, std::string> build_layout_engine(
    const std::filesystem::path& model);

}  // namespace velkora::pending

namespace velkora {
using OcrModelPaths = pending::OcrModelPaths;
using OcrEngine = pending::OcrEngine;
using LayoutEngine = pending::LayoutEngine;
using RecognizedWord = pending::RecognizedWord;
using LineRole = pending::LineRole;
using RecognizedLine = pending::RecognizedLine;
using PageRules = pending::PageRules;
using RecognitionState = pending::RecognitionState;
using OcrWord = pending::OcrWord;
using OcrLine = pending::OcrLine;
using EnhancementState = pending::EnhancementState;
using SharedRecognitionState = pending::SharedRecognitionState;
using SharedEnhancementState = pending::SharedEnhancementState;
using EnhancedScans = pending::EnhancedScans;
}  // namespace velkora
