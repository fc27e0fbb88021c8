#pragma once
// The assistant's chats, one file each in "ai/chats" of the data folder, named after the chat id.
// Only valid ids (ASCII letters, digits and "-") become file names, so no other file is ever
// read, written or deleted. Nothing here locks: callers hold the chat-store lock.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-ai/chat.hpp"
#include "velkora-ai/error.hpp"

namespace velkora {

// data folder/ai/chats
std::filesystem::path chats_folder(const std::filesystem::path& data_dir);

// The first id made from the key whose chat file does not exist yet.
std::string new_chat_id(const std::filesystem::path& data_dir, std::string_view doc_key);

// The chat stored under the id; none for an invalid id and for a missing or unreadable file.
std::optional<ai::Chat> load_chat(const std::filesystem::path& data_dir, std::string_view id);

// Writes the chat's file, owner-only, making the folders owner-only. The file is never larger
// than load_chat reads (kMaxStateFileBytes): a chat that would be is cut first, and stays cut
// (ai::chat_file_within). Error: Storage for an invalid id, a chat that does not fit even so, or
// a failed write; the old file stays then.
std::expected<void, ai::AiError> save_chat(const std::filesystem::path& data_dir, ai::Chat& chat);

// Deletes the chat's file; an invalid id or a failure does nothing.
void delete_chat(const std::filesystem::path& data_dir, std::string_view id);

// The rows of the readable chats that have items, and of the chat files too large to read (their
// titles say so, ai::oversized_chat_summary), newest first; equal times keep the folder's order.
std::vector<ai::ChatSummary> list_chats(const std::filesystem::path& data_dir);

// The size of the chat's file when it is past what load_chat reads; none otherwise.
std::optional<std::uint64_t> oversized_chat_file(const std::filesystem::path& data_dir, std::string_view id);

// The document's latest chat; none when no chat of the key is stored, or when the chosen file no
// longer holds a chat of that key.
std::optional<ai::Chat> find_chat_for_doc(const std::filesystem::path& data_dir, std::string_view doc_key);

}  // namespace velkora
