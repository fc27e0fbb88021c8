/*
 * Keeps keys by id behind get, set and remove, either in a plain in-memory map or in front of
 * another store. The wrapping class remembers the last outcome for an id under its own lock, so
 * repeating a set or remove with the same argument is answered without calling the wrapped store.
 * Its get goes to that store each time and refreshes what is remembered.
 */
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

// Gives nullopt when the wrapped store has to be asked: the id is not remembered, or its key
// differs from the wanted one, where no key stands for removal. An engaged result can itself hold
// a remembered failure, so callers must test both levels.
std::optional<KnownKeyStore::Outcome> KnownKeyStore::known_outcome(std::string_view id,
                                                                   const std::optional<std::string_view>& key) const {
    std::lock_guard guard(lock_);
    const auto it = known_.find(id);
    if (it == known_.end() || it->second.key.has_value() != key.has_value()) return std::nullopt;
    if (key && *it->second.key != *key) return std::nullopt;
    if (it->second.failure) return Outcome(std::unexpect, *it->second.failure);
    return Outcome();
}

KnownKeyStore::Outcome KnownKeyStore::change(std::string_view id, std::optional<std::string_view> key) {
    if (auto known = known_outcome(id, key)) return std::move(*known);
    Outcome outcome = key ? store_->set(id, *key) : store_->remove(id);
    Entry entry{key ? std::optional<std::string>(*key) : std::nullopt,
                outcome ? std::nullopt : std::optional<AiError>(outcome.error())};
    std::lock_guard guard(lock_);
    known_.insert_or_assign(std::string(id), std::move(entry));
    return outcome;
}

std::expected<std::optional<std::string>, AiError> KnownKeyStore::get(std::string_view id) {
    auto key = store_->get(id);
    std::lock_guard guard(lock_);
    if (key) {
        known_.insert_or_assign(std::string(id), Entry{*key, std::nullopt});
    } else if (const auto it = known_.find(id); it != known_.end()) {
        // After a failed read the stored key is unknown, so the entry goes and the next change
        // reaches the store.
        known_.erase(it);
    }
    return key;
}

std::expected<void, AiError> KnownKeyStore::set(std::string_view id, std::string_view key) { return change(id, key); }

std::expected<void, AiError> KnownKeyStore::remove(std::string_view id) { return change(id, std::nullopt); }

}  // namespace velkora::ai
