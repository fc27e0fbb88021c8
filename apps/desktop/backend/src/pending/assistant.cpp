#include "velkora/pending/assistant.hpp"

namespace velkora::pending {

Settings load_ai_settings(const std::filesystem::path&, const std::filesystem::path&) {
    return Settings{};
}

}  // namespace velkora::pending
