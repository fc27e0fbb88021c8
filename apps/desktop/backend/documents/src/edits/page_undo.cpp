#include "velkora/edits/page_undo.hpp"

#include <algorithm>
#include <set>

#include "velkora/documents/services.hpp"
#include "velkora/documents/open_document.hpp"
#include "velkora/documents/rebuild.hpp"
#include "velkora/words/layer/recognized_words.hpp"
#include "velkora/words/edit/text_edits.hpp"

namespace velkora {
namespace {

// How many pages the source bytes have: the current count with the plan's additions taken off
// and its removals put back.
std::uint64_t source_page_count(const OpenDocument& document) {
    std::int64_t count = static_cast<std::int64_t>(document.page_count());
    for (const PageOp& entry : document.page_plan) {
        if (const auto* remove = std::get_if<PageOp::Remove>(&entry.op)) {
            count += static_cast<std::int64_t>(std::set(remove->pages.begin(), remove->pages.end()).size());
        } else if (std::holds_alternative<PageOp::InsertBlank>(entry.op)) {
            count -= 1;
        } else if (const auto* import = std::get_if<PageOp::Import>(&entry.op)) {
            count -= static_cast<std::int64_t>(import->pages.size());
        }
    }
    return static_cast<std::uint64_t>(std::max<std::int64_t>(count, 0));
}

struct IdentityReplay {
    std::vector<std::uint64_t>& ids;
    std::uint64_t& next_free;

    void operator()(const PageOp::Rotate&) const {}
    void operator()(const PageOp::Reorder& op) const {
        std::vector<std::uint64_t> moved;
        moved.reserve(op.order.size());
        // A position past the list stands for itself, so every page keeps one entry.
        for (const std::uint64_t old : op.order) moved.push_back(old < ids.size() ? ids[old] : old);
        ids = std::move(moved);
    }
    void operator()(const PageOp::Remove& op) const {
        const std::set<std::uint64_t> doomed(op.pages.begin(), op.pages.end());
        std::vector<std::uint64_t> kept;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (!doomed.contains(i)) kept.push_back(ids[i]);
        ids = std::move(kept);
    }
    void operator()(const PageOp::InsertBlank& op) const { insert(op.at, 1); }
    void operator()(const PageOp::Import& op) const { insert(op.at, op.pages.size()); }

    void insert(std::uint64_t at, std::size_t count) const {
        auto position = ids.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(at, ids.size()));
        for (std::size_t i = 0; i < count; ++i) position = ids.insert(position, next_free++) + 1;
    }
};

}  // namespace

PageOpSnapshot snapshot_pages_for_undo(const OpenDocument& document) {
    PageOpSnapshot snapshot;
    snapshot.page_plan = document.page_plan;
    snapshot.text_edits = document.text_edits;
    snapshot.edit_groups = document.edit_groups;
    snapshot.ocr_pages = document.ocr_pages;
    snapshot.scan_pages = document.scan_pages;
    snapshot.page_edits = document.page_edits;
    snapshot.recognition_maps = copy_recognition_maps(*document.recognition->lock());
    snapshot.enhanced_scans = document.enhanced_scans;
    snapshot.current_page = document.current_page;
    return snapshot;
}

void push_page_undo(OpenDocument& document, PageOpSnapshot snapshot) {
    snapshot.text_edit_count = document.text_edits.size();
    snapshot.top_word_edit_sequence = top_word_edit_sequence(document);
    document.page_undo.push_back(std::move(snapshot));
}

bool page_operation_is_newest(const OpenDocument& document) {
    if (document.page_undo.empty()) return false;
    const std::uint64_t pushed_after = document.page_undo.back().top_word_edit_sequence;
    return std::none_of(document.text_edits.begin(), document.text_edits.end(),
                        [pushed_after](const WordEdit& edit) { return edit.sequence > pushed_after; });
}

std::vector<std::uint64_t> page_identity_list(const OpenDocument& document) {
    const std::uint64_t source_pages = source_page_count(document);
    std::vector<std::uint64_t> ids(source_pages);
    for (std::uint64_t i = 0; i < source_pages; ++i) ids[i] = i;
    std::uint64_t next_free = source_pages;
    const IdentityReplay replay{ids, next_free};
    for (const PageOp& entry : document.page_plan) std::visit(replay, entry.op);
    return ids;
}

RecognitionMaps copy_recognition_maps(const RecognitionState& state) {
    return {state.finished_pages, state.lines, state.rules, state.redaction_areas, state.deskew_angles};
}

void restore_recognition_maps(RecognitionState& state, RecognitionMaps maps) {
    state.finished_pages = std::move(maps.words);
    state.lines = std::move(maps.lines);
    state.rules = std::move(maps.rules);
    state.redaction_areas = std::move(maps.redaction_areas);
    state.deskew_angles = std::move(maps.deskew_angles);
}

void restore_page_records(OpenDocument& document, PageOpSnapshot snapshot) {
    document.page_plan = std::move(snapshot.page_plan);
    document.text_edits = std::move(snapshot.text_edits);
    document.edit_groups = std::move(snapshot.edit_groups);
    document.enhanced_scans = std::move(snapshot.enhanced_scans);
    document.ocr_pages = std::move(snapshot.ocr_pages);
    document.scan_pages = std::move(snapshot.scan_pages);
    document.current_page = snapshot.current_page;
    restore_recognition_maps(*document.recognition->lock(), std::move(snapshot.recognition_maps));
    document.page_edits = std::move(snapshot.page_edits);
}

std::expected<void, AppError> undo_page_operation(Shell& shell, DocumentServices& services,
                                                  OpenDocument& document,
                                                  PageOpSnapshot snapshot) {
    restore_page_records(document, std::move(snapshot));
    ++document.layout;

    if (auto rebuilt = rebuild_document_pdf(document, services.font_set.get()); !rebuilt)
        return std::unexpected(std::move(rebuilt.error()));

    std::vector<std::uint64_t> pending;
    {
        auto recognition = document.recognition->lock();
        recognition->page_identities = page_identity_list(document);
        PendingPages pages(document.ocr_pages, recognition->finished_pages,
                           recognition->page_identities, recognition->pending_identities);
        while (const auto page = pages.next()) pending.push_back(*page);
    }
    services.recognise_pages(shell, document, pending);
    document.note = std::string(kPageOperationUndoneText);
    return {};
}

}  // namespace velkora
