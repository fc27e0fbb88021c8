/*
 * Gives each test a platform of its own, from the scripted server to the stores behind the
 * services. A test scripts answers with `route`, hands `services()` to the code it tries, then
 * reads back requests, tokens or log text. Both sides work on the same members, so the world must
 * outlive the services. Only the certificate is shared, made once per process.
 */
#pragma once
// A TLS stand-in of the platform on 127.0.0.1 (its certificate made for the run and trusted only
// by these requests), and the platform services over memory stores, a log file and a clock the
// test moves.

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "velkora-ai/key_store.hpp"
#include "velkora-test-support/scripted_server.hpp"
#include "velkora-test-support/temp_folder.hpp"
#include "velkora-work/platform/account_tokens.hpp"
#include "velkora-work/platform/platform_ai.hpp"

namespace velkora::platform_test {

using testing::ScriptedReply;
using testing::ScriptedServer;

inline const testing::TempFolder& certificate_folder() {
    static const testing::TempFolder folder("velkora-platform-tls");
    return folder;
}
// Calls `certificate_folder()` while it is being made, so the folder is finished first and
// destroyed last.
inline const testing::Certificate& certificate() {
    static const testing::Certificate made = testing::self_signed_certificate(certificate_folder().path());
    return made;
}

// Members are initialised in the order they stand: `config` needs `server`, `account` needs
// `account_keys`, and the paths need `folder`.
struct PlatformWorld {
    testing::TempFolder folder{"velkora-platform"};
    ScriptedServer server{certificate()};
    platform::PlatformConfig config{server.base() + "/api/v1", certificate().certificate};
    std::filesystem::path config_dir = folder / "config";
    std::shared_ptr<ai::MemoryKeyStore> account_keys = std::make_shared<ai::MemoryKeyStore>();
    Guarded<platform::AccountStore> account{platform::AccountStore{account_keys}};
    Guarded<AiSettingsState> ai_settings;
    ai::MemoryKeyStore ai_keys;
    LogSinkHandle log = LogSink::open(
        folder / "logs", [] { return 0; }, -1);
    std::int64_t now = 1'000'000;

    PlatformWorld() { std::filesystem::create_directories(config_dir); }

    // The clock reads `now` at each call, so services handed out earlier see a later change.
    platform::PlatformServices services() {
        return {config, config_dir, account, ai_settings, ai_keys, *log, [this] { return now; }};
    }
    // Adds the prefix that `config` carries, as `requests_to` does, so tests name paths without
    // it.
    void route(const std::string& method, const std::string& path, std::vector<ScriptedReply> replies) {
        server.route(method, "/api/v1" + path, std::move(replies));
    }
    std::size_t requests_to(std::string_view path) const {
        std::size_t count = 0;
        for (const auto& request : server.requests()) count += request.path == "/api/v1" + std::string(path);
        return count;
    }
    // Writes straight to the key store, past the account's lock.
    void store_tokens(const platform::Tokens& tokens) {
        (void)account_keys->set(platform::kTokensEntry, platform::tokens_text(tokens));
    }
    std::optional<platform::Tokens> stored_tokens() {
        auto held = account.lock();
        return platform::load_platform_tokens(*held, config_dir);
    }
    std::string log_text() const {
        // A log that was never written reads as empty text.
        std::ifstream in(folder / "logs" / "velkora.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// The refresh token differs from that of `token_answer`, which tells stored tokens from newly
// granted ones.
inline platform::Tokens tokens(std::string access, std::uint64_t expires_in, std::optional<std::int64_t> obtained_at) {
    return platform::Tokens{std::move(access), "refresh-1", expires_in, std::nullopt, obtained_at};
}

// Text goes in unescaped, so `access` must hold no quotes or backslashes.
inline std::string token_answer(std::string_view access, std::uint64_t expires_in) {
    return "{\"accessToken\":\"" + std::string(access) +
           "\",\"refreshToken\":\"refresh-2\",\"expiresIn\":" + std::to_string(expires_in) + "}";
}

}  // namespace velkora::platform_test
