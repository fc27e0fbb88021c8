#pragma once
// What a turn reads of its scope, gathered once before it starts: the assistant's view of an
// open document with a way to draw its pages, or of a comparison, which has no pictures. A
// document turn draws from the bytes the document had at the start, so edits made while the turn
// runs reach neither its text nor its pictures. A document's view is made once and shared by the
// turns that follow while the document stays as it was (turn_documents.hpp).

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

#include "velkora-ai/tools.hpp"
#include "velkora-ai/turn_context.hpp"
#include "velkora-app-base/errors/app_error.hpp"

namespace velkora {

struct WorkServices;

// The width at which the model sees a page, drawn through the renderer's document cache under the
// PDFium lock; a turn keeps the last few pictures it drew, so a second look draws nothing.
inline constexpr std::uint16_t kTurnPictureWidth = 1400;
inline constexpr std::string_view kNoPicturesHere = "картинки страниц здесь недоступны";

struct TurnMaterial {
    std::shared_ptr<const ai::TurnContext> context;  // never null
    ai::RenderPagePicture pictures;
    bool document_mode = false;
};

// Document `id` among the tabs, then the documents a comparison keeps, read under its lock once:
// its comparable text, its pages still awaiting recognition in the current generation (the view
// kept in services.turn_documents while they are unchanged), and its current bytes. Errors:
// "Документ закрыт", the text of the document's bytes.
std::expected<TurnMaterial, AppError> document_turn_material(WorkServices& services, std::uint64_t id);

// The comparison's two sides and changes; pictures answer kNoPicturesHere. Errors: those of
// compare_context_for_ai.
std::expected<TurnMaterial, AppError> comparison_turn_material(WorkServices& services, std::uint64_t id);

}  // namespace velkora
