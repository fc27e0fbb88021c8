// The settings screen's test of a profile and its list of the server's models.

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-text/text.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-work/assistant/origin.hpp"
#include "velkora-work/component_errors.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-app/commands/dispatcher.hpp"
#include "velkora-app/commands/platform_ai.hpp"

namespace velkora {
namespace {

// Counted in code points, not bytes, so a Cyrillic answer is not cut inside a letter: 60 such
// letters take 120 bytes in UTF-8.
constexpr std::size_t kAnswerExcerptChars = 60;

// The model is read from the profile as it was sent, after any platform preparation, so the
// message names the model that was asked for.
struct TestAnswer {
    std::string text;
    std::string model;
};

// The exchange of a test: one plain question, no tools, no stop.
std::expected<TestAnswer, AppError> profile_test_task(const platform::PlatformServices& services, Profile profile) {
    // Only a platform profile is prepared, and the prepared one replaces it whole. Other profiles
    // go out with the address, key and model they came with.
    if (profile.platform) {
        VELKORA_TRY(auto prepared, platform::prepare_platform_profile(services, std::move(profile)));
        profile = std::move(prepared);
    }
    profile.stream = false;
    const std::vector<nlohmann::json> messages = {{{"role", "user"}, {"content", "Ответь одним словом: готов"}}};
    const ai::AiClient client(platform::platform_client_options(services.config));
    // Nothing requests a stop on this source, so its token only fills the parameter.
    const std::stop_source never;
    auto reply = client.chat_completion(profile, messages, std::nullopt, {}, never.get_token());
    if (!reply) {
        return std::unexpected(AppError::of(
            ErrorKind::Assistant, platform::platform_ai_error_message(reply.error(), profile.platform).message));
    }
    return TestAnswer{std::move(reply->content), profile.model};
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
    const auto passed = std::chrono::steady_clock::now() - start;
    // A negative count cast to unsigned would turn into a huge time. The cast to milliseconds
    // drops the fraction: 1999 microseconds give 1.
    if (passed.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(passed).count());
}

}  // namespace

// Settles which key a request uses. A typed key wins, trimmed; a missing or blank one falls back
// to the stored profile with the same id. The result is a copy, so nothing is saved and the
// settings lock ends with the function.
Profile resolve_profile_key(AssistantServices& assistant, Profile profile, const std::optional<std::string>& typed) {
    const std::string_view trimmed = typed ? text::trim_white_space(*typed) : std::string_view();
    if (!trimmed.empty()) {
        profile.api_key = std::string(trimmed);
        return profile;
    }
    auto held = assistant.settings.lock();
    const auto& profiles = held->settings.profiles;
    const auto stored = std::find_if(profiles.begin(), profiles.end(),
                                     [&](const Profile& p) { return p.id == profile.id; });
    // The stored key goes only to the origin it was stored for.
    const bool same = stored != profiles.end() && same_origin(stored->base_url, profile.base_url);
    // Without a match the key is emptied, which also drops a key the incoming profile already
    // carried. A changed server address therefore needs the key typed again.
    profile.api_key = same ? stored->api_key : std::string();
    return profile;
}

namespace commands {

// A failed test is still a successful command: ok is false and message holds the error text. The
// time covers the whole exchange, including the preparation of a platform profile.
CommandResult ai_profile_test(const Arguments& args, CommandContext& ctx) {
    AppState& state = *ctx.state;
    const Profile profile = resolve_profile_key(state.assistant, args.profile("profile"), args.optional_string("key"));
    const LogSinkHandle log = state.documents.log_sink;
    const auto start = std::chrono::steady_clock::now();
    auto answer = profile_test_task(platform_services(ctx), profile);
    const std::uint64_t ms = elapsed_ms(start);

    Json result = Json::object();
    result["ok"] = answer.has_value();
    result["message"] = answer
                            ? fmt::format("Модель {} ответила: «{}»", answer->model,
                                          first_code_points(text::trim_white_space(answer->text), kAnswerExcerptChars))
                            : answer.error().text();
    result["ms"] = ms;
    log_line(*log, fmt::format("ассистент: проверка подключения {}, {} мс", answer ? "успешна" : "не удалась", ms));
    return result;
}

// Answers a flat array of model ids from either of two sources. An ordinary profile asks its own
// server with the resolved key; a platform profile signs in first and uses the platform's list.
CommandResult ai_models(const Arguments& args, CommandContext& ctx) {
    AppState& state = *ctx.state;
    Profile profile = resolve_profile_key(state.assistant, args.profile("profile"), args.optional_string("key"));
    const auto services = platform_services(ctx);
    const ai::AiClient client(platform::platform_client_options(services.config));
    Json ids = Json::array();
    if (!profile.platform) {
        auto models = client.list_models(profile);
        if (!models) return std::unexpected(from_ai_error(models.error()));
        for (std::string& id : *models) ids.push_back(std::move(id));
        return ids;
    }
    VELKORA_TRY(auto signed_in, platform::with_platform_session(services, std::move(profile)));
    auto models = client.fetch_platform_models(signed_in);
    if (!models) {
        return std::unexpected(
            AppError::of(ErrorKind::Assistant, platform::platform_ai_error_message(models.error(), true).message));
    }
    // Only the ids are kept, so both kinds of profile give the same shape; the default mark is
    // left out and nothing is stored.
    for (const ai::PlatformModel& model : *models) ids.push_back(model.id);
    return ids;
}

}  // namespace commands
}  // namespace velkora
