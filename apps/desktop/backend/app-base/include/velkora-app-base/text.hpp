#pragma once
// UTF-8 helpers for texts that reach the user interface or the log.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace velkora {

// The bytes as UTF-8 text: each maximal ill-formed part becomes U+FFFD, the rest is unchanged.
std::string lossy_utf8(std::string_view bytes);

// A path as text (lossy, as above).
std::string path_text(const std::filesystem::path& path);

// The last component of a path as text; the whole path when it has no file name (it ends in "/").
std::string file_name_text(const std::filesystem::path& path);

// The first `count` Unicode scalar values of well-formed UTF-8 text (all of it when shorter).
std::string first_code_points(std::string_view utf8, std::size_t count);

// The text without ASCII white space (space, tab, line feed, carriage return, form feed,
// vertical tab) at either end.
std::string_view trim_blanks(std::string_view text);

// True when the two texts are equal with ASCII letters compared without case.
bool equal_ascii_case(std::string_view a, std::string_view b);

// The extension of the path's file name as text, ASCII letters lower-cased: the text after the
// last "."; "" when there is none (a dot in first place and the name ".." give none).
std::string lower_case_extension(const std::filesystem::path& path);

// True when the path's file name has the extension "pdf" in any ASCII letter case.
bool has_pdf_extension(const std::filesystem::path& path);

}  // namespace velkora
