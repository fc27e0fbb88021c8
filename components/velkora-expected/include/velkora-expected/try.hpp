#pragma once
// Error propagation for functions that return std::expected.
//
//   VELKORA_TRY(PdfToken token, next_token(cursor));   // declares `token` or returns the error
//   VELKORA_TRY_VOID(expect_keyword(cursor, "obj"));   // for std::expected<void, E>
//
// The enclosing function must return a std::expected whose error type accepts the error.

#include <expected>
#include <utility>

#define VELKORA_TRY_CONCAT_INNER(a, b) a##b
#define VELKORA_TRY_CONCAT(a, b) VELKORA_TRY_CONCAT_INNER(a, b)
#define VELKORA_TRY_NAME VELKORA_TRY_CONCAT(velkora_try_result_, __LINE__)

#define VELKORA_TRY(declaration, expression)                                            \
    auto VELKORA_TRY_NAME = (expression);                                               \
    if (!VELKORA_TRY_NAME) return std::unexpected(std::move(VELKORA_TRY_NAME).error()); \
    declaration = std::move(*VELKORA_TRY_NAME)

#define VELKORA_TRY_VOID(expression)                                                                      \
    do {                                                                                                  \
        auto velkora_try_void_result = (expression);                                                      \
        if (!velkora_try_void_result) return std::unexpected(std::move(velkora_try_void_result).error()); \
    } while (false)
