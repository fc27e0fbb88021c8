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
    NoAnswer,           // nothing of the answer came within a time limit, or no more of it
    CutOff,             // a streamed answer that ended before its end
    TooLarge,           // a request past its bound, or a model that keeps sending calls past theirs
};

struct AiError {
    AiErrorKind kind = AiErrorKind::Connection;
    std::string text;           // the cause; Http, Api, NoTools: the message
    std::string code;           // Api: the platform's code
    std::uint16_t status = 0;   // Http: the status
    std::uint64_t seconds = 0;  // FirstTokenTimeout, NoAnswer: the limit
    // What the error keeps beyond its message: the answer text that arrived before a streamed
    // answer ended early (shown to the user as it came), and the HTTP client's own words for the
    // log.
    std::string partial;
    std::string detail;

    static AiError no_answer(std::uint64_t seconds) { return {AiErrorKind::NoAnswer, {}, {}, 0, seconds, {}, {}}; }
    static AiError cut_off(std::string cause) { return {AiErrorKind::CutOff, std::move(cause), {}, 0, 0, {}, {}}; }
    AiError with_detail(std::string text_for_log) && {
        detail = std::move(text_for_log);
        return std::move(*this);
    }
    AiError with_partial(std::string arrived) && {
        partial = std::move(arrived);
        return std::move(*this);
    }

    static AiError not_configured() { return {AiErrorKind::NotConfigured, {}, {}, 0, 0, {}, {}}; }
    static AiError connection(std::string cause) {
        return {AiErrorKind::Connection, std::move(cause), {}, 0, 0, {}, {}};
    }
    static AiError first_token_timeout(std::uint64_t seconds) {
        return {AiErrorKind::FirstTokenTimeout, {}, {}, 0, seconds, {}, {}};
    }
    static AiError http(std::uint16_t status, std::string message) {
        return {AiErrorKind::Http, std::move(message), {}, status, 0, {}, {}};
    }
    static AiError api(std::string code, std::string message) {
        return {AiErrorKind::Api, std::move(message), std::move(code), 0, 0, {}, {}};
    }
    static AiError no_tools(std::string message) {
        return {AiErrorKind::NoTools, std::move(message), {}, 0, 0, {}, {}};
    }
    static AiError bad_response(std::string cause) {
        return {AiErrorKind::BadResponse, std::move(cause), {}, 0, 0, {}, {}};
    }
    static AiError stopped() { return {AiErrorKind::Stopped, {}, {}, 0, 0, {}, {}}; }
    static AiError storage(std::string cause) { return {AiErrorKind::Storage, std::move(cause), {}, 0, 0, {}, {}}; }
    static AiError too_large(std::string cause) { return {AiErrorKind::TooLarge, std::move(cause), {}, 0, 0, {}, {}}; }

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
//   NoAnswer           "Сервер модели не отвечает {} с"
//   CutOff             "ответ оборван: {}"
//   TooLarge           "обмен с моделью слишком велик: {}"
std::string format_ai_error(const AiError& error);

}  // namespace velkora::ai
