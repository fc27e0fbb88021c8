#include "velkora-work/assistant/turn_context.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>

#include "velkora-expected/try.hpp"
#include "velkora-pdfium/data_url.hpp"
#include "velkora-pdfium/render.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-work/assistant/turn_documents.hpp"
#include "velkora-work/compare/ai_context.hpp"
#include "velkora-work/compare/document_blocks.hpp"
#include "velkora-work/services.hpp"

namespace velkora {
namespace {

// The pages to recognise that have no result of the document's current generation.
std::vector<std::uint64_t> pages_awaiting_recognition(const OpenDocument& document) {
    std::vector<std::uint64_t> pending = document.ocr_pages;
    const auto recognition = document.recognition->lock();
    if (recognition->generation != document.recognition_generation) return pending;
    std::erase_if(pending, [&](std::uint64_t page) { return recognition->finished_pages.contains(page); });
    return pending;
}

// The pictures a turn has already drawn: a second look at a page answers the same picture
// without drawing it again. The bytes are the turn's snapshot, so a kept picture stays right.
class TurnPictures {
public:
    std::optional<std::string> find(std::uint64_t page) {
        std::lock_guard guard(mutex_);
        const auto found = std::find_if(kept_.begin(), kept_.end(),
                                        [page](const auto& kept) { return kept.first == page; });
        if (found == kept_.end()) return std::nullopt;
        return found->second;
    }
    void keep(std::uint64_t page, std::string picture) {
        std::lock_guard guard(mutex_);
        if (kept_.size() == kKept) kept_.erase(kept_.begin());
        kept_.emplace_back(page, std::move(picture));
    }

private:
    static constexpr std::size_t kKept = 4;
    std::mutex mutex_;
    std::vector<std::pair<std::uint64_t, std::string>> kept_;
};

ai::RenderPagePicture document_pictures(PdfiumHandle pdfium, pdfium::RenderSource source) {
    return [pdfium = std::move(pdfium), source = std::move(source), pictures = std::make_shared<TurnPictures>()](
               std::uint64_t page) -> std::expected<std::string, ai::PageRenderError> {
        if (auto kept = pictures->find(page)) return std::move(*kept);
        const auto missing = [] {
            return std::unexpected(ai::PageRenderError{AppError::of(ErrorKind::PdfiumMissing).text()});
        };
        if (!pdfium) return missing();
        std::expected<std::vector<std::uint8_t>, pdfium::RenderError> png;
        {
            const auto guard = pdfium->lock();
            if (guard.engine() == nullptr) return missing();
            png = pdfium::render_page_png_cached(*guard.engine(), source, page, kTurnPictureWidth);
        }
        if (!png) return std::unexpected(ai::PageRenderError{from_render_error(png.error()).text()});
        std::string picture = pdfium::png_data_url(*png);
        pictures->keep(page, picture);
        return picture;
    };
}

ai::RenderPagePicture no_pictures() {
    return [](std::uint64_t) -> std::expected<std::string, ai::PageRenderError> {
        return std::unexpected(ai::PageRenderError{std::string(kNoPicturesHere)});
    };
}

// The ids of the tabs and of the documents comparisons keep. Takes the documents lock.
std::set<std::uint64_t> open_document_ids(WorkServices& services) {
    std::set<std::uint64_t> ids;
    const auto documents = services.documents.open_documents.lock();
    for (const auto* list : {&documents->documents, &documents->hidden})
        for (const SharedSession& session : *list) ids.insert(session->id());
    return ids;
}

// The document's view as the model reads it: the kept one while the document is unchanged, else
// made afresh and kept. The stamp is taken before the view is made, so that a change coming in
// meanwhile makes the next turn make it again.
std::shared_ptr<const ai::TurnContext> document_view(WorkServices& services, const OpenDocument& doc) {
    if (auto kept = services.turn_documents.find(doc)) return kept;
    TurnDocumentStamp stamp = turn_document_stamp(doc);
    DocumentBlocks blocks = build_document_blocks(services.documents, doc, file_name_text(doc.path), false, false);
    auto view = std::make_shared<const ai::TurnContext>(ai::TurnContext{
        ai::ai_document_from_comparable(blocks.document, doc.page_count(), pages_awaiting_recognition(doc))});
    services.turn_documents.keep(doc.id, std::move(stamp), view, open_document_ids(services));
    return view;
}

}  // namespace

std::expected<TurnMaterial, AppError> document_turn_material(WorkServices& services, std::uint64_t id) {
    VELKORA_TRY(auto document, lock_document(services.documents, id));
    const OpenDocument& doc = *document;
    std::shared_ptr<const ai::TurnContext> view = document_view(services, doc);
    auto bytes = document.current_bytes();
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    pdfium::RenderSource source{{doc.id, bytes->revision}, std::move(bytes->bytes)};
    return TurnMaterial{std::move(view), document_pictures(services.documents.pdfium_engine, std::move(source)), true};
}

std::expected<TurnMaterial, AppError> comparison_turn_material(WorkServices& services, std::uint64_t id) {
    VELKORA_TRY(auto context, compare_context_for_ai(services, id));
    ai::ComparisonContext comparison{std::move(context.document_a), std::move(context.document_b),
                                     std::move(context.result)};
    return TurnMaterial{std::make_shared<const ai::TurnContext>(ai::TurnContext{std::move(comparison)}), no_pictures(),
                        false};
}

}  // namespace velkora
