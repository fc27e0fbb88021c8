/*
 * Holds the messages as views of string literals, which callers copy into a std::string when they
 * build the error.
 */
#pragma once
// The texts of the TooComplex errors that the page interpretation makes itself.

#include <string_view>

namespace velkora::pdf::detail {

inline constexpr std::string_view kTooManyGlyphs = "на странице слишком много текста";
inline constexpr std::string_view kTooManyOperations = "на странице слишком много операций";
inline constexpr std::string_view kTooManyTextRuns = "на странице слишком много операций показа текста";
// Used both for the page's own work limit and for a spent whole-document budget, so the text alone
// does not tell which one refused.
inline constexpr std::string_view kTooMuchWork = "содержимое страницы слишком сложное";
inline constexpr std::string_view kFontTablesTooLarge = "таблицы шрифтов страницы слишком велики";
inline constexpr std::string_view kContentTooLarge = "содержимое страницы слишком велико";
inline constexpr std::string_view kTooManyDrawnOperations = "на странице слишком много операций рисования";

}  // namespace velkora::pdf::detail
