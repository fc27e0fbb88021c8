#pragma once
// The assistant's settings in ai.json of the configuration folder, the profiles' keys in the key
// store. Keys never reach a file: ai.json is written without them and ai-keys.json, a key file
// of earlier installations, is only read and deleted once every key is in a lasting store.

#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "velkora-ai/error.hpp"
#include "velkora-ai/key_store.hpp"
#include "velkora-ai/settings.hpp"
#include "velkora-app-base/log.hpp"

namespace velkora {

inline constexpr std::string_view kAiSettingsFileName = "ai.json";
inline constexpr std::string_view kAiKeysFileName = "ai-keys.json";
// A settings file that could not be read is kept under this name before a save replaces it.
inline constexpr std::string_view kAiSettingsBackupName = "ai.json.bak";

// The ids of profiles whose key the store could not be asked for. While such a profile's key is
// empty and none was typed, saves leave its entry alone, so a keyring that failed at start-up
// loses no key.
using UnreadableKeys = std::set<std::string, std::less<>>;

// The assistant's settings as the application holds them, with the ids of the keys the key store
// could not be asked for.
struct AiSettingsState {
    ai::Settings settings;
    UnreadableKeys unreadable_keys;
};

struct LoadedAiSettings {
    ai::Settings settings;
    UnreadableKeys unreadable_keys;
};

// Reads ai.json and the keys. Never fails: an unreadable or malformed ai.json is the empty
// settings, an unreadable or malformed ai-keys.json gives no file keys. A profile's key is the
// store's when it holds a non-empty one, else ai-keys.json's for its id, else empty.
LoadedAiSettings load_ai_settings(const std::filesystem::path& config_dir, ai::KeyStore& keys);

// Stores the keys (a non-empty key is set, an empty one removed; profiles whose key the policy
// locks are left alone) and writes ai.json without them, owner-only, into a folder made
// owner-only. A key the store refuses stays in memory only, with the log line "ассистент: ключ
// профиля «{id}» не сохранён в связке ключей: {cause}". ai-keys.json is deleted when every key
// was stored in a lasting store. The settings given do not change. Error: Storage with the cause
// when ai.json cannot be written; the old file stays then.
std::expected<void, ai::AiError> save_ai_settings(const std::filesystem::path& config_dir, const ai::Settings& settings,
                                                  ai::KeyStore& keys, const UnreadableKeys& unreadable, LogSink& log);

}  // namespace velkora
