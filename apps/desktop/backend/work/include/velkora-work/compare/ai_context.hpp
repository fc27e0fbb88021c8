#pragma once
// What the assistant reads of a finished comparison: the chat's document key and title, both
// sides as the assistant's documents, and a copy of the result.

#include <cstdint>
#include <expected>
#include <string>

#include "velkora-ai/document.hpp"
#include "velkora-compare/diff.hpp"
#include "velkora-app-base/errors/app_error.hpp"

namespace velkora {

struct WorkServices;

struct CompareContext {
    std::string document_key;  // "compare:{path of A}|{path of B}"
    std::string title;         // "{name of A} ↔ {name of B}"
    ai::AiDocument document_a, document_b;
    compare::CompareResult result;
};

// Errors: "Такого сравнения нет", "Сравнение ещё не готово" (no result or a text missing).
// Builds both documents under the comparison lock; a comparison has no pending pages.
std::expected<CompareContext, AppError> compare_context_for_ai(WorkServices& state, std::uint64_t id);

}  // namespace velkora
