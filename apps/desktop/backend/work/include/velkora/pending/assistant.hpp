#pragma once
// Stand-ins for the assistant's stored chats and its settings file until the assistant module
// lands.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "velkora-compare/document.hpp"
#include "velkora/ai_policy.hpp"
#include "velkora/errors/app_error.hpp"

namespace velkora::pending {

struct Chat {};

// The assistant settings as stored in the settings file. Always fails with AssistantNotConnected
// until the assistant lands: the settings file is not read.
std::expected<Settings, AppError> load_ai_settings(const std::filesystem::path& config_dir,
                                                   const std::filesystem::path& data_dir);

// The assistant's block-labelled view of one document.
struct AiDocument {};

// The assistant's document made from a comparable document and its page count (0 for a
// text-like side). Always fails with AssistantNotConnected until the assistant lands.
std::expected<AiDocument, AppError> ai_document_from_comparable(const compare::CompareDocument& document,
                                                                   std::uint64_t page_count);

}  // namespace velkora::pending

namespace velkora {
using Chat = pending::Chat;
using AiDocument = pending::AiDocument;
using pending::ai_document_from_comparable;
}
