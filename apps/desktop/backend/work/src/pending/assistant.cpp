/*
 * Refuses the conversion without reading either argument; the caller gets AssistantNotConnected.
 */
#include "velkora/pending/assistant.hpp"

namespace velkora::pending {

std::expected<AiDocument, AppError> ai_document_from_comparable(const compare::CompareDocument&, std::uint64_t) {
    return std::unexpected(AppError::of(ErrorKind::AssistantNotConnected));
}

}  // namespace velkora::pending
