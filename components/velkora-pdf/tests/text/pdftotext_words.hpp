/*
 * Runs pdftotext into a temporary HTML file and scans its tags by plain string search into pages
 * that hold their words in output order. reference_words drives the rest: run starts the tool,
 * attribute reads numbers out of a tag, and unescape restores the text between word tags. A word
 * joins the page opened last, so the scan depends on page tags preceding their words.
 */
#pragma once
// The pages and words that pdftotext -bbox-layout finds in a file, for tests that compare our
// words or boxes with its.

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-pdf/content_interpreter.hpp"
#include "velkora-test-support/run_tool.hpp"

#include "test_support.hpp"

namespace velkora::pdf::testing {

struct ReferenceWord {
    std::string text;
    Box box;  // pdftotext's frame: the displayed page, y down from its top
};

struct ReferencePage {
    double width = 0, height = 0;
    std::vector<ReferenceWord> words;
};

// Runs a program with an argument vector; true when it exits with 0.
inline bool run(const std::vector<std::string>& args) { return velkora::testing::run_tool(args).exit_code == 0; }

// Decodes in a single pass, so "&amp;lt;" yields "&lt;" and not "<". In "R&amp;D" the ampersand is
// at 1 and the semicolon at 5; the loop resumes at "D".
inline std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const auto end = text.find(';', i);
        const std::string_view entity = text.substr(i + 1, end - i - 1);
        if (entity == "amp") out += '&';
        else if (entity == "lt") out += '<';
        else if (entity == "gt") out += '>';
        else if (entity == "quot") out += '"';
        else if (entity == "apos") out += '\'';
        i = end;
    }
    return out;
}

// A missing or unparsable number gives NAN, which fails every <= comparison, so such a box can't
// pass as a match.
inline double attribute(std::string_view tag, std::string_view name) {
    const auto at = tag.find(std::string(name) + "=\"");
    if (at == std::string_view::npos) return NAN;
    // Skips the name, the equals sign and the opening quote: in <page width="612"> the name is at
    // 6 and the digits start at 13.
    const auto start = at + name.size() + 2;
    const std::string_view digits = tag.substr(start, tag.find('"', start) - start);
    double value = NAN;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// The pages and words of pdftotext -bbox-layout, in its order.
inline std::vector<ReferencePage> reference_words(const std::string& pdf, int last_page = 0) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running in parallel from overwriting each other's
    // output.
    const std::string html =
        (fs::temp_directory_path() / ("velkora-words-" + std::to_string(getpid()) + ".html")).string();
    std::vector<std::string> args = {"pdftotext", "-bbox-layout"};
    // Zero leaves out the limit, so the whole file is read.
    if (last_page > 0) args.insert(args.end(), {"-l", std::to_string(last_page)});
    args.insert(args.end(), {pdf, html});
    EXPECT_TRUE(run(args)) << "pdftotext failed on " << pdf;
    const std::string xml = read_file(html);
    fs::remove(html);
    std::vector<ReferencePage> pages;
    for (std::size_t pos = 0; (pos = xml.find('<', pos)) != std::string::npos;) {
        const auto close = xml.find('>', pos);
        const std::string_view tag(xml.data() + pos, close - pos);
        if (tag.starts_with("<page ")) {
            pages.push_back(ReferencePage{attribute(tag, "width"), attribute(tag, "height"), {}});
        } else if (tag.starts_with("<word ")) {
            const auto end = xml.find("</word>", close);
            pages.back().words.push_back(ReferenceWord{
                unescape(std::string_view(xml).substr(close + 1, end - close - 1)),
                Box{attribute(tag, "xMin"), attribute(tag, "yMin"), attribute(tag, "xMax"), attribute(tag, "yMax")}});
        }
        // Resuming at the closing bracket makes the next search find the following tag; closing
        // tags match neither prefix and are passed over.
        pos = close;
    }
    return pages;
}

}  // namespace velkora::pdf::testing
