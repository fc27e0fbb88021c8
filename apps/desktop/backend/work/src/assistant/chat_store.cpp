#include "velkora-work/assistant/chat_store.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include <system_error>

#include "velkora-ai/chat_rules.hpp"
#include "velkora-app-base/files.hpp"

namespace velkora {
namespace {

// What the safe writer gives a new file that may hold credentials: only its owner reads it.

namespace fs = std::filesystem;

fs::path chat_file(const fs::path& data_dir, std::string_view id) {
    return chats_folder(data_dir) / fmt::format("{}.json", id);
}

}  // namespace

fs::path chats_folder(const fs::path& data_dir) { return data_dir / "ai" / "chats"; }

std::string new_chat_id(const fs::path& data_dir, std::string_view doc_key) {
    return ai::new_chat_id(doc_key, [&](const std::string& id) {
        struct stat info{};
        return ::lstat(chat_file(data_dir, id).c_str(), &info) == 0;
    });
}

std::optional<ai::Chat> load_chat(const fs::path& data_dir, std::string_view id) {
    if (!ai::is_valid_chat_id(id)) return std::nullopt;
    auto bytes = read_file(chat_file(data_dir, id));
    if (!bytes) return std::nullopt;
    auto chat = ai::parse_chat(*bytes);
    if (!chat) return std::nullopt;
    return std::move(*chat);
}

std::expected<void, ai::AiError> save_chat(const fs::path& data_dir, const ai::Chat& chat) {
    if (!ai::is_valid_chat_id(chat.id)) {
        return std::unexpected(ai::AiError::storage(fmt::format("недопустимый номер чата «{}»", chat.id)));
    }
    if (auto made = make_folders(chats_folder(data_dir), kPrivateFolderMode); !made) {
        return std::unexpected(ai::AiError::storage(made.error().message()));
    }
    if (auto written = write_file_safely(chat_file(data_dir, chat.id), ai::chat_to_json(chat), kPrivateFileWrite);
        !written) {
        return std::unexpected(ai::AiError::storage(written.error().text()));
    }
    return {};
}

bool delete_chat(const fs::path& data_dir, std::string_view id) {
    if (!ai::is_valid_chat_id(id)) return false;
    const fs::path file = chat_file(data_dir, id);
    std::error_code ignored;
    const bool there = fs::exists(fs::symlink_status(file, ignored));
    fs::remove(file, ignored);
    return there;
}

std::vector<ai::ChatSummary> list_chats(const fs::path& data_dir) {
    std::vector<ai::ChatSummary> rows;
    std::error_code error;
    fs::directory_iterator entries(chats_folder(data_dir), error);
    if (error) return rows;
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& path = entries->path();
        if (!ai::is_chat_file_name(path.filename().string())) continue;
        auto bytes = read_file(path);
        if (!bytes) continue;
        if (auto row = ai::chat_summary_of_file(*bytes)) rows.push_back(std::move(*row));
    }
    ai::sort_chat_summaries(rows);
    return rows;
}

std::optional<ai::Chat> find_chat_for_doc(const fs::path& data_dir, std::string_view doc_key) {
    const auto row = ai::latest_chat_for_doc(list_chats(data_dir), doc_key);
    if (!row) return std::nullopt;
    auto chat = load_chat(data_dir, row->id);
    if (!chat || chat->doc_key != doc_key) return std::nullopt;
    return chat;
}

}  // namespace velkora
