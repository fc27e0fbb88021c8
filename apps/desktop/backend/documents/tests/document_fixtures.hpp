#pragma once
// Fixtures of the document tests and the outside tools that check what the code makes.

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-test-support/picture_difference.hpp"
#include "velkora-test-support/ppm.hpp"

#include "app_base_fixture.hpp"

namespace velkora::test_support {

inline std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(VELKORA_DOCUMENT_FIXTURES) / name;
}

inline std::string fixture_bytes(const std::string& name) { return read_text(fixture(name)); }

struct ToolRun {
    int exit_code = -1;
    std::string out;
};

// Runs a shell command line and collects what it prints (with its standard error unless the
// command line sends that elsewhere itself).
inline ToolRun run_tool(const std::string& command, bool with_errors = true) {
    ToolRun run;
    FILE* pipe = ::popen((with_errors ? command + " 2>&1" : command).c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// `text` as one word of the shell, in single quotes, whatever it holds.
inline std::string shell_word(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A word that pdftotext boxes, in points with y downwards from the top of the page.
struct LayoutWord {
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The words of `pdf` as pdftotext boxes them: `mode` "-bbox-layout" in its reading order, "-bbox"
// in content order.
inline std::vector<LayoutWord> layout_words(const std::filesystem::path& pdf,
                                            const std::string& mode = "-bbox-layout") {
    const ToolRun run = run_tool("pdftotext " + mode + " " + quoted(pdf) + " -", false);
    EXPECT_EQ(run.exit_code, 0);
    static const std::regex word(
        R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re");
    std::vector<LayoutWord> out;
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), word); it != std::sregex_iterator(); ++it)
        out.push_back({(*it)[5].str(), std::stod((*it)[1].str()), std::stod((*it)[2].str()), std::stod((*it)[3].str()),
                       std::stod((*it)[4].str())});
    return out;
}

// Our PNG picture of page `page` (0-based) of `pdf` against pdftoppm's picture of it at the same
// size: anti-aliasing may differ, ink may not, and a blank page must be much farther off. `turned`
// says that the page is shown turned by 90 or 270 degrees (pdftoppm scales it as stored).
inline void expect_matches_pdftoppm(const std::string& png, const std::filesystem::path& pdf, int page, bool turned) {
    TempDir dir;
    write_text(dir / "ours.png", png);
    ASSERT_EQ(run_tool("convert " + quoted(dir / "ours.png") + " " + quoted(dir / "ours.ppm")).exit_code, 0);
    const auto ours = velkora::testing::read_ppm(dir / "ours.ppm");
    ASSERT_TRUE(ours.has_value());
    const std::uint32_t across = turned ? ours->height : ours->width;
    const std::uint32_t down = turned ? ours->width : ours->height;
    const std::string number = std::to_string(page + 1);
    const ToolRun drawn = run_tool("pdftoppm -f " + number + " -l " + number + " -scale-to-x " +
                                   std::to_string(across) + " -scale-to-y " + std::to_string(down) + " -singlefile " +
                                   quoted(pdf) + " " + quoted(dir / "theirs"));
    ASSERT_EQ(drawn.exit_code, 0) << drawn.out;
    const auto theirs = velkora::testing::read_ppm(dir / "theirs.ppm");
    ASSERT_TRUE(theirs.has_value());
    ASSERT_EQ(theirs->width, ours->width);
    ASSERT_EQ(theirs->height, ours->height);
    const velkora::testing::Picture blank{ours->width, ours->height, velkora::image::PictureLayout::Rgb,
                                          std::vector<std::uint8_t>(ours->samples.size(), 255)};
    const auto difference = velkora::testing::compare_rgb(*ours, *theirs);
    EXPECT_LT(difference.mismatched, 0.01);
    EXPECT_LT(difference.mismatched, 0.3 * velkora::testing::compare_rgb(blank, *theirs).mismatched);
    EXPECT_GT(difference.block_correlation, 0.95);
}

}  // namespace velkora::test_support
