#pragma once
// Stand-ins for the assistant's stored chats and its settings file until the assistant module
// lands.

#include <filesystem>

#include "velkora/ai_policy.hpp"

namespace velkora::pending {

struct Chat {};

// The assistant settings as stored in the settings file. For now always the default settings
// (no profiles): the settings file is not read yet.
Settings load_ai_settings(const std::filesystem::path& config_dir,
                          const std::filesystem::path& data_dir);

}  // namespace velkora::pending

namespace velkora {
using Chat = pending::Chat;
}
