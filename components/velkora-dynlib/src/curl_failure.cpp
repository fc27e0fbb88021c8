/*
 * Turns a libcurl result code into the pair of texts a failed transfer needs: a fixed Russian
 * phrase chosen by the code, and a detail string for the log.
 */
#include "velkora-dynlib/curl_failure.hpp"

#include <fmt/format.h>

namespace velkora::dynlib {

// Codes that mean the same to a user share one text. CURLE_OK has no case of its own and would be
// worded as a failure, so call this only for a transfer that failed.
std::string curl_result_text(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_CONNECT: return "не удалось подключиться к серверу";
        case CURLE_COULDNT_RESOLVE_HOST: return "сервер с таким именем не найден";
        case CURLE_COULDNT_RESOLVE_PROXY: return "прокси-сервер с таким именем не найден";
        case CURLE_OPERATION_TIMEDOUT: return "сервер не ответил вовремя";
        case CURLE_SSL_CONNECT_ERROR: return "не удалось установить защищённое соединение";
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE: return "сертификат сервера не заслуживает доверия";
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_USE_SSL_FAILED: return "ошибка защищённого соединения";
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR: return "соединение разорвано";
        case CURLE_GOT_NOTHING: return "сервер закрыл соединение, ничего не ответив";
        case CURLE_PARTIAL_FILE: return "ответ оборван: соединение закрыто сервером";
        case CURLE_WEIRD_SERVER_REPLY: return "сервер ответил не по протоколу HTTP";
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM: return "сбой протокола HTTP/2";
        case CURLE_BAD_CONTENT_ENCODING: return "ответ сжат неизвестным способом";
        case CURLE_UNSUPPORTED_PROTOCOL: return "адрес с неподдерживаемым протоколом";
        case CURLE_URL_MALFORMAT: return "неверный адрес";
        case CURLE_OUT_OF_MEMORY: return "не хватило памяти";
        // The number keeps rarer results distinguishable: CURLE_READ_ERROR, for example, ends in
        // "(curl 26)".
        default: return fmt::format("сбой соединения (curl {})", static_cast<int>(code));
    }
}

CurlFailure curl_failure(const CurlLibrary& curl, CURLcode code, const char* error_buffer) {
    // Null is tested before the first character is read. An empty buffer counts as no message, so
    // the detail falls back to curl's general text for the code.
    const bool given = error_buffer != nullptr && error_buffer[0] != '\0';
    return CurlFailure{curl_result_text(code),
                       given ? std::string(error_buffer) : std::string(curl.curl_easy_strerror(code))};
}

}  // namespace velkora::dynlib
