/*
 * Carries out recorded edits on a PDF and keeps the list of page identities in step with its
 * pages. A page operation is dispatched by its variant, first to the replay overload that changes
 * the PDF and then to a visitor that makes the same change to the identities. Page content edits
 * find their page through the target and change its picture, text and redactions instead. PDF
 * errors are converted to application errors on the way out.
 */
#include "velkora-documents/edits/edit_kinds.hpp"

#include <algorithm>
#include <set>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-pdf/page_import.hpp"
#include "velkora-pdf/page_tree_edit.hpp"
#include "velkora-pdf/redaction.hpp"
#include "velkora-pdf/text_layer.hpp"
#include "velkora-documents/component_errors.hpp"

namespace velkora {
namespace {

using Done = std::expected<void, AppError>;

Done from_pdf(const std::expected<void, pdf::PdfError>& result) {
    if (!result) return std::unexpected(from_pdf_error(result.error()));
    return {};
}

Done replay(pdf::PdfDocument& doc, const PageOp::Rotate& op) {
    return from_pdf(pdf::set_page_rotation(doc, op.page, op.degrees));
}
Done replay(pdf::PdfDocument& doc, const PageOp::Reorder& op) {
    return from_pdf(pdf::reorder_page_tree(doc, op.order));
}
Done replay(pdf::PdfDocument& doc, const PageOp::Remove& op) { return from_pdf(pdf::remove_pages(doc, op.pages)); }
Done replay(pdf::PdfDocument& doc, const PageOp::InsertBlank& op) {
    auto added = pdf::add_blank_page(doc, op.at, op.width, op.height);
    if (!added) return std::unexpected(from_pdf_error(added.error()));
    return {};
}
Done replay(pdf::PdfDocument& doc, const PageOp::Import& op) {
    // Parsed afresh for every replay, reading the kept bytes in place; the parse is dropped with
    // what the import reports.
    auto source = op.source ? pdf::load_pdf_document(op.source) : pdf::load_pdf_document(std::string());
    if (!source) return std::unexpected(from_pdf_error(source.error()));
    // The new pages and the page map serve callers that carry an outline over; a replay has none.
    auto imported = pdf::import_pages(doc, **source, op.pages, op.at);
    if (!imported) return std::unexpected(from_pdf_error(imported.error()));
    return {};
}

// Repeats a page operation on the identity list alone, needing no PDF. Its cases must match what
// the replay overloads do to the page order, or identities would point at the wrong pages.
struct IdentityReplay {
    PageIdentities& identities;

    void operator()(const PageOp::Rotate&) const {}
    // The order lists old positions by new place: identities 10, 11, 12 with order 2, 0, 1 become
    // 12, 10, 11.
    void operator()(const PageOp::Reorder& op) const {
        std::vector<std::uint64_t>& ids = identities.pages;
        std::vector<std::uint64_t> moved;
        moved.reserve(op.order.size());
        // A position past the list stands for itself, so every page keeps one entry.
        for (const std::uint64_t old : op.order) moved.push_back(old < ids.size() ? ids[old] : old);
        ids = std::move(moved);
    }
    void operator()(const PageOp::Remove& op) const {
        std::vector<std::uint64_t>& ids = identities.pages;
        // Positions refer to the list before removal, and the set makes repeats harmless: removing
        // 1, 3 and 3 from 10, 11, 12, 13 leaves 10, 12.
        const std::set<std::uint64_t> doomed(op.pages.begin(), op.pages.end());
        std::vector<std::uint64_t> kept;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (!doomed.contains(i)) kept.push_back(ids[i]);
        ids = std::move(kept);
    }
    void operator()(const PageOp::InsertBlank& op) const { insert(op.at, 1); }
    void operator()(const PageOp::Import& op) const { insert(op.at, op.pages.size()); }

    void insert(std::uint64_t at, std::size_t count) const {
        std::vector<std::uint64_t>& ids = identities.pages;
        // A position past the end means append.
        auto position = ids.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(at, ids.size()));
        // Continues from the iterator that insert returns, since growth invalidates the old one,
        // and steps past the new entry to keep the order. Two pages at 1 in 10, 11 with
        // `next_free` 20 give 10, 20, 21, 11 and leave `next_free` at 22.
        for (std::size_t i = 0; i < count; ++i) position = ids.insert(position, identities.next_free++) + 1;
    }
};

}  // namespace

Done apply(EditTarget& target, const PageOp& op, const EditServices&) {
    if (Done done = std::visit([&target](const auto& variant) { return replay(target.pdf, variant); }, op.op); !done)
        return done;
    // Reached after the PDF change succeeded, so a failed operation leaves the identities as they
    // were.
    follow_pages(target.pages, op);
    return {};
}

// The order matters: the new picture goes in first, then its words, and redaction comes last so
// that it works on the page with both in place. Words are added just when there is an image to go
// with them. The first failure returns at once, with earlier steps already made on the target.
Done apply(EditTarget& target, const PageEdits& edit, const EditServices&) {
    VELKORA_TRY(auto page, target.page_of(edit.page));
    if (edit.picture && edit.picture->image) {
        if (Done done = from_pdf(pdf::set_page_image(target.pdf, page, *edit.picture->image)); !done) return done;
        if (!edit.picture->words.empty())
            if (Done done = from_pdf(pdf::add_text_layer(target.pdf, page, edit.picture->words)); !done) return done;
    }
    return from_pdf(pdf::redact_page(target.pdf, page, edit.areas));
}

// Neither kind has anything of its own to reverse here, so both overloads are empty.
void take_back(OpenDocument&, const PageOp&) {}
void take_back(OpenDocument&, const PageEdits&) {}

void follow_pages(PageIdentities& pages, const PageOp& op) { std::visit(IdentityReplay{pages}, op.op); }

// Signed change in page count. Repeated removals count once, so pages 3, 3, 5 give -2, matching
// the identity replay; imported pages count as often as they are listed.
std::int64_t page_count_change(const PageOp& op) {
    if (const auto* remove = std::get_if<PageOp::Remove>(&op.op))
        return -static_cast<std::int64_t>(std::set(remove->pages.begin(), remove->pages.end()).size());
    if (std::holds_alternative<PageOp::InsertBlank>(op.op)) return 1;
    if (const auto* import = std::get_if<PageOp::Import>(&op.op))
        return static_cast<std::int64_t>(import->pages.size());
    return 0;
}

}  // namespace velkora
