/*
 * Keeps each chat as one JSON file named by its id in the chats folder below the data folder.
 * Functions that are handed an id for an existing file check it before it becomes part of a path.
 * list_chats reduces the files to sorted summary rows, and find_chat_for_doc picks a row from them
 * and loads the chat in full. Reading answers with nothing on failure, while save_chat reports a
 * storage error with its cause.
 */
#include "velkora-work/assistant/chat_store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "velkora-ai/chat_rules.hpp"
#include "velkora-app-base/files.hpp"

namespace velkora {
namespace {

// What the safe writer gives a new file that may hold credentials: only its owner reads it.

namespace fs = std::filesystem;

fs::path chat_file(const fs::path& data_dir, std::string_view id) {
    return chats_folder(data_dir) / fmt::format("{}.json", id);
}

// The first bytes of a chat file hold its id, document and title.
constexpr std::size_t kChatHeadBytes = 64 * 1024;

// Makes a row for a file too large to be read whole, from its first 64 KiB and its size on disk.
std::optional<ai::ChatSummary> oversized_chat_row(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(kChatHeadBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than the buffer makes read fail, yet gcount still tells how many bytes came.
    // A file that did not open gives 0 and an empty head.
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) return std::nullopt;
    return ai::oversized_chat_summary(head, size, kMaxStateFileBytes);
}

}  // namespace

fs::path chats_folder(const fs::path& data_dir) { return data_dir / "ai" / "chats"; }

std::string new_chat_id(const fs::path& data_dir, std::string_view doc_key) {
    return ai::new_chat_id(doc_key, [&](const std::string& id) {
        // lstat does not follow links, so a link that leads nowhere still counts as a taken name.
        struct stat info {};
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

std::expected<void, ai::AiError> save_chat(const fs::path& data_dir, ai::Chat& chat) {
    if (!ai::is_valid_chat_id(chat.id)) {
        return std::unexpected(ai::AiError::storage(fmt::format("недопустимый номер чата «{}»", chat.id)));
    }
    // The text is prepared and measured before anything on disk is touched, so a chat that cannot
    // fit the limit leaves its earlier file as it was.
    const std::optional<std::string> file = ai::chat_file_within(chat, kMaxStateFileBytes);
    if (!file) {
        return std::unexpected(
            ai::AiError::storage(fmt::format("чат не помещается в файл в {} МБ", kMaxStateFileBytes / (1024 * 1024))));
    }
    // The first save may find no chats folder yet, so it is made before the file is written.
    if (auto made = make_folders(chats_folder(data_dir), kPrivateFolderMode); !made) {
        return std::unexpected(ai::AiError::storage(made.error().message()));
    }
    if (auto written = write_file_safely(chat_file(data_dir, chat.id), *file, kPrivateFileWrite); !written) {
        return std::unexpected(ai::AiError::storage(written.error().text()));
    }
    return {};
}

void delete_chat(const fs::path& data_dir, std::string_view id) {
    if (!ai::is_valid_chat_id(id)) return;
    // A failed removal, or a file that is already gone, goes unreported.
    std::error_code ignored;
    fs::remove(chat_file(data_dir, id), ignored);
}

std::optional<std::uint64_t> oversized_chat_file(const fs::path& data_dir, std::string_view id) {
    if (!ai::is_valid_chat_id(id)) return std::nullopt;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(chat_file(data_dir, id), error);
    // A file of exactly the limit does not count as oversized.
    if (error || size <= kMaxStateFileBytes) return std::nullopt;
    return size;
}

std::vector<ai::ChatSummary> list_chats(const fs::path& data_dir) {
    std::vector<ai::ChatSummary> rows;
    std::error_code error;
    fs::directory_iterator entries(chats_folder(data_dir), error);
    // Before the first chat is saved there may be no folder; that gives an empty list.
    if (error) return rows;
    // An error while stepping ends the walk, and the rows gathered up to then are still returned.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& path = entries->path();
        if (!ai::is_chat_file_name(path.filename().string())) continue;
        auto bytes = read_file(path);
        std::optional<ai::ChatSummary> row;
        if (bytes) row = ai::chat_summary_of_file(*bytes);
        else if (bytes.error() == std::errc::file_too_large) row = oversized_chat_row(path);
        if (row) rows.push_back(std::move(*row));
    }
    ai::sort_chat_summaries(rows);
    return rows;
}

std::optional<ai::Chat> find_chat_for_doc(const fs::path& data_dir, std::string_view doc_key) {
    const auto row = ai::latest_chat_for_doc(list_chats(data_dir), doc_key);
    if (!row) return std::nullopt;
    auto chat = load_chat(data_dir, row->id);
    // The file is read anew after its row was made, so the loaded chat must still belong to the
    // document asked for.
    if (!chat || chat->doc_key != doc_key) return std::nullopt;
    return chat;
}

}  // namespace velkora
