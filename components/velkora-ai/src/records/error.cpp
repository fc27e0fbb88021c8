/*
 * Turns an error of the assistant into the Russian sentence shown for it, with the kind deciding
 * which of the error's other fields are read.
 */
#include "velkora-ai/error.hpp"

#include <fmt/format.h>

namespace velkora::ai {

// Kinds about waiting use `seconds`, Http uses `status` and `text`, and others use `text` or
// nothing, so whoever builds an error must fill the fields its kind prints. Api passes the text
// through without a prefix. A value outside the listed kinds gives an empty string.
std::string format_ai_error(const AiError& error) {
    switch (error.kind) {
        case AiErrorKind::NotConfigured: return "ассистент не настроен: укажите адрес и модель в настройках";
        case AiErrorKind::Connection: return fmt::format("нет связи с сервером модели: {}", error.text);
        case AiErrorKind::FirstTokenTimeout: return fmt::format("модель не начала отвечать за {} с", error.seconds);
        case AiErrorKind::Http: return fmt::format("сервер модели ответил {}: {}", error.status, error.text);
        case AiErrorKind::Api: return error.text;
        case AiErrorKind::NoTools: return fmt::format("сервер не поддерживает инструменты: {}", error.text);
        case AiErrorKind::BadResponse: return fmt::format("не удалось разобрать ответ модели: {}", error.text);
        case AiErrorKind::Stopped: return "остановлено";
        case AiErrorKind::Storage: return fmt::format("хранилище: {}", error.text);
        case AiErrorKind::NoAnswer: return fmt::format("Сервер модели не отвечает {} с", error.seconds);
        case AiErrorKind::CutOff: return fmt::format("ответ оборван: {}", error.text);
        case AiErrorKind::TooLarge: return fmt::format("обмен с моделью слишком велик: {}", error.text);
    }
    return {};
}

}  // namespace velkora::ai
