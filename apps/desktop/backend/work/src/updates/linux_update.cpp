/*
 * Offers and installs updates of the program on the Linux systems it recognises from os-release.
 * check() asks the service for a newer version and remembers the offer in last_offer_; install()
 * accepts only a record equal to that offer, so a check must come first. Installing reads the
 * detached signature, downloads the package into a private folder while hashing it in two ways,
 * verifies the checksum and then the signature, and only then runs the system's package tool.
 * install_update() wraps this in a registry job and waits for its result, while
 * policy_update_key() looks for a signing key in the policy files.
 */
#include "velkora-work/updates/linux_update.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <system_error>

#include <fmt/format.h>
#include <nettle/sha2.h>

#include "velkora-app-base/app_paths.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-app-base/https_client.hpp"
#include "velkora-app-base/process.hpp"
#include "velkora-app-base/shell.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-work/ai_policy.hpp"
#include "velkora-work/jobs/job_context.hpp"

namespace velkora {
namespace fs = std::filesystem;
namespace {

// The value of KEY=VALUE, with one pair of surrounding quotes removed.
std::optional<std::string_view> os_release_value(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The '=' right after the key keeps a search for "ID" from matching the ID_LIKE line.
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') {
            continue;
        }
        std::string_view value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return std::nullopt;
}

std::optional<Distribution> distribution_named(std::string_view id) {
    if (id == "astra") return Distribution::Astra;
    if (id == "altlinux") return Distribution::Alt;
    if (id == "redos") return Distribution::RedOs;
    return std::nullopt;
}

// Reads dot-separated decimal numbers, "1.10.2" giving {1, 10, 2}. An empty text, an empty part as
// in "1..2", a suffix as in "2-beta" or a part beyond 64 bits clears valid, and the numbers
// returned are then not to be used.
std::vector<std::uint64_t> version_numbers(std::string_view text, bool& valid) {
    std::vector<std::uint64_t> numbers;
    valid = !text.empty();
    while (valid) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        std::uint64_t n = 0;
        const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
        valid = !part.empty() && ec == std::errc() && ptr == part.data() + part.size();
        numbers.push_back(n);
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return numbers;
}

bool is_sha256_hex(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Needed because is_sha256_hex() lets capitals through while hex() writes small letters; the
// checksum must be in the same form before the two are compared.
std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

// Writes two digits per byte, high half first: 0xAF gives 'a' from 175 >> 4 = 10 and 'f' from 175
// & 15 = 15.
std::string hex(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 15]);
    }
    return out;
}

constexpr const char* kSignatureSuffix = ".minisig";
constexpr std::string_view kStoppedCause = "загрузка остановлена";
constexpr std::string_view kInternalCause = "внутренняя ошибка обновления";
constexpr std::string_view kAlreadyRunningCause = "обновление уже устанавливается";

// The trusted comment that the signature of this package must carry.
std::string signed_comment(const UpdateInfo& info, Distribution distribution) {
    // Naming version, system and architecture binds a signature to one build: a validly signed
    // package of another version or system has a different comment, and install() refuses it.
    return fmt::format("velkora {} {} {}", info.version, distribution_id(distribution), build_arch());
}

void send_progress(const JobContext& job, std::uint64_t done, std::uint64_t total) {
    Json payload = Json::object();
    payload["done"] = done;
    payload["total"] = total;
    job.progress.send(std::move(payload));
}

// A write may take only part of the bytes, so the rest is offered again; an interrupted call is
// repeated, and a result of 0 counts as failure so that the loop cannot spin.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A private folder (mode 0700) removed with its content when the object goes.
class DownloadFolder {
public:
    static std::expected<DownloadFolder, std::error_code> make(const fs::path& parent) {
        std::string pattern = (parent / "velkora-update-XXXXXX").string();
        // mkdtemp replaces the six X characters inside the string itself, so the pattern must be
        // writable and afterwards holds the real path.
        if (::mkdtemp(pattern.data()) == nullptr)
            return std::unexpected(std::error_code(errno, std::system_category()));
        return DownloadFolder(fs::path(pattern));
    }
    // The source is left with an empty path; without that, the destructor of the moved-from object
    // would delete the folder still in use.
    DownloadFolder(DownloadFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    ~DownloadFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    explicit DownloadFolder(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
};

// A package tool that failed: its name and status, and its own reason when it wrote one (its
// error line, else its last line).
AppError tool_failure(const std::string& tool, const PackageToolRun& run) {
    std::string line = package_tool_reason(run.errors);
    if (line.empty()) line = last_error_line(run.errors);
    if (line.empty()) return AppError::of(ErrorKind::UpdateToolFailed, tool, run.exit_code);
    return AppError::of(ErrorKind::UpdateToolFailedSaying, tool, run.exit_code, line);
}

// An answer of the update service that does not read: why in Russian, the reader's own text for
// the log.
AppError unreadable_answer(const JsonError& error) {
    return AppError::of(ErrorKind::UpdateAnswerUnreadable, json_error_reason(error)).with_log_detail(error.text);
}

}  // namespace

// ID is tried first, and ID_LIKE only when ID names no supported system. ID_LIKE is a
// blank-separated list, so "rhel altlinux" is cut into words and the first known one wins: Alt
// here.
std::optional<Distribution> distribution_from_os_release(std::string_view text) {
    if (auto id = os_release_value(text, "ID")) {
        if (auto d = distribution_named(*id)) return d;
    }
    if (auto like = os_release_value(text, "ID_LIKE")) {
        while (!like->empty()) {
            const auto blank = like->find(' ');
            if (auto d = distribution_named(like->substr(0, blank))) return d;
            if (blank == std::string_view::npos) break;
            like->remove_prefix(blank + 1);
        }
    }
    return std::nullopt;
}

// Returns the same words that distribution_named() reads. They go into the feed path and into the
// signed comment, so changing one breaks the match with signatures already made.
std::string_view distribution_id(Distribution distribution) {
    switch (distribution) {
        case Distribution::Astra: return "astra";
        case Distribution::Alt: return "altlinux";
        case Distribution::RedOs: return "redos";
    }
    return "";
}

bool is_later_version(std::string_view candidate, std::string_view current) {
    bool candidate_valid = false, current_valid = false;
    auto a = version_numbers(candidate, candidate_valid);
    auto b = version_numbers(current, current_valid);
    // A version that cannot be read on either side is never treated as later, so check() makes no
    // offer from it.
    if (!candidate_valid || !current_valid) return false;
    // The shorter list is filled with zeros, so "1.2" equals "1.2.0" and is not later, while {1,
    // 10} beats {1, 9} because whole numbers are compared.
    const std::size_t n = std::max(a.size(), b.size());
    a.resize(n, 0);
    b.resize(n, 0);
    return a > b;
}

std::expected<PackageToolRun, std::error_code> run_package_tool(const std::vector<std::string>& argv) {
    auto run = run_captured(argv, {});
    if (!run) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    return PackageToolRun{run->exit_code, std::move(run->err)};
}

// Walks back from the end, dropping one line per turn until one has text: for "a\nerror\n" the
// piece after the last line end is blank, then "error" is returned.
std::string last_error_line(std::string_view errors) {
    while (!errors.empty()) {
        const std::size_t start = errors.find_last_of('\n', errors.size() - 1);
        const std::string_view line = trim_blanks(start == std::string_view::npos ? errors : errors.substr(start + 1));
        if (!line.empty()) return first_code_points(lossy_utf8(line), kMaxToolLineCharacters);
        if (start == std::string_view::npos) break;
        errors = errors.substr(0, start);
    }
    return {};
}

// Collects the first error message and its continuation: "dpkg: error processing x", then "
// broken", then "Done" gives "dpkg: error processing x broken". The result is empty when no line
// has a known start, which sends tool_failure() to last_error_line().
std::string package_tool_reason(std::string_view errors) {
    constexpr std::array<std::string_view, 3> kErrorStarts = {"E:", "dpkg: error", "dpkg-deb: error"};
    std::string reason;
    bool found = false;
    while (!errors.empty()) {
        const std::size_t end = std::min(errors.find('\n'), errors.size());
        const std::string_view line = errors.substr(0, end);
        errors.remove_prefix(std::min(end + 1, errors.size()));
        const std::string_view trimmed = trim_blanks(line);
        if (found) {
            // dpkg goes on with lines that start with a blank.
            if (trimmed.empty() || (line.front() != ' ' && line.front() != '\t')) break;
            reason += ' ';
            reason += trimmed;
            continue;
        }
        found = std::any_of(kErrorStarts.begin(), kErrorStarts.end(),
                            [&](std::string_view start) { return trimmed.starts_with(start); });
        if (found) reason = trimmed;
    }
    if (!found) return "";
    return first_code_points(lossy_utf8(reason), kMaxToolLineCharacters);
}

// The tool must stay at index 1, after pkexec, because install() takes the name for its failure
// message from there. The -y answers the tool's confirmation in advance.
std::vector<std::string> install_command(Distribution distribution, const fs::path& package) {
    switch (distribution) {
        case Distribution::Astra:
        case Distribution::Alt: return {"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "-y", package.string()};
        case Distribution::RedOs: return {"/usr/bin/pkexec", "/usr/bin/dnf", "install", "-y", package.string()};
    }
    return {};
}

LinuxUpdater::LinuxUpdater(UpdateConfig config) : config_(std::move(config)) {
    if (!config_.run_package_tool) config_.run_package_tool = velkora::run_package_tool;
    if (config_.download_parent.empty()) config_.download_parent = temporary_folder();
}

std::optional<Distribution> LinuxUpdater::distribution() const {
    auto text = read_file(config_.os_release);
    if (!text) return std::nullopt;
    return distribution_from_os_release(*text);
}

std::expected<UpdateInfo, AppError> LinuxUpdater::read_offer(const Json& record) const {
    auto info = read_update_info(record);
    if (!info) return std::unexpected<AppError>(unreadable_answer(info.error()));
    // The added slash ends the host or path part, so an address that merely begins with the same
    // letters as service_base does not pass.
    if (!info->url.starts_with(config_.service_base + "/")) {
        return std::unexpected<AppError>(AppError::of(ErrorKind::UpdateForeignAddress, info->url));
    }
    // read_update_info() lets sha256 be missing, so the checksum is demanded here, as is a size
    // from 1 to kUpdatePackageMaxBytes; download() relies on that size as its limit.
    if (!is_sha256_hex(info->sha256) || info->size == 0 || info->size > kUpdatePackageMaxBytes) {
        return std::unexpected<AppError>(AppError::of(ErrorKind::UpdateNoChecksum));
    }
    return std::move(*info);
}

// Gives the offer as JSON, or null when there is none: status 204, a JSON null and a version that
// is not later all count as that. A failed check returns before last_offer_ is touched, so an
// earlier offer stays installable.
std::expected<Json, AppError> LinuxUpdater::check() {
    const auto distro = distribution();
    if (!distro) return std::unexpected<AppError>(AppError::of(ErrorKind::UpdateFromSystemPackages));
    const std::string url = config_.service_base + fmt::format(fmt::runtime(kUpdateFeedPath), distribution_id(*distro),
                                                               build_arch(), kProductVersion);
    std::string body;
    auto response = https_get(url, {.ca_file = config_.ca_file}, [&](std::string_view piece) {
        body.append(piece);
        return body.size() <= kUpdateFeedMaxBytes;
    });
    if (!response)
        return std::unexpected<AppError>(AppError::of(ErrorKind::UpdateServerUnreachable, response.error().text)
                                             .with_log_detail(response.error().detail));
    if (response->aborted_by_sink) return std::unexpected<AppError>(AppError::of(ErrorKind::UpdateAnswerTooLarge));
    std::optional<UpdateInfo> offer;
    if (response->status == 200) {
        auto json = parse_json(body);
        if (!json) return std::unexpected<AppError>(unreadable_answer(json.error()));
        if (!json->is_null()) {
            auto info = read_offer(*json);
            if (!info) return std::unexpected<AppError>(std::move(info.error()));
            if (is_later_version(info->version, kProductVersion)) offer = std::move(*info);
        }
    } else if (response->status != 204) {
        return std::unexpected<AppError>(AppError::of(ErrorKind::UpdateServerStatus, response->status));
    }
    *last_offer_.lock() = offer;
    return offer ? update_info_json(*offer) : Json(nullptr);
}

// A status other than 200 or a text over the limit is reported as an unsigned package; only a
// failed transfer and a stop count as a failed download.
std::expected<std::string, AppError> LinuxUpdater::fetch_signature(const UpdateInfo& info,
                                                                   const std::stop_token& stop) const {
    std::string text;
    auto response = https_get(info.url + kSignatureSuffix, {.ca_file = config_.ca_file, .stop = stop},
                              [&](std::string_view piece) {
                                  text.append(piece);
                                  return text.size() <= kUpdateSignatureMaxBytes;
                              });
    if (!response)
        return std::unexpected<AppError>(AppError::of(ErrorKind::UpdateNotDownloaded, response.error().text)
                                             .with_log_detail(response.error().detail));
    if (response->stopped)
        return std::unexpected<AppError>(AppError::of(ErrorKind::UpdateNotDownloaded, kStoppedCause));
    if (response->aborted_by_sink || response->status != 200)
        return std::unexpected<AppError>(AppError::of(ErrorKind::UpdateNotSigned));
    return text;
}

// Writes the package to target and returns the digest the signature is checked against, after size
// and SHA-256 have matched the offer. The target must not exist yet, since O_EXCL makes open fail
// on an existing file.
std::expected<PackageDigest, AppError> LinuxUpdater::download(const UpdateInfo& info, const fs::path& target,
                                                              const JobContext& job) const {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::unexpected<AppError>(
            AppError::of(ErrorKind::CannotWrite, target.filename().string(), std::system_category().message(errno)));
    }
    sha256_ctx hash;
    sha256_init(&hash);
    // Two hashes run over the same pieces, SHA-256 for the checksum in the offer and this one for
    // the minisign signature, so the file need not be read again.
    PackageHasher signed_digest;
    std::uint64_t done = 0, reported = 0;
    bool write_failed = false;
    send_progress(job, 0, info.size);
    auto response = https_get(info.url, {.ca_file = config_.ca_file, .stop = job.stop}, [&](std::string_view piece) {
        done += piece.size();
        if (done > info.size) return false;
        sha256_update(&hash, piece.size(), reinterpret_cast<const std::uint8_t*>(piece.data()));
        signed_digest.update(piece);
        if (!write_all(fd, piece)) {
            write_failed = true;
            return false;
        }
        if (done - reported >= kUpdateProgressStep) {
            reported = done;
            send_progress(job, done, info.size);
        }
        return true;
    });
    // Closing can bring up a delayed write error, so its result counts as part of writing.
    const bool closed = ::close(fd) == 0;
    // Looked at first because a failed write also aborts the transfer, which would otherwise be
    // reported as a damaged package.
    if (write_failed || !closed) {
        return std::unexpected<AppError>(
            AppError::of(ErrorKind::CannotWrite, target.filename().string(), "нет места или нет доступа"));
    }
    if (!response)
        return std::unexpected<AppError>(AppError::of(ErrorKind::UpdateNotDownloaded, response.error().text)
                                             .with_log_detail(response.error().detail));
    if (response->stopped)
        return std::unexpected<AppError>(AppError::of(ErrorKind::UpdateNotDownloaded, kStoppedCause));
    if (!response->aborted_by_sink && response->status != 200) {
        return std::unexpected<AppError>(
            AppError::of(ErrorKind::UpdateNotDownloaded, fmt::format("сервер ответил кодом {}", response->status)));
    }
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&hash, SHA256_DIGEST_SIZE, digest);
    // A short transfer is caught by the size and a changed one by the checksum; an abort that gets
    // this far means more bytes came than announced.
    if (response->aborted_by_sink || done != info.size || hex(digest, SHA256_DIGEST_SIZE) != lower_ascii(info.sha256)) {
        return std::unexpected<AppError>(AppError::of(ErrorKind::UpdatePackageDamaged));
    }
    send_progress(job, done, info.size);
    return signed_digest.finish();
}

std::expected<void, AppError> LinuxUpdater::install(const UpdateInfo& info, const JobContext& job,
                                                    const std::optional<std::string>& key_setting) {
    const auto distro = distribution();
    if (!distro) return std::unexpected<AppError>(AppError::of(ErrorKind::UpdateOnlyForDistros));
    {
        auto offer = last_offer_.lock();
        // The whole record must equal the remembered offer, so the address or checksum cannot
        // change between check and install. The lock ends with this block, before the network
        // work.
        if (!*offer || **offer != info) return std::unexpected<AppError>(AppError::of(ErrorKind::UpdateRecordChanged));
    }
    // The signature is read first, so that a package nobody signed for this system is not even
    // downloaded; the signature over the package is checked once it is all here.
    const auto key = minisign_key_from_config(key_setting.value_or(config_.public_key));
    auto signature_text = fetch_signature(info, job.stop);
    if (!signature_text) return std::unexpected<AppError>(std::move(signature_text.error()));
    const auto signature = parse_minisign_signature(*signature_text);
    // The trusted comment is compared here before its own signature is proven; minisign_verifies()
    // does that below, once the digest exists.
    if (!key || !signature || signature->key_id != key->id ||
        signature->trusted_comment != signed_comment(info, *distro)) {
        return std::unexpected<AppError>(AppError::of(ErrorKind::UpdateNotSigned));
    }

    // The folder must outlive the package tool's run, since its destructor deletes the package on
    // every return path.
    auto folder = DownloadFolder::make(config_.download_parent);
    if (!folder)
        return std::unexpected<AppError>(AppError::of(ErrorKind::UpdateNotDownloaded, folder.error().message()));
    const char* extension = *distro == Distribution::Astra ? ".deb" : ".rpm";
    const fs::path package = folder->path() / (std::string("velkora-update") + extension);
    auto digest = download(info, package, job);
    if (!digest) return std::unexpected<AppError>(std::move(digest.error()));
    if (!minisign_verifies(*key, *signature, *digest))
        return std::unexpected<AppError>(AppError::of(ErrorKind::UpdateNotSigned));

    const auto command = install_command(*distro, package);
    auto run = config_.run_package_tool(command);
    if (!run)
        return std::unexpected<AppError>(
            AppError::of(ErrorKind::UpdateNotInstalled, system_error_text(run.error().value())));
    // pkexec itself exits with 126 when the user dismisses the authentication dialog and with 127
    // when authorisation is not obtained, so these two codes are not reported as failures of the
    // package tool.
    if (run->exit_code == 126) return std::unexpected<AppError>(AppError::of(ErrorKind::UpdateAuthDismissed));
    if (run->exit_code == 127) return std::unexpected<AppError>(AppError::of(ErrorKind::UpdateNotAuthorized));
    if (run->exit_code != 0)
        return std::unexpected<AppError>(tool_failure(fs::path(command[1]).filename().string(), *run));
    // A finished install uses up the offer, so another one needs a new check().
    last_offer_.lock()->reset();
    return {};
}

// The first readable key in the order of the policies wins. An unreadable one is logged and
// skipped, so it does not hide a good key in a later file. An empty result passed on as
// key_setting makes install() use config_.public_key.
std::optional<std::string> policy_update_key(const std::vector<fs::path>& policy_files, LogSink& log) {
    for (const TrustedPolicy& policy : trusted_policy_objects(policy_files)) {
        const Json* key = policy.object.contains("updatePublicKey") ? &policy.object["updatePublicKey"] : nullptr;
        if (key == nullptr || !key->is_string()) continue;
        const std::string& text = key->get_ref<const std::string&>();
        if (minisign_key_from_config(text)) return text;
        log_line(log, fmt::format("обновление: ключ updatePublicKey в {} не читается: нужен Base64 всего файла "
                                  "открытого ключа minisign, не строка «RW…»",
                                  path_text(policy.path)));
    }
    return std::nullopt;
}

JobKey update_job_key() { return {JobArea::Update, "install"}; }

std::expected<void, AppError> install_update(LinuxUpdater& updater, JobRegistry& jobs, Shell& shell, LogSinkHandle log,
                                             const UpdateInfo& info, const std::optional<std::string>& key_setting) {
    // The body's outcome, read once the job has ended; a body that escaped with a failure leaves
    // the internal error.
    std::expected<void, AppError> outcome = std::unexpected<AppError>(
        AppError::of(ErrorKind::UpdateNotInstalled, kInternalCause));
    auto started = jobs.start(update_job_key(), shell, std::move(log),
                              [&](JobContext& job) { outcome = updater.install(info, job, key_setting); });
    if (!started) {
        const bool running = started.error().kind == JobStartError::Kind::AlreadyRunning;
        return std::unexpected(
            AppError::of(ErrorKind::UpdateNotInstalled, running ? kAlreadyRunningCause : started.error().detail));
    }
    // The job's body holds references to outcome, updater, info and key_setting, so this function
    // must not return before the job has ended.
    jobs.wait(update_job_key());
    return outcome;
}

}  // namespace velkora
