#pragma once
// The stand-in for the assistant's document until the assistant's tools land.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "velkora-compare/document.hpp"
#include "velkora/ai_policy.hpp"
#include "velkora/errors/app_error.hpp"

namespace velkora::pending {

// The assistant's block-labelled view of one document.
struct AiDocument {};

// The assistant's document made from a comparable document and its page count (0 for a
// text-like side). Always fails with AssistantNotConnected until the assistant lands.
std::expected<AiDocument, AppError> ai_document_from_comparable(const compare::CompareDocument& document,
                                                                   std::uint64_t page_count);

}  // namespace velkora::pending

namespace velkora {
using AiDocument = pending::AiDocument;
using pending::ai_document_from_comparable;
}
