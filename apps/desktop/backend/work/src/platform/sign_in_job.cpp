/*
 * Runs the account sign-in as a background job: the device authorization is started in the
 * caller's thread, and the polling for its result goes into a job under one fixed key. The shared
 * `sign_in` state holds the page to open and a serial number that each start raises. An attempt
 * writes or clears the page through that serial, so a late one can't disturb its successor. When
 * polling ends with a result, the job sends it as its progress message; a stopped job sends
 * nothing.
 */
#include "velkora-work/platform/sign_in_job.hpp"

#include "velkora-work/assistant/assistant_services.hpp"

namespace velkora::platform {
namespace {

const JobKey& sign_in_key() {
    static const JobKey key{JobArea::Account, "sign-in"};
    return key;
}

// Forgets the page of the attempt `serial` unless a newer one has begun.
void end_attempt(AssistantServices& assistant, std::uint64_t serial) {
    auto attempt = assistant.sign_in.lock();
    if (attempt->serial == serial) attempt->verification_url.reset();
}

// The body holds its own copies and a share of the services, so it doesn't depend on the caller's
// variables once start_sign_in has returned.
JobBody polls(std::shared_ptr<AssistantServices> assistant, LogSinkHandle log, PlatformConfig config,
              PollSpacing spacing, DeviceStart start, std::uint64_t serial) {
    return [assistant = std::move(assistant), log = std::move(log), config = std::move(config), spacing,
            start = std::move(start), serial](JobContext& job) {
        const PlatformServices services = platform_services(*assistant, config, *log);
        // Waiting through `job.pause` lets a stop break into the pause between polls: a false
        // answer makes poll_sign_in return nothing.
        const PollClock clock{[&job](std::chrono::seconds wait) { return job.pause(wait); }};
        const auto end = poll_sign_in(services, start, spacing, clock);
        // The page is forgotten before the result is sent, so whoever reacts to the message no
        // longer finds this attempt's page.
        end_attempt(*assistant, serial);
        if (end) job.progress.send(account_changed(*end));
    };
}

}  // namespace

std::expected<DeviceStart, AppError> start_sign_in(Shell& shell, JobRegistry& jobs, LogSinkHandle log,
                                                   std::shared_ptr<AssistantServices> assistant,
                                                   const PlatformConfig& config, const PollSpacing& spacing) {
    jobs.stop(sign_in_key());
    // The lock is held just for taking the new serial, not during the request to the platform that
    // follows.
    const std::uint64_t serial = [&] {
        auto attempt = assistant->sign_in.lock();
        attempt->verification_url.reset();
        return ++attempt->serial;
    }();
    const PlatformServices services = platform_services(*assistant, config, *log);
    auto start = start_device_auth(platform_http_agent(services.config), device_start_body(services));
    if (!start) return std::unexpected(platform_error_text(start.error()));
    {
        auto attempt = assistant->sign_in.lock();
        // Another start may have raised the serial while the request was under way; its page must
        // not be replaced by this older one.
        if (attempt->serial == serial) attempt->verification_url = start->verification_url;
    }
    // `*start` is copied here because the original is still returned to the caller at the end, and
    // `body` is kept by name for a possible second `jobs.start`.
    const JobBody body = polls(assistant, log, config, spacing, *start, serial);
    auto started = jobs.start(sign_in_key(), shell, log, body);
    if (!started && started.error().kind == JobStartError::Kind::AlreadyRunning) {
        // A start made meanwhile: this newer one ends it.
        jobs.stop(sign_in_key());
        started = jobs.start(sign_in_key(), shell, log, body);
    }
    if (!started) {
        end_attempt(*assistant, serial);
        return std::unexpected(AppError::of(
            ErrorKind::System,
            started.error().kind == JobStartError::Kind::ThreadRefused ? started.error().detail : "вход уже идёт"));
    }
    return std::move(*start);
}

void cancel_sign_in(JobRegistry& jobs, AssistantServices& assistant) {
    jobs.request_stop(sign_in_key());
    assistant.sign_in.lock()->verification_url.reset();
}

}  // namespace velkora::platform
