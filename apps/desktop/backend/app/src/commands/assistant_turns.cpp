// ai_send and ai_stop. A turn's start checks the message, the profile and the consent, gathers
// what the turn reads of its scope (a document's lock, or a comparison's, released before the
// chat store is locked), and then, in one hold of the chat-store lock, refuses a chat that is
// still answering, records the user's message and starts the job. The job runs the engine with
// no lock held; at its end it writes a changed server adaptation back into the settings (the
// settings lock alone) and records the turn in the chat under the chat-store lock, saving the
// chat once and sending the last event before it releases that lock.

#include "velkora/commands/assistant_turns.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "velkora-ai/chat_rules.hpp"
#include "velkora-ai/turn.hpp"
#include "velkora-compare/text.hpp"
#include "velkora/app_state.hpp"
#include "velkora/assistant/chat_store.hpp"
#include "velkora/assistant/origin.hpp"
#include "velkora/assistant/turn_context.hpp"
#include "velkora/assistant/turn_events.hpp"
#include "velkora/commands/assistant_chats.hpp"
#include "velkora/commands/dispatcher.hpp"
#include "velkora/commands/platform_ai.hpp"
#include "velkora/errors/component_errors.hpp"
#include "velkora/platform/platform_ai.hpp"

namespace velkora {
namespace {

// What the chat shows of a failed turn: the user's message and, for the platform, its remedy.
ai::Item::Error turn_error_item(const ai::AiError& error, bool platform) {
    platform::PlatformAiMessage worded = platform::platform_ai_error_message(error, platform);
    return {std::move(worded.message), std::move(worded.hint)};
}

struct TurnJob {
    std::shared_ptr<AppState> state;
    std::string chat;
    Profile profile;
    TurnMaterial material;
    std::vector<nlohmann::json> history;
    std::string text;
    std::uint64_t proposal_counter = 0;
    std::string host;
    std::string model;
    // The platform's test roots for a platform profile; the defaults for any other.
    ai::ClientOptions client_options;
};

std::expected<Profile, AppError> chosen_profile(const Settings& settings, const std::optional<std::string>& wanted) {
    const auto with_id = [&](std::string_view id) {
        return std::find_if(settings.profiles.begin(), settings.profiles.end(),
                            [&](const Profile& p) { return p.id == id; });
    };
    auto found = with_id(wanted.value_or(settings.active));
    if (found == settings.profiles.end() && !wanted && !settings.profiles.empty()) found = settings.profiles.begin();
    if (found == settings.profiles.end()) return std::unexpected(AppError::of(ErrorKind::AssistantNoProfile));
    return *found;
}

// Steps under the settings lock: the profile, its address and model, the consent.
std::expected<Profile, AppError> turn_profile(AppState& state, const std::optional<std::string>& wanted) {
    const auto held = state.ai_settings.lock();
    const Settings& settings = held->settings;
    auto profile = chosen_profile(settings, wanted);
    if (!profile) return profile;
    if (!profile->platform && (compare::trim_white_space(profile->base_url).empty() ||
                               compare::trim_white_space(profile->model).empty()))
        return std::unexpected(AppError::of(ErrorKind::AssistantNotConfigured));
    const bool consented = std::find(settings.consents.begin(), settings.consents.end(), profile->id) !=
                           settings.consents.end();
    if (consented || (!profile->platform && is_this_computer(profile->base_url))) return profile;
    return std::unexpected(AppError::of(ErrorKind::ConsentNeeded, profile->platform ? std::string(kPlatformServerLabel)
                                                                                    : ai::base_url_host(*profile)));
}

std::expected<TurnMaterial, AppError> scope_material(AppState& state, const ScopeRef& scope) {
    return scope.kind == ScopeKind::Document ? document_turn_material(state, scope.id)
                                             : comparison_turn_material(state, scope.id);
}

// The server adaptations of the turn kept in the stored profile, saved when they changed it.
void keep_adaptations(AppState& state, const Profile& used) {
    auto held = state.ai_settings.lock();
    auto stored = std::find_if(held->settings.profiles.begin(), held->settings.profiles.end(),
                               [&](const Profile& p) { return p.id == used.id; });
    if (stored == held->settings.profiles.end()) return;
    if (stored->dropped_params == used.dropped_params &&
        stored->use_max_completion_tokens == used.use_max_completion_tokens)
        return;
    stored->dropped_params = used.dropped_params;
    stored->use_max_completion_tokens = used.use_max_completion_tokens;
    if (auto saved = save_ai_settings(state.config_dir, held->settings, *state.ai_keys, held->unreadable_keys,
                                      *state.log_sink);
        !saved)
        log_line(*state.log_sink, fmt::format("ассистент: настройки не сохранены: {}", ai::format_ai_error(saved.error())));
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() < 0 ? 0 : static_cast<std::uint64_t>(
                                         std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// Records the turn's end in its chat and sends the last event; nothing when the chat is gone.
void finish_turn(TurnJob& job, TurnEvents& events, const std::expected<ai::TurnOutcome, ai::AiError>& result,
                 std::uint64_t ms) {
    AppState& state = *job.state;
    auto store = state.ai_chats.lock();
    store->ended_turns.insert(job.chat);
    ai::Chat* chat = store->find(job.chat);
    if (chat == nullptr) return;
    for (ai::Item& item : events.take_items()) chat->items.push_back(std::move(item));
    chat->proposal_seq = job.proposal_counter;
    chat->updated = ai::unix_now();
    std::optional<std::string> failure;
    if (!result) {
        const ai::AiError& error = result.error();
        failure = ai::format_ai_error(error);
        log_line(*state.log_sink, fmt::format("ассистент: {}, модель {}: ошибка {}{}", job.host, job.model, *failure,
                                              error.detail.empty() ? std::string() : " (" + error.detail + ")"));
        // What arrived of an answer that ended early stays, followed by why it ended; a stopped
        // turn's streamed text is not kept.
        if (!error.partial.empty() && error.kind != ai::AiErrorKind::Stopped)
            chat->items.push_back(ai::Item{ai::Item::Assistant{error.partial, {}, job.model}});
        chat->items.push_back(ai::Item{turn_error_item(error, job.profile.platform)});
    } else {
        log_line(*state.log_sink, fmt::format("ассистент: {}, модель {}, шагов {}, токенов {}/{}, {} мс", job.host,
                                              job.model, result->rounds, result->prompt_tokens,
                                              result->completion_tokens, ms));
        chat->messages.insert(chat->messages.end(), result->messages.begin(), result->messages.end());
        chat->items.push_back(ai::Item{ai::Item::Assistant{result->text, result->loci, job.model}});
    }
    if (auto saved = save_chat(state.data_dir, *chat); !saved) {
        const std::string cause = ai::format_ai_error(saved.error());
        log_line(*state.log_sink, fmt::format("ассистент: чат {} не сохранён: {}", chat->id, cause));
        if (!failure) failure = cause;
    }
    Json dto = chat_view(*chat, false);
    if (failure) events.error(*failure, std::move(dto));
    else events.done(std::move(dto));
}

void run_turn(TurnJob& job, JobContext& context) {
    const auto start = std::chrono::steady_clock::now();
    TurnEvents events(context.progress, job.chat);
    std::expected<ai::TurnOutcome, ai::AiError> result = std::unexpected(ai::AiError::stopped());
    try {
        const ai::AiClient client(job.client_options);
        const ai::TurnInput input{*job.material.context, job.material.pictures, job.history, job.text,
                                  job.material.document_mode};
        result = ai::run_assistant_turn(
            client, job.profile, input, job.proposal_counter,
            [&events](const ai::AgentEvent& event) { events.forward(event); }, context.stop);
    } catch (...) {
        result = std::unexpected(ai::AiError::bad_response(std::string(kTurnInternalError)));
    }
    keep_adaptations(*job.state, job.profile);
    finish_turn(job, events, result, elapsed_ms(start));
}

// Under the chat-store lock: the busy check, the user's item and the job's start, as one step.
CommandResult start_turn(Shell& shell, const std::shared_ptr<AppState>& state, TurnJob job) {
    auto store = state->ai_chats.lock();
    ai::Chat* chat = store->find(job.chat);
    if (chat == nullptr) return std::unexpected(AppError::of(ErrorKind::ChatNotOpen));
    const JobKey key = assistant_job_key(job.chat);
    if (turn_running(*store, state->jobs, job.chat)) return std::unexpected(AppError::of(ErrorKind::AssistantBusy));
    // A turn that recorded its end holds no lock any more: its job returns at once.
    if (store->ended_turns.erase(job.chat) > 0) state->jobs.wait(key);

    const ai::Chat before = *chat;
    if (chat->title.empty()) chat->title = ai::chat_title_from_text(job.text);
    chat->items.push_back(ai::Item{ai::Item::User{job.text}});
    chat->updated = ai::unix_now();
    job.history = chat->messages;
    job.proposal_counter = chat->proposal_seq;
    auto shared = std::make_shared<TurnJob>(std::move(job));
    auto started = state->jobs.start(key, shell, state->log_sink,
                                     [shared](JobContext& context) { run_turn(*shared, context); });
    if (!started) {
        *chat = before;
        const std::string why = started.error().kind == JobStartError::Kind::ThreadRefused
                                    ? started.error().detail
                                    : AppError::of(ErrorKind::AssistantBusy).text();
        return std::unexpected(AppError::of(ErrorKind::AssistantStartFailed, why));
    }
    return chat_view(*chat, true);
}

}  // namespace

namespace commands {

CommandResult ai_send(const Arguments& args, CommandContext& ctx) {
    const std::shared_ptr<AppState>& state = ctx.state;
    const std::string text(compare::trim_white_space(args.string("text")));
    if (text.empty()) return std::unexpected(AppError::of(ErrorKind::EmptyMessage));
    auto scope = read_scope(args.json("scope"), ctx.name);
    if (!scope) return std::unexpected(std::move(scope.error()));
    auto profile = turn_profile(*state, args.optional_string("profile"));
    if (!profile) return std::unexpected(std::move(profile.error()));
    ai::ClientOptions client_options = ctx.services.assistant;
    if (profile->platform) {
        const platform::PlatformServices services = platform_services(ctx);
        profile = platform::prepare_platform_profile(services, std::move(*profile));
        if (!profile) return std::unexpected(std::move(profile.error()));
        client_options.test_ca_file = platform::platform_client_options(services.config).test_ca_file;
    }
    auto material = scope_material(*state, *scope);
    if (!material) return std::unexpected(std::move(material.error()));

    TurnJob job{state, args.string("chat"), std::move(*profile), std::move(*material), {}, text, 0, {}, {},
                std::move(client_options)};
    job.host = ai::base_url_host(job.profile);
    job.model = job.profile.model;
    return start_turn(ctx.shell, state, std::move(job));
}

// A chat that is not open has no turn to stop; one that is open but answers nothing is left as it is.
CommandResult ai_stop(const Arguments& args, CommandContext& ctx) {
    const std::string& chat = args.string("chat");
    if (ctx.state->ai_chats.lock()->find(chat) == nullptr) return std::unexpected(AppError::of(ErrorKind::ChatNotOpen));
    ctx.state->jobs.request_stop(assistant_job_key(chat));
    return Json(nullptr);
}

}  // namespace commands
}  // namespace velkora
