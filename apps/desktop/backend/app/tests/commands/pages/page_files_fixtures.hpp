#pragma once
// Fixtures and outside checks of the merge, split, extract and insert tests.

#include <filesystem>
#include <string>
#include <vector>

#include "velkora-json/json_text.hpp"

#include "app_fixture.hpp"
#include "document_fixtures.hpp"

namespace velkora::test_support {

inline const std::filesystem::path kMimeSpec = "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf";
inline const std::filesystem::path kTasn1Manual = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";

inline std::filesystem::path page_fixture(const std::string& name) {
    return std::filesystem::path(VELKORA_PAGE_FIXTURES) / name;
}

inline Json tool_json(const std::string& command) {
    const ToolRun run = run_tool(command, false);
    EXPECT_EQ(run.exit_code, 0) << command;
    auto json = parse_json(run.out);
    EXPECT_TRUE(json.has_value()) << command << ": " << run.out;
    return json ? *json : Json();
}

// qpdf's view of the file's outline and of its form.
inline Json qpdf_outlines(const std::filesystem::path& pdf) {
    return tool_json("qpdf --json --json-key=outlines " + quoted(pdf))["outlines"];
}
inline Json qpdf_acroform(const std::filesystem::path& pdf) {
    return tool_json("qpdf --json --json-key=acroform " + quoted(pdf))["acroform"];
}

inline int qpdf_pages(const std::filesystem::path& pdf) {
    const ToolRun run = run_tool("qpdf --show-npages " + quoted(pdf), false);
    return run.exit_code == 0 ? std::stoi(run.out) : -1;
}

// qpdf finds the written file clean, and the outside readers read its content as cleanly as the
// file it was made from (every complaint counts without one).
inline void expect_qpdf_clean(const std::filesystem::path& pdf, const std::filesystem::path& original = {}) {
    const ToolRun run = run_tool("qpdf --check " + quoted(pdf));
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_NE(run.out.find("No syntax or stream encoding errors"), std::string::npos) << run.out;
    EXPECT_EQ(reader_complaints(pdf, original), "");
}

// The words pdftotext reads from the file, in reading order.
inline std::vector<std::string> pdftotext_words(const std::filesystem::path& pdf) {
    std::vector<std::string> words;
    std::istringstream in(run_tool("pdftotext " + quoted(pdf) + " -", false).out);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Opens the file as the active tab; its document id (0 when it did not open).
inline std::uint64_t open_file(Harness& h, const std::filesystem::path& path,
                               std::optional<std::string> password = std::nullopt) {
    Json args{{"path", path.string()}};
    if (password) args["password"] = *password;
    auto opened = h.call("open_document", args);
    EXPECT_TRUE(opened.has_value()) << opened.error();
    return opened ? (*opened)["id"].get<std::uint64_t>() : 0;
}

// Whether a line of the log ends in `text`.
inline bool logged(const Harness& h, const std::string& text) {
    for (const std::string& line : h.log_lines())
        if (line.ends_with(" " + text)) return true;
    return false;
}

// Counts the outline entries at every level.
inline std::size_t outline_entries(const Json& items) {
    std::size_t count = 0;
    for (const Json& item : items) count += 1 + outline_entries(item["kids"]);
    return count;
}

}  // namespace velkora::test_support
