#pragma once
// The Russian hyphenation patterns (those of hyphen-ru, read by libhyphen): whether a word may
// be broken at a given place. Loaded on first use; without the library or the patterns no break
// is allowed.

#include <filesystem>
#include <string_view>
#include <vector>

#include "velkora-compare/layout.hpp"

namespace velkora::compare {

// The patterns' file, in the folder "hyphen" beside the installed program and in the build's
// resource folder, and where hyphen-ru installs it.
inline constexpr std::string_view kRussianPatternsFile = "hyph_ru_RU.dic";
inline constexpr std::string_view kSystemPatternsFolder = "/usr/share/hyphen";

// Where the patterns are looked for, in order: the folder "hyphen" beside the running program
// (the package carries them there), that of the build's resource folder when VELKORA_BUILD_TREE
// names one, and the system's folder.
std::vector<std::filesystem::path> russian_patterns_candidates();

// Whether the patterns allow the word `head` + `tail` to be hyphenated between the two: the
// quotes and other signs before the head's first letter and after the tail's last are left out,
// letter case plays no part. False when either part has no letter or a sign inside.
bool patterns_allow_break(std::string_view head, std::string_view tail);

// Joins the line ends of one table cell's lines (top to bottom): a word broken by a hyphen with the
// start of the next line. The hyphen goes where hyphenation put it: a soft hyphen, or, when the
// writer hyphenates, a hyphen before a lower-case letter where the patterns allow the break.
// Otherwise it is the word's own and stays («магнитно-» and «маркерная», «Офис-» and «120»). A
// line end without a hyphen parts two words: the comparison tells a word that a narrow cell broke.
void join_cell_line_ends(std::vector<CompareLine>& lines, const LayoutOptions& options, bool hyphenates);

// The lines of running text (no table rows) that go on in a lower-case word, and how many of them
// end in a word broken by a hyphen: whether the writer of the pages hyphenates words at line ends.
struct LineEndHyphens {
    std::size_t going_on = 0;
    std::size_t hyphenated = 0;

    // Counts the line ends of one page's lines.
    void count(const std::vector<LayoutLine>& lines);
    // Two or more of the lines, and one in twenty at least, end in a broken word.
    bool hyphenates() const;
};

}  // namespace velkora::compare
