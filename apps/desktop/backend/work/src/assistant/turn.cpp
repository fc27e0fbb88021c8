/*
 * Runs one turn of the assistant in a chat, from the choice of a profile to the recorded answer.
 * start_turn adds the user's message under the chats lock and starts a job; run_turn asks the
 * model on that job without the lock, and finish_turn takes the lock again to store the outcome,
 * save the chat and send the last event. The store's ended_turns and deleted_turns carry the state
 * between these steps, since a chat may be deleted or asked again while its job is still there.
 */
#include "velkora-work/assistant/turn.hpp"

#include <algorithm>
#include <chrono>
#include <memory>

#include <fmt/format.h>

#include "velkora-ai/chat_rules.hpp"
#include "velkora-ai/turn.hpp"
#include "velkora-text/text.hpp"
#include "velkora-work/assistant/assistant_services.hpp"
#include "velkora-work/assistant/chat_store.hpp"
#include "velkora-work/assistant/origin.hpp"
#include "velkora-work/assistant/turn_events.hpp"
#include "velkora-work/platform/platform_ai.hpp"
#include "velkora-work/services.hpp"

namespace velkora {
namespace {

// What the chat shows of a failed turn: the user's message and, for the platform, its remedy.
ai::Item::Error turn_error_item(const ai::AiError& error, bool platform) {
    platform::PlatformAiMessage worded = platform::platform_ai_error_message(error, platform);
    return {std::move(worded.message), std::move(worded.hint)};
}

// All that the job works with, kept apart from the chat store so that the store need not stay
// locked while the model answers. history is a copy of the chat's messages at the start, and
// proposal_counter starts from the chat's own count and is written back by finish_turn. The shared
// pointers keep both services alive until the job is done.
struct TurnJob {
    std::shared_ptr<WorkServices> work;
    std::shared_ptr<AssistantServices> assistant;
    TurnRequest request;
    std::vector<nlohmann::json> history;
    std::uint64_t proposal_counter = 0;
    std::string host;
    std::string model;
};

// The server adaptations of the turn kept in the stored profile, saved when they changed it.
void keep_adaptations(AssistantServices& assistant, LogSink& log, const Profile& used) {
    // The lock is held until the save is over, so no other change comes between the new values and
    // the file. The turn worked on a copy of the profile, so the stored one is looked up by id and
    // may be gone.
    auto held = assistant.settings.lock();
    auto stored = std::find_if(held->settings.profiles.begin(), held->settings.profiles.end(),
                               [&](const Profile& p) { return p.id == used.id; });
    if (stored == held->settings.profiles.end()) return;
    if (stored->dropped_params == used.dropped_params &&
        stored->use_max_completion_tokens == used.use_max_completion_tokens)
        return;
    // Only these two fields are copied back; other changes made to the stored profile during the
    // turn survive.
    stored->dropped_params = used.dropped_params;
    stored->use_max_completion_tokens = used.use_max_completion_tokens;
    if (auto saved = save_ai_settings(assistant.config_dir, held->settings, *assistant.keys, held->unreadable_keys,
                                      log);
        !saved)
        log_line(log, fmt::format("ассистент: настройки не сохранены: {}", ai::format_ai_error(saved.error())));
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // A negative count cast to an unsigned type would become a huge number.
    return elapsed.count() < 0
               ? 0
               : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// Records the turn's end in its chat and sends the last event; nothing when the chat is gone.
void finish_turn(TurnJob& job, TurnEvents& events, const std::expected<ai::TurnOutcome, ai::AiError>& result,
                 std::uint64_t ms) {
    AssistantServices& assistant = *job.assistant;
    LogSink& log = *job.work->documents.log_sink;
    const std::string& model = job.model;
    auto store = assistant.chats.lock();
    // Set before any early return: from here turn_running answers false for this chat, and
    // start_turn knows that it has a returning job to wait for.
    store->ended_turns.insert(job.request.chat);
    // A chat deleted meanwhile gets nothing, nor does a chat that took its place.
    if (store->deleted_turns.erase(job.request.chat) > 0) return;
    ai::Chat* chat = store->find(job.request.chat);
    if (chat == nullptr) return;
    // What the turn gathered on its way goes in ahead of the answer or error, so the chat reads in
    // the order of events.
    for (ai::Item& item : events.take_items()) chat->items.push_back(std::move(item));
    chat->proposal_seq = job.proposal_counter;
    chat->updated = ai::unix_now();
    std::optional<std::string> failure;
    if (!result) {
        // A failed turn adds to the shown items only. messages, from which start_turn takes the
        // next turn's history, stays as it was.
        const ai::AiError& error = result.error();
        failure = ai::format_ai_error(error);
        log_line(log, fmt::format("ассистент: {}, модель {}: ошибка {}{}", job.host, model, *failure,
                                  error.detail.empty() ? std::string() : " (" + error.detail + ")"));
        // What arrived of an answer that ended early stays, followed by why it ended; a stopped
        // turn's streamed text is not kept.
        if (!error.partial.empty() && error.kind != ai::AiErrorKind::Stopped)
            chat->items.push_back(ai::Item{ai::Item::Assistant{error.partial, {}, model}});
        chat->items.push_back(ai::Item{turn_error_item(error, job.request.profile.platform)});
    } else {
        log_line(log, fmt::format("ассистент: {}, модель {}, шагов {}, токенов {}/{}, {} мс", job.host, model,
                                  result->rounds, result->prompt_tokens, result->completion_tokens, ms));
        chat->messages.insert(chat->messages.end(), result->messages.begin(), result->messages.end());
        chat->items.push_back(ai::Item{ai::Item::Assistant{result->text, result->loci, model}});
    }
    if (auto saved = save_chat(assistant.data_dir, *chat); !saved) {
        const std::string cause = ai::format_ai_error(saved.error());
        log_line(log, fmt::format("ассистент: чат {} не сохранён: {}", chat->id, cause));
        // A failed save turns a successful turn's last event into an error, but does not replace
        // the cause of a turn that had already failed.
        if (!failure) failure = cause;
    }
    // The end is already recorded under this lock, so the view is given as not running although
    // the job has yet to return.
    Json dto = chat_view(*chat, false);
    if (failure) events.error(*failure, std::move(dto));
    else events.done(std::move(dto));
}

void run_turn(TurnJob& job, JobContext& context) {
    const auto start = std::chrono::steady_clock::now();
    TurnRequest& request = job.request;
    TurnEvents events(context.progress, request.chat);
    std::expected<ai::TurnOutcome, ai::AiError> result = std::unexpected(ai::AiError::stopped());
    try {
        const ai::AiClient client(request.client_options);
        const ai::TurnInput input{*request.material.context, request.material.pictures, job.history, request.text,
                                  request.material.document_mode};
        result = ai::run_assistant_turn(
            client, request.profile, input, job.proposal_counter,
            [&events](const ai::AgentEvent& event) { events.forward(event); }, context.stop);
    } catch (...) {
        // An exception becomes an ordinary failed result, because finish_turn must still run:
        // without it the turn would have no recorded end and no last event.
        result = std::unexpected(ai::AiError::bad_response(std::string(kTurnInternalError)));
    }
    // Done after failed turns too, and before finish_turn, so what was learned about the server is
    // kept even if the chat has been deleted. The settings lock is released before the chats lock
    // is taken.
    keep_adaptations(*job.assistant, *job.work->documents.log_sink, request.profile);
    finish_turn(job, events, result, elapsed_ms(start));
}

}  // namespace

std::expected<Profile, AppError> chosen_profile(const Settings& settings, const std::optional<std::string>& wanted) {
    const auto with_id = [&](std::string_view id) {
        return std::find_if(settings.profiles.begin(), settings.profiles.end(),
                            [&](const Profile& p) { return p.id == id; });
    };
    auto found = with_id(wanted.value_or(settings.active));
    // The first profile stands in only when the active id matches none. A profile asked for by id
    // must exist, otherwise the answer is AssistantNoProfile.
    if (found == settings.profiles.end() && !wanted && !settings.profiles.empty()) found = settings.profiles.begin();
    if (found == settings.profiles.end()) return std::unexpected(AppError::of(ErrorKind::AssistantNoProfile));
    return *found;
}

// Answers a copy of the profile, so the caller can use it after the settings lock is released. The
// checks run in order: the profile exists, it is configured, and consent is given.
std::expected<Profile, AppError> turn_profile(AssistantServices& assistant, const std::optional<std::string>& wanted) {
    const auto held = assistant.settings.lock();
    const Settings& settings = held->settings;
    auto profile = chosen_profile(settings, wanted);
    if (!profile) return profile;
    // A platform profile is let through without an address or model of its own; any other needs
    // both, and white space alone counts as empty.
    if (!profile->platform &&
        (text::trim_white_space(profile->base_url).empty() || text::trim_white_space(profile->model).empty()))
        return std::unexpected(AppError::of(ErrorKind::AssistantNotConfigured));
    const bool consented = std::find(settings.consents.begin(), settings.consents.end(), profile->id) !=
                           settings.consents.end();
    // Consent is stored per profile id. It is not asked for when a profile that is not the
    // platform's points to this computer; a platform profile needs it in every case.
    if (consented || (!profile->platform && is_this_computer(profile->base_url))) return profile;
    return std::unexpected(AppError::of(
        ErrorKind::ConsentNeeded, profile->platform ? std::string(kPlatformServerLabel) : ai::base_url_host(*profile)));
}

std::expected<Json, AppError> start_turn(Shell& shell, std::shared_ptr<WorkServices> work,
                                         std::shared_ptr<AssistantServices> assistant, TurnRequest request) {
    // jobs and log are taken now because work is moved into the job further down, which then keeps
    // the registry alive.
    JobRegistry& jobs = work->jobs;
    const LogSinkHandle log = work->documents.log_sink;
    // Held to the end of the function, so finish_turn, which needs the same lock, cannot touch the
    // chat before the view below is made, however fast the job is.
    auto store = assistant->chats.lock();
    ai::Chat* chat = store->find(request.chat);
    if (chat == nullptr) return std::unexpected(AppError::of(ErrorKind::ChatNotOpen));
    const JobKey key = assistant_job_key(request.chat);
    if (turn_running(*store, jobs, request.chat)) return std::unexpected(AppError::of(ErrorKind::AssistantBusy));
    // A turn that recorded its end holds no lock any more: its job returns at once.
    if (store->ended_turns.erase(request.chat) > 0) jobs.wait(key);

    // The copy is taken before the title, items and time change, so that a job that does not start
    // leaves no trace in the chat.
    const ai::Chat before = *chat;
    if (chat->title.empty()) chat->title = ai::chat_title_from_text(request.text);
    chat->items.push_back(ai::Item{ai::Item::User{request.text}});
    chat->updated = ai::unix_now();
    // The history holds the messages before this turn; the new text travels in the request.
    // request is moved from here, so the host and model are read from the job's own copy.
    auto job = std::make_shared<TurnJob>(
        TurnJob{std::move(work), std::move(assistant), std::move(request), chat->messages, chat->proposal_seq, {}, {}});
    job->host = ai::base_url_host(job->request.profile);
    job->model = job->request.profile.model;
    // The lambda shares ownership of the job, which therefore outlives this function.
    auto started = jobs.start(key, shell, log, [job](JobContext& context) { run_turn(*job, context); });
    if (!started) {
        *chat = before;
        // A refused thread is explained by its own detail, every other refusal by the text for a
        // busy assistant.
        const std::string why = started.error().kind == JobStartError::Kind::ThreadRefused
                                    ? started.error().detail
                                    : AppError::of(ErrorKind::AssistantBusy).text();
        return std::unexpected(AppError::of(ErrorKind::AssistantStartFailed, why));
    }
    return chat_view(*chat, true);
}

}  // namespace velkora
