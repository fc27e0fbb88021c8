#pragma once
// The search key of a text: what search compares instead of the text itself, so that case,
// punctuation and the letter "ё" do not matter. The assistant finds words by the same key.

#include <string>
#include <string_view>

namespace velkora {

// Keeps the letters (the Unicode Alphabetic property) and the numbers (general category N) of
// well-formed UTF-8 text, each replaced by its full Unicode lower-case form, which may be more
// than one character (locale-independent), and then every "ё" by "е"; everything else (spaces,
// punctuation, symbols, ill-formed bytes) is dropped. "Ёлка," gives "елка", "т.е." gives "те".
// Pure; safe from any thread.
std::string normalize_search_key(std::string_view text);

// The same key without the "ё" rule: letters and numbers, each in its own full lower-case form
// (taken alone, so no final sigma). "Ёлка," gives "ёлка". Pure; safe from any thread.
std::string alnum_key(std::string_view text);

}  // namespace velkora
