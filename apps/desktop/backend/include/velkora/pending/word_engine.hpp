#pragma once
// Stand-in for the engines that put a recorded word edit into a page: rewriting a word inside a
// content stream, covering a word's ink on a scan and printing the corrected word over it. Until
// they are linked every replay of a word edit fails with the sentence below, so a rebuild that
// holds word edits stops honestly and the document keeps the PDF it had.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-pdf/document.hpp"
#include "velkora/edits/word_edit.hpp"
#include "velkora/errors/app_error.hpp"
#include "velkora/fonts.hpp"

namespace velkora::pending {

// Always fails with the text of WordEditingNotConnected and leaves the document unchanged.
std::expected<std::optional<FaceChoice>, std::string> put_word_edit(pdf::PdfDocument& doc,
                                                                    const FontSet* fonts,
                                                                    const WordEdit& edit);

}  // namespace velkora::pending
