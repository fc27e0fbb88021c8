/*
 * Answers assistant requests without any work: default settings whatever the two paths hold, and a
 * fixed error for every document.
 */
#include "velkora/pending/assistant.hpp"

namespace velkora::pending {

Settings load_ai_settings(const std::filesystem::path&, const std::filesystem::path&) {
    return Settings{};
}

std::expected<AiDocument, std::string> ai_document_from_comparable(const compare::CompareDocument&, std::uint64_t) {
    return std::unexpected(std::string(kAssistantNotConnectedText));
}

}  // namespace velkora::pending
