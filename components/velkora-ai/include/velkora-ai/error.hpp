#pragma once
// The error of the whole assistant component: one kind per failure, its payload, and the Russian
// message the user sees.

#include <cstdint>
#include <string>
#include <string_view>

namespace velkora::ai {

enum class AiErrorKind : std::uint8_t {
    NotConfigured,      // the profile has no address or no model
    Connection,         // no connection, a failed send, a body that cannot be read, a broken stream
    FirstTokenTimeout,  // a streamed platform request whose reply head came too late
    Http,               // an error status of a server
    Api,                // an error status of the maker's platform, with its code
    NoTools,            // a server that refuses tool calling
    BadResponse,        // a reply that is not JSON or lacks what is needed
    Stopped,            // the stop was asked
    Storage,            // a settings or chat file, or the key store, could not be written
};

struct AiError {
    AiErrorKind kind = AiErrorKind::Connection;
    std::string text;           // Connection, BadResponse, Storage: the cause; Http, Api, NoTools: the message
    std::string code;           // Api: the platform's code
    std::uint16_t status = 0;   // Http: the status
    std::uint64_t seconds = 0;  // FirstTokenTimeout: the limit

    static AiError not_configured() { return {AiErrorKind::NotConfigured, {}, {}, 0, 0}; }
    static AiError connection(std::string cause) { return {AiErrorKind::Connection, std::move(cause), {}, 0, 0}; }
    static AiError first_token_timeout(std::uint64_t seconds) {
        return {AiErrorKind::FirstTokenTimeout, {}, {}, 0, seconds};
    }
    static AiError http(std::uint16_t status, std::string message) {
        return {AiErrorKind::Http, std::move(message), {}, status, 0};
    }
    static AiError api(std::string code, std::string message) {
        return {AiErrorKind::Api, std::move(message), std::move(code), 0, 0};
    }
    static AiError no_tools(std::string message) { return {AiErrorKind::NoTools, std::move(message), {}, 0, 0}; }
    static AiError bad_response(std::string cause) { return {AiErrorKind::BadResponse, std::move(cause), {}, 0, 0}; }
    static AiError stopped() { return {AiErrorKind::Stopped, {}, {}, 0, 0}; }
    static AiError storage(std::string cause) { return {AiErrorKind::Storage, std::move(cause), {}, 0, 0}; }

    friend bool operator==(const AiError&, const AiError&) = default;
};

// The message of the error:
//   NotConfigured      "ассистент не настроен: укажите адрес и модель в настройках"
//   Connection         "нет связи с сервером модели: {}"
//   FirstTokenTimeout  "модель не начала отвечать за {} с"
//   Http               "сервер модели ответил {}: {}" (status, message)
//   Api                the message alone
//   NoTools            "сервер не поддерживает инструменты: {}"
//   BadResponse        "не удалось разобрать ответ модели: {}"
//   Stopped            "остановлено"
//   Storage            "хранилище: {}"
std::string format_ai_error(const AiError& error);

}  // namespace velkora::ai
