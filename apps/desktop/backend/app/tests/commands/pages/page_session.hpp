#pragma once
// A velkora-cmd session of page commands, and what the outside tools read of the files it saves.

#include <map>
#include <string>
#include <vector>

#include "velkora-json/json_text.hpp"
#include "velkora-test-support/run_tool.hpp"

#include "cmd_session.hpp"
#include "document_fixtures.hpp"

namespace velkora::test_support {

using velkora::Json;

// The answer's view, failing the test when it is an error.
inline Json ok_of(const Json& answer) {
    EXPECT_TRUE(answer.contains("ok")) << velkora::dump_json(answer);
    return answer.contains("ok") ? answer["ok"] : Json::object();
}

inline std::string err_of(const Json& answer) {
    EXPECT_TRUE(answer.contains("err")) << velkora::dump_json(answer).substr(0, 300);
    return answer.contains("err") ? answer["err"].get<std::string>() : std::string();
}

// qpdf finds no error in a file saved from `original` (warnings, exit code 3, are what the
// fixture itself earns), and the outside readers read its content as cleanly as the original's.
inline void expect_qpdf_check_passes(const fs::path& pdf, const fs::path& original) {
    const auto checked = velkora::testing::run_tool({"qpdf", "--check", pdf.string()});
    EXPECT_TRUE(checked.exit_code == 0 || checked.exit_code == 3) << checked.output;
    EXPECT_EQ(checked.output.find("ERROR"), std::string::npos) << checked.output;
    EXPECT_EQ(reader_complaints(pdf, original), "");
}

// pdftotext's reading of pages first .. last (all pages for 0), in content order with `raw`.
inline std::string pdftotext(const fs::path& pdf, int first = 0, int last = 0, bool raw = false) {
    std::vector<std::string> args = {"pdftotext"};
    if (raw) args.push_back("-raw");
    if (first > 0) args.insert(args.end(), {"-f", std::to_string(first), "-l", std::to_string(last)});
    args.insert(args.end(), {pdf.string(), "-"});
    const auto text = velkora::testing::run_tool(args);
    EXPECT_EQ(text.exit_code, 0) << text.output;
    return text.output;
}

// What pdfinfo -box says of each page: its lines without the "Page    N " prefix, by page.
inline std::map<int, std::vector<std::string>> pdfinfo_boxes(const fs::path& pdf) {
    const auto info = velkora::testing::run_tool({"pdfinfo", "-box", "-f", "1", "-l", "9999", pdf.string()});
    EXPECT_EQ(info.exit_code, 0) << info.output;
    std::map<int, std::vector<std::string>> pages;
    for (const std::string& line : lines_of(info.output)) {
        int page = 0;
        char rest[256] = {};
        if (std::sscanf(line.c_str(), "Page %d %255[^\n]", &page, rest) == 2) pages[page].push_back(rest);
    }
    return pages;
}

// "W x H rot R" of each page, from pdfinfo's size and rot lines.
inline std::vector<std::string> page_shapes(const fs::path& pdf) {
    std::vector<std::string> shapes;
    for (const auto& [page, lines] : pdfinfo_boxes(pdf)) {
        std::string size, rot;
        for (const std::string& line : lines) {
            const std::size_t value = line.find_first_not_of(' ', line.find(':') + 1);
            if (line.starts_with("size:")) size = line.substr(value, line.find(" pts") - value);
            if (line.starts_with("rot:")) rot = line.substr(value);
        }
        shapes.push_back(size + " rot " + rot);
    }
    return shapes;
}

}  // namespace velkora::test_support
