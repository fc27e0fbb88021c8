// The redaction command: areas of one page of the active document blacked out for good at the
// next save. It records one page edit (with a new page picture for a whole-page scan) as a step
// of the edit log that changes pages, empties the recognised words under the areas and keeps the
// areas for later recognition, all under the document's lock and undoable as one page step.

#include <algorithm>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/document_view.hpp"
#include "velkora-documents/edits/page_undo.hpp"
#include "velkora-documents/redaction/areas.hpp"
#include "velkora-documents/redaction/redacted_picture.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-app/commands/page_commands.hpp"

namespace velkora::commands {
namespace {

constexpr std::string_view kRedactedNote = "затёрто: при сохранении содержимое удалится из файла; до сохранения — ⌘Z";

// The entry of `page` in a page-keyed map put back as `before` holds it.
template <class PageKeyed>
void put_page_back(PageKeyed& now, const PageKeyed& before, std::uint64_t page) {
    const auto it = before.find(page);
    if (it == before.end()) {
        now.erase(page);
    } else {
        now[page] = it->second;
    }
}

// Keeps the areas with the recognition results of the page and empties the recognised words
// under them. Answers how many words were emptied.
std::size_t apply_to_recognition(OpenDocument& doc, std::uint64_t page, const std::vector<pdf::PdfRect>& areas) {
    auto recognition = doc.recognition->lock();
    auto& kept = recognition->redaction_areas[page];
    kept.insert(kept.end(), areas.begin(), areas.end());
    const auto words = recognition->finished_pages.find(page);
    return words == recognition->finished_pages.end() ? 0 : empty_words_in_areas(words->second, areas);
}

}  // namespace

CommandResult redact_areas(const Arguments& args, CommandContext& ctx) {
    DocumentServices& services = ctx.state->documents;
    VELKORA_TRY(auto document, lock_active_document(services));
    OpenDocument& doc = *document;
    const std::uint64_t page = args.integer("page");
    auto entry = pdf::page_entry(*doc.pdf, page);
    if (!entry) return std::unexpected(from_pdf_error(entry.error()));
    std::vector<pdf::PdfRect> areas = kept_areas(*entry, args.areas("areas"));
    if (areas.empty()) return std::unexpected(AppError::of(ErrorKind::NothingToRedact));

    PageOpSnapshot snapshot = snapshot_pages_for_undo(doc);
    std::optional<PagePicture> picture;
    if (std::binary_search(doc.scan_pages.begin(), doc.scan_pages.end(), page)) {
        VELKORA_TRY(auto made, redacted_page_picture(services, document, page, areas));
        picture = std::move(made);
    }
    const std::size_t emptied = apply_to_recognition(doc, page, areas);
    const std::size_t area_count = areas.size();
    Edit edit = PageEdits{std::move(areas), std::move(picture), page_identity(doc, page)};

    if (auto applied = apply_to_document(doc, edit, services.font_set.get()); !applied) {
        {
            auto recognition = doc.recognition->lock();
            put_page_back(recognition->finished_pages, snapshot.recognition_maps.words, page);
            put_page_back(recognition->redaction_areas, snapshot.recognition_maps.redaction_areas, page);
        }
        return std::unexpected(AppError::of(ErrorKind::RedactionFailed, applied.error().text()));
    }
    record_step(doc, Step::of(std::move(edit), std::make_shared<const PageOpSnapshot>(std::move(snapshot))));
    ++doc.layout;
    log_line(*services.log_sink,
             fmt::format("затирание стр. {}: областей {}, распознанных слов {}", page + 1, area_count, emptied));
    doc.note = std::string(kRedactedNote);
    return document_view(services, doc);
}

}  // namespace velkora::commands
