#pragma once
// The sign-in to the platform account as the account's job. A start asks the platform for a code,
// keeps the page to confirm it on, and then polls on the account's job until the user has
// confirmed it there; the job ends with "account-changed". A newer start ends the attempt before
// it.

#include <expected>
#include <memory>

#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-app-base/log.hpp"
#include "velkora-work/jobs/job_registry.hpp"
#include "velkora-work/platform/config.hpp"
#include "velkora-work/platform/sign_in.hpp"

namespace velkora {

class Shell;
struct AssistantServices;

namespace platform {

// Starts an attempt and its polls; the job keeps the assistant's services while it runs. Errors:
// platform_error_text of the platform's refusal, System when the job cannot start.
std::expected<DeviceStart, AppError> start_sign_in(Shell& shell, JobRegistry& jobs, LogSinkHandle log,
                                                   std::shared_ptr<AssistantServices> assistant,
                                                   const PlatformConfig& config, const PollSpacing& spacing);

// Asks the attempt's polls to stop and forgets its page.
void cancel_sign_in(JobRegistry& jobs, AssistantServices& assistant);

}  // namespace platform
}  // namespace velkora
