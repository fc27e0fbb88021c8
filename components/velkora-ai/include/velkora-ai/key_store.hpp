#pragma once
// Where the profiles' API keys live: one entry per profile id under the service
// "ru.tolvane.velkora.ai". The desktop's credential store implements it in the shell; tests and
// the command-line program use the store in memory.

#include <expected>
#include <map>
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

}  // namespace velkora::ai
