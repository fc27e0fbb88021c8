// The platform's errors in the user's words, with the remedy the interface may offer.

#include <array>

#include "velkora-work/platform/platform_ai.hpp"

namespace velkora::platform {
namespace {

// Ties a platform error code to the user's text and to a hint, a short key for the remedy.
struct CodeMessage {
    std::string_view code;
    std::string_view message;
    std::string_view hint;
};

constexpr std::string_view kBlocked = "ИИ отключён для вашего аккаунта. Обратитесь в поддержку.";
constexpr std::string_view kSignIn = "Войдите в аккаунт платформы Велкора.";
constexpr std::string_view kBalance = "Баланс ИИ исчерпан — пополните его в личном кабинете.";
constexpr std::string_view kTooMany = "Слишком много запросов — подождите немного и повторите.";
constexpr std::string_view kUnavailable = "ИИ платформы временно недоступен — повторите позже.";
constexpr std::string_view kModel = "Эта модель недоступна — выберите другую в настройках ассистента.";

// Several codes share one text: a low balance and a spent quota both lead to topping up. The array
// size must equal the number of rows, since a missing row would be filled with empty texts without
// a compile error.
constexpr std::array<CodeMessage, 11> kCodes = {{
    {"AI_BLOCKED", kBlocked, "support"},
    {"INVALID_TOKEN", kSignIn, "login"},
    {"AI_BALANCE_LOW", kBalance, "topup"},
    {"AI_QUOTA_EXCEEDED", kBalance, "topup"},
    {"AI_DAILY_LIMIT", kTooMany, "retry"},
    {"AI_RATE_LIMITED", kTooMany, "retry"},
    {"AI_NOT_CONFIGURED", kUnavailable, "retry"},
    {"PROVIDER_UNAVAILABLE", kUnavailable, "retry"},
    {"AI_MODEL_NOT_FOUND", kModel, "model"},
    {"AI_MODEL_NOT_ALLOWED", kModel, "model"},
    {"AI_FEATURE_UNSUPPORTED", kModel, "model"},
}};

constexpr std::string_view kConnectionLost =
    "Связь с платформой Велкора оборвалась. Проверьте интернет; если включён VPN или прокси — "
    "попробуйте без него и повторите.";
// Serves both a missing answer on the platform and a first token that came too late.
constexpr std::string_view kSilent = "ИИ платформы сейчас не отвечает — повторите через минуту.";

// A code missing from the table keeps the error's own text and offers a retry.
PlatformAiMessage api_message(const ai::AiError& error) {
    for (const CodeMessage& entry : kCodes) {
        if (entry.code == error.code) return {std::string(entry.message), std::string(entry.hint)};
    }
    return {error.text, std::string("retry")};
}

}  // namespace

// The platform flag matters for lost, cut-off and unanswered connections alone: when it is false
// they leave the switch and get the general text. A late first token and an API error are worded
// the same either way.
PlatformAiMessage platform_ai_error_message(const ai::AiError& error, bool platform) {
    switch (error.kind) {
        case ai::AiErrorKind::Connection:
        case ai::AiErrorKind::CutOff:
            if (platform) return {std::string(kConnectionLost), std::string("retry")};
            break;
        case ai::AiErrorKind::NoAnswer:
            if (platform) return {std::string(kSilent), std::string("retry")};
            break;
        case ai::AiErrorKind::FirstTokenTimeout: return {std::string(kSilent), std::string("retry")};
        case ai::AiErrorKind::Api: return api_message(error);
        default: break;
    }
    // No remedy is offered with the general text.
    return {ai::format_ai_error(error), std::nullopt};
}

}  // namespace velkora::platform
