#include "velkora/pending/assistant.hpp"

namespace velkora::pending {

std::expected<Settings, AppError> load_ai_settings(const std::filesystem::path&, const std::filesystem::path&) {
    return std::unexpected(AppError::of(ErrorKind::AssistantNotConnected));
}

std::expected<AiDocument, AppError> ai_document_from_comparable(const compare::CompareDocument&, std::uint64_t) {
    return std::unexpected(AppError::of(ErrorKind::AssistantNotConnected));
}

}  // namespace velkora::pending
