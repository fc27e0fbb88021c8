// The small GET questions: a server's model list, the platform's models and balance.

#include <algorithm>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "velkora-ai/client.hpp"
#include "velkora-ai/tool_arguments.hpp"
#include "velkora-expected/try.hpp"
#include "velkora-json/json_text.hpp"
#include "velkora-text/text.hpp"

#include "client/http_transfer.hpp"
#include "client/reply_sinks.hpp"
#include "client/request_headers.hpp"
#include "json_access.hpp"

namespace velkora::ai {
namespace {

using access::member;
using nlohmann::json;

// The status travels with the body because get() returns a reply of 400 or above as a value; its
// callers turn it into their own kind of error.
struct GetReply {
    long status = 0;
    std::string body;
};

// A GET whose body, of any status, is read up to 10 MiB; a body that cannot be read is empty.
std::expected<GetReply, AiError> get(const ClientOptions& options, const Profile& profile, const std::string& url,
                                     const HeaderList& headers) {
    if (auto refused = refused_header(headers)) return std::unexpected(std::move(*refused));
    // The request asks for no limit on head, first byte or silence, so the connect and overall
    // limits of the options are what bounds it.
    const HttpRequest request{"GET", url, headers, {}, false, {}, {}};
    // With no stream reader even an event stream is collected as a plain body, and the error limit
    // serves for successful bodies too.
    ReplySink sink(nullptr, kErrorBodyLimit);
    const TransferResult result = perform_http(options, request, sink, {});
    // The mode is None only until a head arrives. A failure after that keeps the status and gives
    // an empty body, so a 500 whose body breaks off is still reported as a 500.
    if (result.end == TransferEnd::Failed && sink.mode() == BodyMode::None) {
        return std::unexpected(
            without_key(AiError::connection(result.failure.text).with_detail(result.failure.detail), profile));
    }
    // on_head() refuses a status from 300 to 399, so the transfer ends as SinkEnded. Without this
    // check the redirect would pass below as a reply with an empty body.
    if (sink.mode() == BodyMode::Redirect) {
        return std::unexpected(AiError::bad_response(
            fmt::format("сервер перенаправляет запрос ({}), переход не выполняется", sink.head().status)));
    }
    // A body that broke off or outgrew its limit is dropped whole, so callers never parse a part
    // of one.
    const bool whole = result.end == TransferEnd::Complete;
    return GetReply{sink.head().status, whole ? sink.body().value_or(std::string()) : std::string()};
}

std::expected<json, AiError> json_body(const std::string& body) {
    auto parsed = read_sorted_json(body, {kModelJsonMaxDepth, RepeatedKeys::KeepLast, {}});
    if (!parsed) return std::unexpected(AiError::bad_response(parsed.error().text));
    return std::move(*parsed);
}

// The range is checked before the cast, which would turn 4294967296 into 0. A missing or
// unsuitable value gives none, not zero.
std::optional<std::uint32_t> u32_member(const json* object, std::string_view key) {
    const auto n = access::as_unsigned(member(object, key));
    if (!n || *n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

// Only a JSON true gives true; a missing member, the number 1 and the string "true" give false.
bool bool_member(const json* object, std::string_view key) {
    const json* v = member(object, key);
    return v != nullptr && v->is_boolean() && v->get<bool>();
}

// The whole text must be the number: "12.50" gives 12.5, while "12,5", " 12" and "12 RUB" give
// none. from_chars ignores the locale, so the decimal mark is a point everywhere.
std::optional<double> decimal_number(const std::string& text) {
    double value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || stop != end || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

// "models" is looked at only when "data" is absent; a "data" that is not a list gives no ids. In
// an element "id" goes before "name", and an "id" that is not a string drops the element without
// trying "name". The ids are sorted and duplicates stay.
std::vector<std::string> model_ids_from_reply(const json& reply) {
    std::vector<std::string> ids;
    const json* list = member(reply, "data");
    if (list == nullptr) list = member(reply, "models");
    if (list == nullptr || !list->is_array()) return ids;
    for (const json& element : *list) {
        if (!element.is_object()) continue;
        if (const json* id = member(element, "id")) {
            if (id->is_string()) ids.push_back(id->get<std::string>());
        } else if (const json* name = member(element, "name"); name != nullptr && name->is_string()) {
            ids.push_back(name->get<std::string>());
        }
    }
    std::stable_sort(ids.begin(), ids.end());
    return ids;
}

// Keeps the server's order and skips elements without a string "id". A model without the "velkora"
// facts is still listed, with no limits and its flags false.
std::vector<PlatformModel> platform_models_from_reply(const json& reply) {
    std::vector<PlatformModel> models;
    const json* list = member(reply, "data");
    if (list == nullptr || !list->is_array()) return models;
    for (const json& element : *list) {
        const json* id = member(element, "id");
        if (id == nullptr || !id->is_string()) continue;
        const json* facts = member(element, "velkora");
        models.push_back({id->get<std::string>(), u32_member(facts, "context_window"), u32_member(facts, "max_output"),
                          bool_member(facts, "vision"), bool_member(facts, "tools"), bool_member(facts, "default")});
    }
    return models;
}

// The balance may be a JSON number or a string such as "100.50", which gives 100.5. A string that
// is not wholly a number ends in the same error as a missing field, while a missing currency falls
// back to "RUB".
std::expected<PlatformBalance, AiError> balance_from_reply(const json& reply) {
    const json* balance = member(reply, "balance");
    std::optional<double> value;
    if (balance != nullptr && balance->is_number()) value = balance->get<double>();
    if (balance != nullptr && balance->is_string()) value = decimal_number(balance->get<std::string>());
    if (!value) return std::unexpected(AiError::bad_response("нет поля balance"));
    const json* currency = member(reply, "currency");
    return PlatformBalance{*value, currency != nullptr && currency->is_string() ? currency->get<std::string>() : "RUB"};
}

std::expected<std::vector<std::string>, AiError> AiClient::list_models(const Profile& profile) const {
    HeaderList headers;
    add_bearer(headers, profile);
    // The profile's own headers are sent here but not by platform_get().
    add_profile_headers(headers, profile);
    VELKORA_TRY(auto reply, get(options_, profile, trimmed_base_url(profile) + "/models", headers));
    if (reply.status >= 400) {
        // The server's message may repeat the key it was sent, so the error passes through
        // without_key().
        return std::unexpected(without_key(
            AiError::http(static_cast<std::uint16_t>(reply.status), error_message_from_body(reply.body)), profile));
    }
    VELKORA_TRY(auto document, json_body(reply.body));
    return model_ids_from_reply(document);
}

std::expected<json, AiError> AiClient::platform_get(const Profile& profile, std::string_view path) const {
    HeaderList headers;
    add_bearer(headers, profile);
    VELKORA_TRY(auto reply, get(options_, profile, trimmed_base_url(profile) + std::string(path), headers));
    if (reply.status >= 400) {
        // Stands when the body is not JSON or has no string "code": a bare 502 gives "HTTP_502". A
        // code from the server replaces it.
        std::string code = fmt::format("HTTP_{}", reply.status);
        if (auto body = read_sorted_json(reply.body, {kModelJsonMaxDepth, RepeatedKeys::KeepLast, {}})) {
            if (const json* c = member(*body, "code"); c != nullptr && c->is_string()) code = c->get<std::string>();
        }
        return std::unexpected(
            without_key(AiError::api(std::move(code), error_message_from_body(reply.body)), profile));
    }
    return json_body(reply.body);
}

std::expected<std::vector<PlatformModel>, AiError> AiClient::fetch_platform_models(const Profile& profile) const {
    VELKORA_TRY(auto document, platform_get(profile, "/models"));
    return platform_models_from_reply(document);
}

std::expected<PlatformBalance, AiError> AiClient::fetch_balance(const Profile& profile) const {
    VELKORA_TRY(auto document, platform_get(profile, "/balance"));
    return balance_from_reply(document);
}

}  // namespace velkora::ai
