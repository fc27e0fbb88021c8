// The page-list commands. Each resolves the active document once and works under its lock to its
// answer; every one records its operation as one step through record_page_operation, with the
// page map of what it moves.

#include "velkora-app/commands/page_commands.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/page_geometry.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/document_view.hpp"
#include "velkora-documents/edits/page_operation.hpp"
#include "velkora-documents/page_index_mapping.hpp"
#include "velkora-app/app_state.hpp"

namespace velkora::commands {
namespace {

constexpr std::string_view kOrderChangedText = "порядок страниц изменён";
// A4 portrait, for a blank page of a document without pages.
constexpr pdf::PageSize kBlankPageDefault{595.276, 841.89};

// The distinct pages below `count`, ascending.
std::vector<std::uint64_t> pages_inside(std::vector<std::uint64_t> pages, std::uint64_t count) {
    std::erase_if(pages, [count](std::uint64_t page) { return page >= count; });
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

// The index after `page`; the highest index stays as it is.
std::uint64_t after_page(std::uint64_t page) {
    return page == std::numeric_limits<std::uint64_t>::max() ? page : page + 1;
}

// The rotation `delta` degrees further than `current`, in 0..359. The delta is reduced first so
// that no sum overflows.
std::int64_t turned_rotation(std::int64_t current, std::int64_t delta) {
    const std::int64_t turned = (delta % 360 + current) % 360;
    return turned < 0 ? turned + 360 : turned;
}

// Whether `order` is a permutation of 0 .. count - 1.
bool is_complete_order(const std::vector<std::uint64_t>& order, std::uint64_t count) {
    if (order.size() != count) return false;
    std::vector<bool> seen(order.size(), false);
    for (const std::uint64_t page : order) {
        if (page >= count || seen[page]) return false;
        seen[page] = true;
    }
    return true;
}

// Old index to new position for a complete order; an index not below the page count stays.
PageMap reorder_map(const std::vector<std::uint64_t>& order) {
    std::vector<std::uint64_t> position(order.size());
    for (std::uint64_t i = 0; i < order.size(); ++i) position[order[i]] = i;
    return [position = std::move(position)](std::uint64_t page) -> std::optional<std::uint64_t> {
        return page < position.size() ? position[page] : page;
    };
}

}  // namespace

CommandResult delete_pages(const Arguments& args, CommandContext& ctx) {
    VELKORA_TRY(auto document, lock_active_document(ctx.state->documents));
    OpenDocument& doc = *document;
    std::vector<std::uint64_t> pages = pages_inside(args.integers("pages"), doc.page_count());
    if (pages.empty()) return std::unexpected(AppError::of(ErrorKind::NoPagesChosen));
    if (pages.size() == doc.page_count()) return std::unexpected(AppError::of(ErrorKind::CannotDeleteAllPages));
    std::string note = pages.size() == 1 ? fmt::format("страница {} удалена", pages[0] + 1)
                                         : fmt::format("удалено страниц: {}", pages.size());
    const PageIndexAfterDeletion map(pages);
    return apply_page_operation(ctx.shell, ctx.state->documents, doc, {PageOp::Remove{std::move(pages)}}, map, {},
                                std::move(note));
}

CommandResult insert_blank_page(const Arguments& args, CommandContext& ctx) {
    VELKORA_TRY(auto document, lock_active_document(ctx.state->documents));
    OpenDocument& doc = *document;
    const std::uint64_t count = doc.page_count();
    const std::optional<std::uint64_t> after = args.optional_integer("after");
    const std::uint64_t at = after ? std::min(after_page(*after), count) : 0;
    const std::uint64_t reference = after && count > 0 ? std::min(*after, count - 1) : 0;
    const pdf::PageSize size = reference < count ? pdf::page_box_size(doc.pdf->pages[reference]) : kBlankPageDefault;
    VELKORA_TRY_VOID(perform_page_operation(
        ctx.shell, ctx.state->documents, doc, {PageOp::InsertBlank{at, size.width, size.height}},
        PageIndexAfterInsertion(at, 1), {}, fmt::format("вставлена пустая страница {}", at + 1)));
    doc.current_page = at;
    return document_view(ctx.state->documents, doc);
}

CommandResult rotate_page(const Arguments& args, CommandContext& ctx) {
    VELKORA_TRY(auto document, lock_active_document(ctx.state->documents));
    OpenDocument& doc = *document;
    const std::uint64_t page = args.integer("page");
    auto entry = pdf::page_entry(*doc.pdf, page);
    if (!entry) return std::unexpected(from_pdf_error(entry.error()));
    // A PDF page rotates by quarters only: another angle would be reported but never written.
    const std::int64_t delta = args.signed_integer("delta");
    if (delta % 90 != 0) return std::unexpected(AppError::of(ErrorKind::RotationNotQuarter));
    const std::int64_t degrees = turned_rotation(entry->rotate, delta);

    const PageMap unmoved = [](std::uint64_t index) -> std::optional<std::uint64_t> { return index; };
    if (auto recorded = record_page_operation(ctx.shell, ctx.state->documents, doc, {PageOp::Rotate{page, degrees}},
                                              unmoved);
        !recorded)
        return std::unexpected(std::move(recorded.error()));
    log_line(*ctx.state->documents.log_sink, fmt::format("поворот стр. {}: {}°", page + 1, degrees));
    doc.note = fmt::format("страница {} повёрнута на {}°", page + 1, degrees);
    return document_view(ctx.state->documents, doc);
}

CommandResult reorder_pages(const Arguments& args, CommandContext& ctx) {
    VELKORA_TRY(auto document, lock_active_document(ctx.state->documents));
    OpenDocument& doc = *document;
    const std::vector<std::uint64_t>& order = args.integers("order");
    if (!is_complete_order(order, doc.page_count())) return std::unexpected(AppError::of(ErrorKind::IncompleteOrder));

    if (auto recorded = record_page_operation(ctx.shell, ctx.state->documents, doc, {PageOp::Reorder{order}},
                                              reorder_map(order));
        !recorded)
        return std::unexpected(std::move(recorded.error()));
    log_line(*ctx.state->documents.log_sink, kOrderChangedText);
    doc.note = std::string(kOrderChangedText);
    return document_view(ctx.state->documents, doc);
}

}  // namespace velkora::commands
