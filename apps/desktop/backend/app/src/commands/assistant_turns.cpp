// ai_send and ai_stop. A send checks the message and its scope, gathers what the turn reads of
// that scope (a document's lock, or a comparison's, released before the chat store is locked),
// prepares a platform profile, and starts the turn (velkora-work/assistant/turn.hpp).

#include "velkora-app/commands/assistant_turns.hpp"

#include "velkora-expected/try.hpp"
#include "velkora-text/text.hpp"
#include "velkora-work/assistant/turn.hpp"
#include "velkora-work/platform/platform_ai.hpp"
#include "velkora-app/app_state.hpp"
#include "velkora-app/commands/assistant_chats.hpp"
#include "velkora-app/commands/dispatcher.hpp"
#include "velkora-app/commands/platform_ai.hpp"

namespace velkora {
namespace {

std::expected<TurnMaterial, AppError> scope_material(WorkServices& work, const ScopeRef& scope) {
    return scope.kind == ScopeKind::Document ? document_turn_material(work, scope.id)
                                             : comparison_turn_material(work, scope.id);
}

}  // namespace

namespace commands {

CommandResult ai_send(const Arguments& args, CommandContext& ctx) {
    const std::shared_ptr<AppState>& state = ctx.state;
    const std::string text(text::trim_white_space(args.string("text")));
    if (text.empty()) return std::unexpected(AppError::of(ErrorKind::EmptyMessage));
    VELKORA_TRY(auto scope, read_scope(args.json("scope"), ctx.name));
    auto profile = turn_profile(state->assistant, args.optional_string("profile"));
    if (!profile) return std::unexpected(std::move(profile.error()));
    ai::ClientOptions client_options = ctx.services.assistant;
    if (profile->platform) {
        const platform::PlatformServices services = platform_services(ctx);
        profile = platform::prepare_platform_profile(services, std::move(*profile));
        if (!profile) return std::unexpected(std::move(profile.error()));
        client_options.test_ca_file = platform::platform_client_options(services.config).test_ca_file;
    }
    VELKORA_TRY(auto material, scope_material(state->work, scope));
    TurnRequest request{args.string("chat"), text, std::move(*profile), std::move(material), std::move(client_options)};
    return start_turn(ctx.shell, shared_work(state), shared_assistant(state), std::move(request));
}

// A chat without a running turn is left as it is.
CommandResult ai_stop(const Arguments& args, CommandContext& ctx) {
    ctx.state->work.jobs.request_stop(assistant_job_key(args.string("chat")));
    return Json(nullptr);
}

}  // namespace commands
}  // namespace velkora
