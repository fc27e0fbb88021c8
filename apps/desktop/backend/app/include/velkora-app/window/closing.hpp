#pragma once
// Closing the main window: with unsaved documents the window asks before it closes.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velkora::window {

// The question for the documents with unsaved changes, by file name, in tab order:
// "Закрыть Велкору без сохранения? Не сохранены: «a.pdf», «b.png»". None when there are none:
// the window then closes at once.
std::optional<std::string> close_question(std::span<const std::string> unsaved_names);

inline constexpr std::string_view kCloseAnywayLabel = "Закрыть";
inline constexpr std::string_view kKeepOpenLabel = "Отмена";

}  // namespace velkora::window
