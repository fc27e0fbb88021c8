#pragma once
// Built-in configuration values of the application and the limits of the application core.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velkora {

// Identity.
inline constexpr std::string_view kAppIdentifier = "ru.tolvane.velkora";
inline constexpr std::string_view kProductName = "Velkora";
inline constexpr std::string_view kExecutableName = "velkora";
inline constexpr std::string_view kProductVersion = "0.9.2";
inline constexpr std::string_view kPackageName = "velkora-desktop";
inline constexpr std::string_view kPackageDescription = "Велкора — интеллектуальный PDF-редактор";

// The processor of this build, as the build facts and the update feed name it.
constexpr std::string_view build_arch() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "x86";
#else
    return "unknown";
#endif
}

// The program's icon files, in the resource folder: pictures of 32, 64, 128 and 256 pixels, one
// of 512 pixels, and the icon files of other systems. The build draws them (scripts/make-icons).
inline constexpr std::array<std::string_view, 7> kIconFiles = {
    "icons/32x32.png", "icons/64x64.png", "icons/128x128.png", "icons/128x128@2x.png",
    "icons/icon.png",  "icons/icon.icns", "icons/icon.ico",
};

// The one window created at start.
struct WindowConfig {
    std::string_view label;
    std::string_view title;
    int width;
    int height;
    int min_width;
    int min_height;
    std::string_view page;
};
inline constexpr WindowConfig kMainWindow{"main", "Велкора", 1280, 860, 640, 420, "index.html"};

// The window's schemes: the user interface's files at velkora-ui://localhost/ and the page
// pictures at velkora://localhost/page/... Only pages of kUiOrigin may call commands.
inline constexpr std::string_view kUiScheme = "velkora-ui";
inline constexpr std::string_view kUiOrigin = "velkora-ui://localhost";
inline constexpr std::string_view kPageScheme = "velkora";

// The content security policy sent with every page of the user interface. Page pictures come
// from the velkora scheme itself; data addresses carry the thumbnails that commands answer.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data: velkora:; style-src 'self' 'unsafe-inline'";

// The only links `open_url` opens: the product's site, its platform site and the support site.
inline constexpr std::array<std::string_view, 3> kLinkPrefixes = {
    "https://velkora.tolvane.ru/",
    "https://ai.tolvane.ru/",
    "https://support.tolvane.ru/",
};

// The maker's platform: its account and AI API. Every request path is appended to this base.
inline constexpr std::string_view kPlatformApiBase = "https://ai.tolvane.ru/api/v1";

// The update service; the package feed lives under kUpdateFeedPath on it.
inline constexpr std::string_view kUpdateServiceBase = "https://updates.tolvane.ru";
inline constexpr std::string_view kUpdateFeedPath = "/api/v1/updates/{}/{}/{}";
// The feed address as the shell's updater settings give it, its placeholders filled by the
// updater.
inline constexpr std::string_view kUpdaterEndpointPath = "/api/v1/updates/{{target}}/{{arch}}/{{current_version}}";
// The public half of the project's update signing key (minisign key 5F82CAF4F9735816): the
// Base64 of its public key file. Every update package must be signed with the secret half, which
// is kept by whoever makes the releases and never in the repository.
inline constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNUY4MkNBRjRGOTczNTgxNgpSV1FXV0hQNTlNcUNYNWhZbHF4QU43MGJUZXJicV"
    "FYa2hIbXF3YjBNWG1ycVcrWHNVQkhOM1I3Vgo=";

// File names in the application's folders.
inline constexpr std::string_view kPolicyFileName = "ai-policy.json";
inline constexpr std::string_view kRestoreFileName = "restore.json";
inline constexpr std::string_view kNoticesFileName = "THIRD-PARTY-NOTICES.txt";
inline constexpr std::string_view kConfigFallbackName = "velkora-config";
inline constexpr std::string_view kDataFallbackName = "velkora-data";
inline constexpr std::string_view kSelftestSettingsName = "nastrojki.json";
inline constexpr std::string_view kSelftestReportName = "samoproverka.json";

// Limits.
// A note of the user interface is cut to this many Unicode scalar values.
inline constexpr std::size_t kUiNoteMaxChars = 2000;
// How long `selftest_snapshot` waits for the outside tool, and how often it looks.
inline constexpr std::chrono::seconds kSnapshotTimeout{10};
inline constexpr std::chrono::milliseconds kSnapshotPoll{100};
// Threads of the command runtime: the worker pool has up to one per processor (at least this
// many); the blocking pool grows on demand up to its maximum. Both let threads go that found no
// work for their idle time.
inline constexpr unsigned kMinWorkerThreads = 2;
inline constexpr unsigned kMaxBlockingThreads = 64;
inline constexpr std::chrono::seconds kBlockingThreadIdle{10};
inline constexpr std::chrono::seconds kWorkerThreadIdle{10};
// Linux package update: the feed answer and the package are refused beyond these sizes.
inline constexpr std::size_t kUpdateFeedMaxBytes = 64 * 1024;
inline constexpr std::uint64_t kUpdatePackageMaxBytes = 2ull * 1024 * 1024 * 1024;
inline constexpr long kUpdateConnectTimeoutSeconds = 20;
// A transfer slower than kUpdateLowSpeedBytes per second for kUpdateLowSpeedSeconds is aborted.
inline constexpr long kUpdateLowSpeedBytes = 512;
inline constexpr long kUpdateLowSpeedSeconds = 60;
// "update-progress" events are sent at most once per this many downloaded bytes (and at the end).
inline constexpr std::uint64_t kUpdateProgressStep = 256 * 1024;
// A package's signature file ("{url}.minisig") is refused beyond this size.
inline constexpr std::size_t kUpdateSignatureMaxBytes = 4 * 1024;

}  // namespace velkora
