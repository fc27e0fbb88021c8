#pragma once
// New files from the pages of documents, and files as pages: reading a file that is inserted or
// merged, the PDF of chosen pages of a document, the parts of a split and their file names, and
// merging documents into a new tab.
//
// New documents made here are never encrypted and never change their sources; a file name made
// up here never replaces an existing file.
//
// Threads: read_document_source and the part helpers take no lock. part_source,
// extract_pages_to_pdf and split_document_by_rule run with the document's lock held by their
// caller, pages_to_pdf within that lock. merge_documents locks each open source only while its
// bytes are made, and the documents lock only to add the new tab; insert_files_into_active locks
// the active document after reading its files.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velkora-json/json_text.hpp"
#include "velkora-pdf/outline.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/saving.hpp"
#include "velkora-documents/sources.hpp"

namespace velkora {

class Shell;
struct DocumentServices;
struct OpenDocument;

// A file as PDF bytes: a picture file already turned into a PDF of one page per picture.
struct SourcePdf {
    std::string bytes;
    bool picture = false;
};

// The bytes of a file given as a source (of inserted or merged pages, or a scanned page), read
// as read_document_file reads a document. Errors: those of read_document_file, but
// SourceUnreadable with `path` as given and the system's text for a missing file.
std::expected<std::string, AppError> read_source_file(const std::string& path);

// Reads the file at `path` (read_source_file). A file whose lower-cased extension names a picture
// type is turned into a PDF; any other file (also one without extension) is taken as read,
// unparsed. Errors: those of read_source_file; the picture conversion's.
std::expected<SourcePdf, AppError> read_document_source(const std::string& path);

// The document as new files are made of its pages: parsed once as it is written out
// (parse_for_output), with its bookmarks. It borrows the document's parse: it must not outlive
// the document's lock.
struct PartSource {
    OutputParse parse;
    std::vector<pdf::OutlineItem> outline;
};
// Errors: that of parse_for_output.
std::expected<PartSource, AppError> part_source(const OpenDocument& document);

// The bytes of a new, unencrypted PDF of `pages` (zero-based, each below the page count, order
// and repeats kept) of the source, with the bookmarks that lead to them. Error: a PDF error.
std::expected<std::string, AppError> pages_to_pdf(const PartSource& source, const std::vector<std::uint64_t>& pages);

// pages_to_pdf of the document's part_source.
std::expected<std::string, AppError> extract_pages_to_pdf(const OpenDocument& document,
                                                          const std::vector<std::uint64_t>& pages);

// How a document is cut: every `size` pages, or along ranges of page numbers from 1, both ends
// included.
struct SplitRule {
    enum class Kind { Every, Ranges };
    Kind kind = Kind::Every;
    std::uint64_t size = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
};

// The parts of a document of `page_count` pages, each a run of consecutive zero-based pages. A
// range's `from` 0 counts as 1 and its `to` is cut to the page count; a range that holds no page
// is skipped. Errors: PartTooSmall, NoParts.
std::expected<std::vector<std::vector<std::uint64_t>>, AppError> split_parts(const SplitRule& rule,
                                                                             std::uint64_t page_count);

// "стр. 3" or "стр. 1–10" (an en dash) for a part's first and last page.
std::string part_label(const std::vector<std::uint64_t>& part);

// "{base} ({label}).pdf" for counter 0 or 1, else "{base} ({label}) {counter}.pdf".
std::string part_file_name(std::string_view base, std::string_view label, std::uint64_t counter);

// Refuses a base name that would lead out of the folder or is no name: one holding "/" or NUL,
// and "." and "..". Error: BadPartName.
std::expected<void, AppError> check_part_base(std::string_view base);

// Writes the parts of the locked document into `dir`, each as a new file never replacing
// anything, and answers their full paths in part order; logs "документ разделён на {} файлов".
// Errors: NoPartsFolder for an empty `dir`; those of check_part_base and split_parts; of
// extract_pages_to_pdf and the writer. Parts written before a failure stay.
std::expected<std::vector<std::string>, AppError> split_document_by_rule(DocumentServices& services,
                                                                         const OpenDocument& document,
                                                                         const SplitRule& rule,
                                                                         const std::filesystem::path& dir,
                                                                         std::string_view base);

// What stands for a source in messages and the merged outline: the last component of `path`,
// or the whole path when it has none (it ends in "..", ".", or "/").
std::string source_name(const std::filesystem::path& path);

// Joins the sources, in order, into a new document named `name` (only a name: nothing is
// written) and opens it as the new active tab; answers its view. Each source gets one closed
// top-level bookmark titled with its name without extension and leading to its first page,
// its own bookmarks below. Errors: TooFewSources, TabClosed, those of document_bytes_for_output
// and read_document_source, CannotOpen and SourceNotImported with the source's name, a PDF
// error, those of building the tab and its view.
std::expected<Json, AppError> merge_documents(Shell& shell, DocumentServices& services,
                                              const std::vector<SourceDto>& sources, const std::string& name);

// Inserts every page of the files, in order, into the active document before page `at` (at the
// end when `at` is past the last page): one recorded import per file, and for two or more files
// one undo step for all. The current page becomes the first inserted one; pages of picture files
// are whole-page scans and go to recognition. All files are read, converted and parsed before
// the document is locked. Errors: those of read_document_source, CannotOpen with the path as
// given, NoDocument, NothingToInsert (the document untouched); a failed import's (the files
// before it stay inserted, one undo step each).
std::expected<Json, AppError> insert_files_into_active(Shell& shell, DocumentServices& services,
                                                       const std::vector<std::string>& paths, std::uint64_t at);

}  // namespace velkora
