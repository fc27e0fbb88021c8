#pragma once
// What one assistant turn works on: one document, or a comparison of two (side A "было", side
// B "стало", and their comparison result).

#include <variant>

#include "velkora-ai/document.hpp"
#include "velkora-compare/diff.hpp"

namespace velkora::ai {

struct ComparisonContext {
    AiDocument a;
    AiDocument b;
    compare::CompareResult result;
};

struct TurnContext {
    std::variant<AiDocument, ComparisonContext> form;

    const AiDocument* document() const { return std::get_if<AiDocument>(&form); }
    const ComparisonContext* comparison() const { return std::get_if<ComparisonContext>(&form); }
};

}  // namespace velkora::ai
