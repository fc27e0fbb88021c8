#pragma once
// Copying objects from one document into another, and the small conversions that the composing
// operations (merge, extraction, page import) use around it.
//
// An ObjectCopier copies values of a source document into a target document: every object it
// brings along through a reference gets a fresh number in the target (generation 0), each source
// object is copied once however many paths or cycles lead to it, and page objects and page-tree
// nodes are never dragged along through references (a /Parent, a link or an annotation's /P that
// points into the source's page tree becomes null). A copy job:
//   1. fill `preset` with the pages the caller copies itself and the numbers it reserved for them;
//   2. copy_value (or copy_dictionary) each top-level value and store the results;
//   3. copy_object_graph, which stores every object the copies refer to into the target.
// Copying never fails: an object that cannot be read from the source becomes null.
//
// A copier serves one job on one thread; the documents' own locks let other readers run beside
// it.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/object.hpp"
#include "velkora-pdf/object_id.hpp"
#include "velkora-pdf/outline_item.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::pdf {

// Source page id to target page id.
using PageMap = std::unordered_map<ObjectId, ObjectId>;

struct ObjectCopier {
    ObjectCopier(const PdfDocument& source_document, PdfDocument& target_document)
        : source(source_document), target(target_document) {}

    const PdfDocument& source;  // read with load_object
    PdfDocument& target;        // numbered with next_object_number, filled with set_object
    // Objects numbered in the target but not copied yet (source id, target id); a stack.
    std::vector<std::pair<ObjectId, ObjectId>> pending;
    // Every object numbered by this copier; the caller may add objects it copied itself.
    std::unordered_map<ObjectId, ObjectId> copied;
    // Mappings fixed by the caller before copying (the imported pages), looked up first.
    PageMap preset;
};

// The copy of a source value for the target. A reference becomes the preset or copied target id,
// or else a reference to a freshly numbered target object queued for copy_object_graph; it
// becomes null when the source object cannot be read, is null, is a dictionary of /Type /Page or
// /Pages, or when the target has no object number left. Stream bodies are copied as stored.
PdfObject copy_value(ObjectCopier& copier, const PdfObject& value);
// Every key kept, every value through copy_value.
PdfDictionary copy_dictionary(ObjectCopier& copier, const PdfDictionary& dict);

// Copies the pending objects, most recently numbered first, into the target until none is left
// (copying one may queue others). A widget annotation keeps its /P only when it still points to
// a page (one in `preset`).
void copy_object_graph(ObjectCopier& copier);

// The bytes of a PDF text string for a UTF-8 text: the bytes themselves when all are ASCII,
// otherwise FE FF and the text in UTF-16BE (surrogate pairs above U+FFFF). Invalid UTF-8 is
// encoded as U+FFFD.
std::string encode_text_string(std::string_view text);

// The outline carried over to copied pages: an entry whose page is in `page_map` points to the
// mapped page; an entry without a mapped page stays, without a destination, only when one of its
// remapped children is left. Titles are copied unchanged.
std::vector<OutlineItem> remap_outline_items(const std::vector<OutlineItem>& items, const PageMap& page_map);

// A rectangle (x0, y0, x1, y1) as an array of four reals.
PdfObject rect_array(const PdfRect& rect);

}  // namespace velkora::pdf
