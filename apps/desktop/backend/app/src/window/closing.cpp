/*
 * Words the question asked before closing with unsaved documents.
 */
#include "velkora-app/window/closing.hpp"

#include <fmt/format.h>

namespace velkora::window {

std::optional<std::string> close_question(std::span<const std::string> unsaved_names) {
    // With nothing unsaved there is nothing to ask, which nullopt tells the caller.
    if (unsaved_names.empty()) return std::nullopt;
    std::string names;
    for (const std::string& name : unsaved_names) {
        // The separator goes before each name but the first, giving «a.pdf», «b.pdf».
        if (!names.empty()) names += ", ";
        names += fmt::format("«{}»", name);
    }
    return fmt::format("Закрыть Велкору без сохранения? Не сохранены: {}", names);
}

}  // namespace velkora::window
