// redact_page: the page's own streams unshared, the text, picture and annotation steps, and the
// black boxes on top.

#include "velkora-pdf/redaction.hpp"

#include <set>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-pdf/writer.hpp"

#include "assemble/form_unsharing.hpp"
#include "assemble/page_store.hpp"
#include "assemble/redaction_geometry.hpp"

namespace velkora::pdf {
namespace {

// Gives the page its own copy of every content stream that another page uses, or that the
// page lists twice, so that edits of the page reach no other page and no stream twice.
std::expected<void, PdfError> unshare_page_contents(PdfDocument& doc, std::uint64_t page_index) {
    VELKORA_TRY(const std::vector<PageContentStream> streams, page_content_streams(doc, page_index));
    std::set<ObjectId> seen;
    std::vector<bool> copy;
    bool any = false;
    for (const PageContentStream& stream : streams) {
        // Within the page the first use keeps its object and later ones are copied: [5 6 5], with
        // neither used elsewhere, becomes 5, 6 and a new object. The limit of 2 below counts this
        // page as one of the users.
        const bool repeated = !seen.insert(stream.id).second;
        copy.push_back(repeated || count_pages_using_content(doc, stream.id) >= 2);
        any = any || copy.back();
    }
    // With nothing to copy, the page dictionary is left untouched.
    if (!any) return {};

    PdfArray contents;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        ObjectId id = streams[i].id;
        if (copy[i]) {
            VELKORA_TRY(PdfObject stored, load_object(doc, id.number, id.generation));
            VELKORA_TRY(const std::uint32_t number, next_object_number(doc));
            set_object(doc, number, 0, std::move(stored));
            id = ObjectId{number, 0};
        }
        // Copied or not, each stream is listed again in its old place, because the streams are
        // read as one sequence and their order decides what is painted.
        contents.push_back(PdfObject::make_reference(id));
    }
    VELKORA_TRY(PdfDictionary page, page_dictionary(doc, page_index));
    page.insert("Contents", PdfObject::make_array(std::move(contents)));
    // The page is switched over last, so an error in the loop above leaves it pointing at its old
    // streams.
    return detail::store_page_dictionary(doc, page_index, std::move(page));
}

std::expected<ObjectId, PdfError> store_new_stream(PdfDocument& doc, PdfStream stream) {
    VELKORA_TRY(const std::uint32_t number, next_object_number(doc));
    set_object(doc, number, 0, PdfObject::make_stream(std::move(stream)));
    return ObjectId{number, 0};
}

// The page's content as a list of /Contents elements: the elements of an array (direct or
// referenced), else the reference to the single stream.
std::expected<PdfArray, PdfError> content_elements(const PdfDocument& doc, const PdfDictionary& page) {
    const PdfObject* contents = page.find("Contents");
    if (contents == nullptr) return PdfArray{};
    if (const PdfArray* direct = contents->array()) return *direct;
    // A missing or unusable /Contents counts as no content, and the boxes are still painted.
    if (contents->reference() == nullptr) return PdfArray{};
    VELKORA_TRY(PdfObject resolved, resolve_object(doc, *contents));
    if (PdfArray* referenced = resolved.array()) return std::move(*referenced);
    // Hands back the reference and not the resolved stream, since a stream can stand in an array
    // only as an indirect object.
    return PdfArray{*contents};
}

}  // namespace

// Wraps the old content between a q and a Q stream and puts the boxes after it. The Q undoes
// matrix, clip and colour changes left by the old content, so the boxes land in the page's default
// coordinates.
std::expected<void, PdfError> paint_redaction_boxes(PdfDocument& doc, std::uint64_t page_index,
                                                    const std::vector<PdfRect>& areas) {
    std::string content = "q 0 0 0 rg 0 0 0 RG";
    for (const PdfRect& area : areas) {
        // The re operator takes a corner, a width and a height: an area from (10, 20) to (110, 50)
        // is written with the operands 10, 20, 100 and 30.
        for (const double value : {area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0}) {
            content += ' ';
            write_real(value, content);
        }
        content += " re f";
    }
    content += " Q\n";
    VELKORA_TRY(PdfStream boxes, flate_stream(PdfDictionary{}, content));
    VELKORA_TRY(const ObjectId boxes_id, store_new_stream(doc, std::move(boxes)));
    // This copy is stored at the end, so a change made to the page dictionary in between would be
    // lost; the calls up to there just add new objects.
    VELKORA_TRY(PdfDictionary page, page_dictionary(doc, page_index));
    // The newlines here and around Q keep the operators apart from the tokens of neighbouring
    // streams.
    VELKORA_TRY(const ObjectId save_id, store_new_stream(doc, PdfStream{PdfDictionary{}, "q\n"}));
    VELKORA_TRY(const ObjectId restore_id, store_new_stream(doc, PdfStream{PdfDictionary{}, "\nQ\n"}));

    PdfArray contents{PdfObject::make_reference(save_id)};
    VELKORA_TRY(PdfArray old, content_elements(doc, page));
    for (PdfObject& element : old) contents.push_back(std::move(element));
    contents.push_back(PdfObject::make_reference(restore_id));
    contents.push_back(PdfObject::make_reference(boxes_id));
    page.insert("Contents", PdfObject::make_array(std::move(contents)));
    // A thumbnail would still show what the boxes cover.
    page.erase("Thumb");
    return detail::store_page_dictionary(doc, page_index, std::move(page));
}

// The steps write into doc as they go, so a caller that gets an error holds a partly redacted
// document.
std::expected<void, PdfError> redact_page(PdfDocument& doc, std::uint64_t page_index, std::vector<PdfRect> areas) {
    if (areas.empty()) return {};
    // The overlap and centre tests expect x0 <= x1 and y0 <= y1; an area given from 110 to 10
    // would contain no centre at all.
    for (PdfRect& area : areas) area = detail::normalized(area);
    // Comes before the scan, so that the edits derived from it concern the page's own copies and
    // not streams that other pages share.
    VELKORA_TRY_VOID(unshare_page_contents(doc, page_index));
    VELKORA_TRY(PageTextScan scan, extract_page_text(doc, page_index));
    if (!detail::forms_changed_by(scan, areas).empty()) {
        VELKORA_TRY(const bool forms_copied, detail::unshare_changed_forms(doc, page_index, areas));
        if (forms_copied) {
            // The first scan describes the forms as they were before copying, so the edits need a
            // fresh one.
            VELKORA_TRY(scan, extract_page_text(doc, page_index));
        }
    }
    // Text and picture edits are gathered from the same scan and applied together; applying one
    // kind first would change the content that the scan describes for the other.
    ContentEditSet edits;
    VELKORA_TRY_VOID(redact_text(scan, areas, edits));
    VELKORA_TRY_VOID(redact_pictures(doc, page_index, areas, scan, edits));
    VELKORA_TRY_VOID(apply_content_edits(doc, std::move(edits)));
    VELKORA_TRY_VOID(remove_annotations_in_areas(doc, page_index, areas));
    // Painted last, so that the boxes lie above the edited content and the steps before never meet
    // them as page content.
    return paint_redaction_boxes(doc, page_index, areas);
}

}  // namespace velkora::pdf
