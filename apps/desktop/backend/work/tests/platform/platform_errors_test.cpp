// The platform's errors in the user's words: the AI's codes with their remedies, and the
// account's refusals.

#include <gtest/gtest.h>

#include "velkora-work/platform/account_tokens.hpp"
#include "velkora-work/platform/platform_ai.hpp"

using namespace velkora;
using platform::platform_ai_error_message;
using platform::PlatformAiMessage;

namespace {

// Checks tables of errors against the exact text a user is shown. AI errors go through
// platform_ai_error_message, which returns a message and an optional remedy; account errors go
// through platform_error_text, which returns text alone. A Case holds one AI error, the flag
// passed with it and both expected results, so a new code needs only a new row.
struct Case {
    ai::AiError error;
    // Changes the wording of a connection failure: true gives the platform's advice with "retry",
    // false the plain cause without a remedy. A listed code reads the same either way, as the two
    // AI_BALANCE_LOW rows show.
    bool platform;
    std::string message;
    // Empty when no remedy is offered, as for a stopped request. An API error with an unlisted
    // code still gets "retry".
    std::optional<std::string> hint;
};

}  // namespace

TEST(PlatformAiErrors, CodesAndFailuresGetTheirMessageAndRemedy) {
    // Shared by the low balance and the exceeded quota, which have the same remedy.
    const std::string balance = "Баланс ИИ исчерпан — пополните его в личном кабинете.";
    // Shared by three codes: model not found, not allowed, or lacking a feature.
    const std::string model = "Эта модель недоступна — выберите другую в настройках ассистента.";
    // An unlisted code passes its message through unchanged, even an empty one. The first-token
    // timeout gets the platform's wording although its flag is false, and the HTTP and storage
    // failures keep the general format.
    const std::vector<Case> cases = {
        {ai::AiError::api("AI_BLOCKED", "x"), true, "ИИ отключён для вашего аккаунта. Обратитесь в поддержку.",
         "support"},
        {ai::AiError::api("INVALID_TOKEN", "x"), true, "Войдите в аккаунт платформы Велкора.", "login"},
        {ai::AiError::api("AI_BALANCE_LOW", "x"), true, balance, "topup"},
        {ai::AiError::api("AI_QUOTA_EXCEEDED", "y"), true, balance, "topup"},
        {ai::AiError::api("AI_DAILY_LIMIT", "x"), true, "Слишком много запросов — подождите немного и повторите.",
         "retry"},
        {ai::AiError::api("AI_RATE_LIMITED", "x"), true, "Слишком много запросов — подождите немного и повторите.",
         "retry"},
        {ai::AiError::api("AI_NOT_CONFIGURED", "x"), true, "ИИ платформы временно недоступен — повторите позже.",
         "retry"},
        {ai::AiError::api("PROVIDER_UNAVAILABLE", "x"), true, "ИИ платформы временно недоступен — повторите позже.",
         "retry"},
        {ai::AiError::api("AI_MODEL_NOT_FOUND", "x"), true, model, "model"},
        {ai::AiError::api("AI_MODEL_NOT_ALLOWED", "x"), true, model, "model"},
        {ai::AiError::api("AI_FEATURE_UNSUPPORTED", "x"), true, model, "model"},
        // A listed code from an ordinary server is still the platform's.
        {ai::AiError::api("AI_BALANCE_LOW", "x"), false, balance, "topup"},
        // Codes are compared byte for byte; unlisted ones keep their own message.
        {ai::AiError::api("ai_blocked", "свой текст"), true, "свой текст", "retry"},
        {ai::AiError::api(" AI_BLOCKED", "с пробелом"), true, "с пробелом", "retry"},
        {ai::AiError::api("", ""), true, "", "retry"},
        {ai::AiError::connection("timeout"), true,
         "Связь с платформой Велкора оборвалась. Проверьте интернет; если включён VPN или прокси — попробуйте без "
         "него и повторите.",
         "retry"},
        {ai::AiError::connection("timeout"), false, "нет связи с сервером модели: timeout", std::nullopt},
        {ai::AiError::first_token_timeout(25), false, "ИИ платформы сейчас не отвечает — повторите через минуту.",
         "retry"},
        {ai::AiError::stopped(), true, "остановлено", std::nullopt},
        {ai::AiError::not_configured(), true, "ассистент не настроен: укажите адрес и модель в настройках",
         std::nullopt},
        {ai::AiError::http(502, "bad gateway"), true, ai::format_ai_error(ai::AiError::http(502, "bad gateway")),
         std::nullopt},
        {ai::AiError::storage("диск полон"), true, "хранилище: диск полон", std::nullopt},
    };
    for (const Case& c : cases) {
        // The failure output adds the formatted error, since a row such as the stopped request is
        // not built from a code.
        EXPECT_EQ(platform_ai_error_message(c.error, c.platform), (PlatformAiMessage{c.message, c.hint}))
            << c.error.code << " / " << ai::format_ai_error(c.error);
    }
}

TEST(PlatformAccountErrors, RefusalsAndFailuresAreWordedForTheUser) {
    using platform::PlatformError;
    // The same code can read differently here: INVALID_TOKEN says the session has expired, where
    // the AI table asks the user to sign in. A connection failure keeps its cause after the
    // prefix, and the lower-case code is unlisted, so its own message comes through.
    const std::vector<std::pair<PlatformError, std::string>> cases = {
        {PlatformError::connection("нет маршрута"), "Нет связи с платформой Велкора: нет маршрута"},
        {PlatformError::api("INVALID_TOKEN", "x"), "Сеанс входа истёк — войдите снова."},
        {PlatformError::api("DEVICE_AUTH_EXPIRED", "x"), "Код входа устарел — нажмите «Войти» ещё раз."},
        {PlatformError::api("DEVICE_AUTH_DENIED", "x"), "Вход отклонён на сайте."},
        {PlatformError::api("device_auth_denied", "как есть"), "как есть"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(platform::platform_error_text(error), text) << error.code;
}
