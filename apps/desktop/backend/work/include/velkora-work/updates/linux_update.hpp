#pragma once
// Update by a package of the distribution, on Astra Linux, ALT and RED OS.
//
// The check asks the update service's feed for the running distribution, processor and version
// over HTTPS. The feed answers 204 (or JSON null) when there is nothing newer, or one UpdateInfo
// record: a newer version, an https address of the update service itself, the package's size and
// its SHA-256. The back end keeps the last record it offered; the install accepts only that very
// record. It fetches the package's minisign signature ("{url}.minisig"), downloads the package
// from the update service, checks its size and SHA-256, and installs it only when the signature
// verifies against the project's key and its trusted comment names this version, distribution
// and processor ("velkora 0.10.0 astra x86_64"): the package tool runs as root. It installs with
// the distribution's package tool through pkexec, started with an argument vector (no shell).
// The download is a job of the registry (area Update), so a stop of the job ends it at once.
// The key is a setting: "updatePublicKey" of the administrator's policy file (a mirror that signs
// its own packages), else the project's key built into the program. On other systems the check
// answers that updates come with the distribution's packages.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "velkora-json/json_text.hpp"
#include "velkora-app-base/app_config.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-app-base/guarded.hpp"
#include "velkora-work/jobs/job_registry.hpp"
#include "velkora-work/updates/update_info.hpp"
#include "velkora-work/updates/update_signature.hpp"

namespace velkora {

// The distributions served, as the "ID" (or an "ID_LIKE" entry) of os-release names them.
enum class Distribution { Astra, Alt, RedOs };

// The served distribution described by the text of an os-release file, or none.
std::optional<Distribution> distribution_from_os_release(std::string_view text);

// The feed's name of the distribution: "astra", "altlinux", "redos".
std::string_view distribution_id(Distribution distribution);

// True when `candidate` is a later version than `current`, comparing dot-separated numbers
// ("0.10.0" > "0.9.2"); a candidate that is not such a version is never later.
bool is_later_version(std::string_view candidate, std::string_view current);

// The argument vector that installs the package file at `package`: pkexec and the package tool.
std::vector<std::string> install_command(Distribution distribution, const std::filesystem::path& package);

// How a run of the package tool ended: its exit status and what it wrote to standard error.
struct PackageToolRun {
    int exit_code = 0;
    std::string errors;
};

// Runs an argument vector and answers how it ended, or the system's code.
using PackageRunner = std::function<std::expected<PackageToolRun, std::error_code>(const std::vector<std::string>&)>;

// The package tool run as a program of its own, its standard error kept.
std::expected<PackageToolRun, std::error_code> run_package_tool(const std::vector<std::string>& argv);

// The last line of a tool's error output that says something (not blank), trimmed and cut to
// kMaxToolLineCharacters; empty when there is none.
inline constexpr std::size_t kMaxToolLineCharacters = 300;
std::string last_error_line(std::string_view errors);

// Why the package tool failed, from its error output: the first line of apt's ("E: …") or
// dpkg's ("dpkg: error …", "dpkg-deb: error …") own, joined with the indented lines that go on
// with it (dpkg gives its reason on the next line), trimmed and cut to kMaxToolLineCharacters;
// empty when there is none. dpkg's last line is the package's path, which says nothing.
std::string package_tool_reason(std::string_view errors);

struct UpdateConfig {
    // Scheme, host and port of the update service, without a trailing slash.
    std::string service_base{kUpdateServiceBase};
    // Trust only this CA file instead of the system's store (tests against a loopback server).
    std::optional<std::filesystem::path> ca_file;
    std::filesystem::path os_release = "/etc/os-release";
    // Where the private download folder is made; empty for the temporary folder.
    std::filesystem::path download_parent;
    PackageRunner run_package_tool;  // empty for velkora::run_package_tool
    // The key that packages must be signed with: the Base64 of a minisign public key file.
    std::string public_key{kUpdatePublicKey};
};

// The administrator's update key: the string "updatePublicKey" of the first of the trusted policy
// files that has one in its form (the Base64 of a whole minisign public key file), or none. A
// key in another form (the "RW…" line of the key file alone, say) is logged as unreadable and
// passed over, so that it does not refuse every package.
std::optional<std::string> policy_update_key(const std::vector<std::filesystem::path>& policy_files, LogSink& log);

// The job of a package installation; one runs at a time.
JobKey update_job_key();

class LinuxUpdater {
public:
    explicit LinuxUpdater(UpdateConfig config);

    // The newer package for this system (remembered as the last offer), or null when there is
    // none. Error: UpdateFromSystemPackages on a system that is not served, or the reason the
    // feed could not be read.
    std::expected<Json, AppError> check();

    // Installs `info`, which must equal the last offer, as the body of `job`: its progress goes
    // out as "update-progress" {done, total}, and its stop ends the download. The package must be
    // signed with `key_setting`, when given, else with the configured key. Error: one Russian
    // sentence.
    std::expected<void, AppError> install(const UpdateInfo& info, const JobContext& job,
                                          const std::optional<std::string>& key_setting = std::nullopt);

private:
    std::optional<Distribution> distribution() const;
    std::expected<UpdateInfo, AppError> read_offer(const Json& record) const;
    std::expected<std::string, AppError> fetch_signature(const UpdateInfo& info, const std::stop_token& stop) const;
    std::expected<PackageDigest, AppError> download(const UpdateInfo& info, const std::filesystem::path& target,
                                                    const JobContext& job) const;

    UpdateConfig config_;
    Guarded<std::optional<UpdateInfo>> last_offer_;
};

// Installs `info` (LinuxUpdater::install) as the job of the package installation and waits for it
// to end. Error: install's, or UpdateNotInstalled while another installation runs or when the job
// cannot start.
std::expected<void, AppError> install_update(LinuxUpdater& updater, JobRegistry& jobs, Shell& shell, LogSinkHandle log,
                                             const UpdateInfo& info, const std::optional<std::string>& key_setting);

}  // namespace velkora
