#pragma once
// Where the profiles' API keys live: one entry per profile id under the service
// "ru.tolvane.velkora.ai". The desktop's credential store implements it in the shell; tests and
// the command-line program use the store in memory.

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-ai/error.hpp"

namespace velkora::ai {

inline constexpr std::string_view kKeyService = "ru.tolvane.velkora.ai";

class KeyStore {
public:
    virtual ~KeyStore() = default;

    // The key stored for the profile id; none when there is no entry. A store that cannot be
    // asked answers a Storage error with its cause.
    virtual std::expected<std::optional<std::string>, AiError> get(std::string_view id) = 0;
    // Stores the key for the id, replacing an earlier one.
    virtual std::expected<void, AiError> set(std::string_view id, std::string_view key) = 0;
    // Deletes the id's entry; no entry is no error.
    virtual std::expected<void, AiError> remove(std::string_view id) = 0;
    // Whether the keys outlive the program's run.
    virtual bool lasting() const = 0;
};

// Keys in memory, for the run only.
class MemoryKeyStore final : public KeyStore {
public:
    std::expected<std::optional<std::string>, AiError> get(std::string_view id) override;
    std::expected<void, AiError> set(std::string_view id, std::string_view key) override;
    std::expected<void, AiError> remove(std::string_view id) override;
    bool lasting() const override { return false; }

    // What the store holds, for tests.
    const std::map<std::string, std::string, std::less<>>& entries() const { return entries_; }

private:
    std::map<std::string, std::string, std::less<>> entries_;
};

// A store in front of another that remembers what each entry holds, as read, set or removed
// through it: a key set as the entry already holds it, or the removal of an entry known to be
// absent, reaches the store behind it no more, so that a save that changes no key never waits
// for a slow or locked keyring. A call that failed answers its failure again for the same key
// (or removal) without asking: a keyring that did not answer is asked again only for a key that
// changed. A read is always passed on.
class KnownKeyStore final : public KeyStore {
public:
    explicit KnownKeyStore(std::shared_ptr<KeyStore> store) : store_(std::move(store)) {}

    std::expected<std::optional<std::string>, AiError> get(std::string_view id) override;
    std::expected<void, AiError> set(std::string_view id, std::string_view key) override;
    std::expected<void, AiError> remove(std::string_view id) override;
    bool lasting() const override { return store_->lasting(); }

private:
    // What an entry holds (none: absent), or what the last call tried to put there and how it
    // failed.
    struct Entry {
        std::optional<std::string> key;
        std::optional<AiError> failure;
    };
    using Outcome = std::expected<void, AiError>;

    // The outcome of the last call that put `key` (none: removed) into the entry, when that is
    // what it holds or failed to hold.
    std::optional<Outcome> known_outcome(std::string_view id, const std::optional<std::string_view>& key) const;
    // Passes a change of the entry on to the store behind, unless its outcome is known; notes it.
    Outcome change(std::string_view id, std::optional<std::string_view> key);

    std::shared_ptr<KeyStore> store_;
    mutable std::mutex lock_;
    std::map<std::string, Entry, std::less<>> known_;
};

}  // namespace velkora::ai
