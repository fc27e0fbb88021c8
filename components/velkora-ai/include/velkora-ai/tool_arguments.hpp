#pragma once
// Lenient readers of the model's tool arguments: a missing or malformed value reads as absent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkora::ai {

// Tool and server JSON nests at most this many levels.
inline constexpr std::size_t kModelJsonMaxDepth = 128;

// The arguments text as one JSON value; null for anything but exactly one value (white space
// around it allowed) and for nesting beyond kModelJsonMaxDepth.
nlohmann::json parse_tool_arguments(std::string_view text);

// The key's value of an object when it is a non-negative JSON integer, or a JSON string that,
// trimmed of Unicode white space, is an optional "+" and decimal digits fitting 64 bits.
std::optional<std::uint64_t> read_u64_argument(const nlohmann::json& value, std::string_view key);

// The key's value when it is a JSON string; the empty text otherwise.
std::string read_text_argument(const nlohmann::json& value, std::string_view key);

// The key's string value trimmed of Unicode white space; the empty text otherwise.
std::string read_trimmed_text_argument(const nlohmann::json& value, std::string_view key);

// The key's value when it is a JSON list, else the empty list.
std::vector<nlohmann::json> read_list_argument(const nlohmann::json& value, std::string_view key);

// The non-negative integers of a list, in order with repetitions; other elements skipped.
std::vector<std::uint64_t> json_u64_items(const std::vector<nlohmann::json>& items);

}  // namespace velkora::ai
