#include "velkora-ai/key_store.hpp"

namespace velkora::ai {

std::expected<std::optional<std::string>, AiError> MemoryKeyStore::get(std::string_view id) {
    const auto it = entries_.find(id);
    if (it == entries_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
}

std::expected<void, AiError> MemoryKeyStore::set(std::string_view id, std::string_view key) {
    entries_.insert_or_assign(std::string(id), std::string(key));
    return {};
}

std::expected<void, AiError> MemoryKeyStore::remove(std::string_view id) {
    if (const auto it = entries_.find(id); it != entries_.end()) entries_.erase(it);
    return {};
}

}  // namespace velkora::ai
