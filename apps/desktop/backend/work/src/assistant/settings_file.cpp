#include "velkora-work/assistant/settings_file.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "velkora-json/json_text.hpp"
#include "velkora-app-base/files.hpp"

namespace velkora {
namespace {

// What the safe writer gives a new file that may hold credentials: only its owner reads it.

namespace fs = std::filesystem;
using KeyMap = std::map<std::string, std::string, std::less<>>;

// The key file: one object whose values are all texts; a repeated id keeps its last value.
KeyMap read_key_file(const fs::path& path) {
    auto text = read_file(path);
    if (!text) return {};
    auto json = parse_json(*text);
    if (!json || !json->is_object()) return {};
    KeyMap keys;
    for (const auto& [id, value] : json->items()) {
        if (!value.is_string()) return {};
        keys[id] = value.get<std::string>();
    }
    return keys;
}

bool key_is_locked(const ai::Profile& profile) {
    return std::find(profile.locked.begin(), profile.locked.end(), "apiKey") != profile.locked.end();
}

// Puts the copy's keys into the store and takes them out of the copy. Answers whether every
// non-empty key was stored.
bool store_keys(ai::Settings& copy, ai::KeyStore& keys, const UnreadableKeys& unreadable, LogSink& log) {
    bool all_stored = true;
    for (ai::Profile& profile : copy.profiles) {
        const std::string key = std::exchange(profile.api_key, std::string());
        if (key_is_locked(profile)) continue;
        if (!key.empty()) {
            if (auto stored = keys.set(profile.id, key); !stored) {
                all_stored = false;
                log_line(log, fmt::format("ассистент: ключ профиля «{}» не сохранён в связке ключей: {}", profile.id,
                                          stored.error().text));
            }
        } else if (!unreadable.contains(profile.id)) {
            (void)keys.remove(profile.id);  // a failed deletion is ignored
        }
    }
    return all_stored;
}

// A settings file that does not read is kept beside before it is replaced.
void keep_unreadable_settings(const fs::path& path) {
    auto text = read_file(path);
    if (!text || ai::parse_settings(*text)) return;
    std::error_code ignored;
    fs::rename(path, path.parent_path() / kAiSettingsBackupName, ignored);
}

}  // namespace

LoadedAiSettings load_ai_settings(const fs::path& config_dir, ai::KeyStore& keys) {
    LoadedAiSettings loaded;
    if (auto text = read_file(config_dir / kAiSettingsFileName)) {
        if (auto settings = ai::parse_settings(*text)) loaded.settings = std::move(*settings);
    }
    const KeyMap file_keys = read_key_file(config_dir / kAiKeysFileName);
    // Once the store has failed, the rest are not asked: a keyring that does not answer holds
    // the start for one limit, not for one per profile.
    bool store_failed = false;
    for (ai::Profile& profile : loaded.settings.profiles) {
        profile.api_key.clear();
        std::expected<std::optional<std::string>, ai::AiError> stored =
            store_failed ? std::unexpected(ai::AiError::storage("связка ключей не ответила")) : keys.get(profile.id);
        store_failed = !stored;
        if (!stored) loaded.unreadable_keys.insert(profile.id);
        if (stored && *stored && !(*stored)->empty()) {
            profile.api_key = std::move(**stored);
        } else if (const auto it = file_keys.find(profile.id); it != file_keys.end()) {
            profile.api_key = it->second;
        }
    }
    return loaded;
}

std::expected<void, ai::AiError> save_ai_settings(const fs::path& config_dir, const ai::Settings& settings,
                                                  ai::KeyStore& keys, const UnreadableKeys& unreadable, LogSink& log) {
    ai::Settings copy = settings;
    const bool all_stored = store_keys(copy, keys, unreadable, log);
    if (auto made = make_folders(config_dir, kPrivateFolderMode); !made) {
        return std::unexpected(ai::AiError::storage(made.error().message()));
    }
    const fs::path path = config_dir / kAiSettingsFileName;
    keep_unreadable_settings(path);
    if (auto written = write_file_safely(path, ai::format_settings(copy), kPrivateFileWrite); !written) {
        return std::unexpected(ai::AiError::storage(written.error().text()));
    }
    if (all_stored && keys.lasting()) {
        std::error_code ignored;
        fs::remove(config_dir / kAiKeysFileName, ignored);
    }
    return {};
}

}  // namespace velkora
