// The sign-in by device authorization against a TLS stand-in, with a clock the polls only think
// they wait on.

#include "velkora-work/platform/sign_in.hpp"

#include <gtest/gtest.h>

#include "platform_fixture.hpp"

using namespace velkora;
using namespace velkora::platform_test;
using platform::PlatformError;
using velkora::testing::json_reply;

namespace {

// The `code` decides what the poll does: these two keep it waiting, the expired and denied codes
// end it with fixed texts, and an unknown code ends it with the server's own `message`.
constexpr const char* kPending = R"({"code":"DEVICE_AUTH_PENDING","message":"ждём"})";
constexpr const char* kSlowDown = R"({"code":"DEVICE_AUTH_SLOW_DOWN","message":"реже"})";

// Waits that pass at once and move the clock; a stop after `stop_after` waits.
struct FakeWaits {
    // Seconds of each wait that was let through, in order. A refused wait is not recorded, so the
    // size is also the count held against `stop_after`.
    std::vector<std::int64_t> waits;
    // Moves only by the waits asked for, so an attempt's time runs out in requested seconds and
    // not in real ones.
    std::chrono::steady_clock::time_point now{};
    std::size_t stop_after = 1000;

    // Both functions keep `this`, so the object must stay in place for as long as the poll uses
    // the clock.
    platform::PollClock clock() {
        return {[this](std::chrono::seconds wait) {
                    // False is the stop signal: the poll then returns an empty optional instead of
                    // an outcome. Testing before recording lets exactly `stop_after` waits
                    // through.
                    if (waits.size() >= stop_after) return false;
                    waits.push_back(wait.count());
                    now += wait;
                    return true;
                },
                [this] { return now; }};
    }
};

// Only the device code and the two times vary the poll; the device code is what each poll sends
// back.
platform::DeviceStart attempt(std::uint64_t expires_in, std::uint64_t interval) {
    return {"dev-1", "ABCD-1234", "https://ai.tolvane.ru/device", expires_in, interval};
}

}  // namespace

// Four replies meet four waits, so a wait comes before each request, the first included. The
// interval of 2 is raised to 5: wait 5, pending; wait 5, slow down; wait 10, pending; wait 10,
// granted. That is 30 of the 600 seconds.
TEST(SignIn, PendingThenSlowDownThenGrantedStoresTheTokens) {
    PlatformWorld world;
    world.route("POST", "/device-auth/poll",
                {json_reply(400, kPending), json_reply(400, kSlowDown), json_reply(400, kPending),
                 json_reply(200, token_answer("acc-1", 3600))});
    FakeWaits waits;
    const auto end = platform::poll_sign_in(world.services(), attempt(600, 2), {}, waits.clock());
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->signed_in);
    EXPECT_FALSE(end->error);
    EXPECT_EQ(platform::account_changed(*end), Json::parse(R"({"signedIn":true,"error":null})"));
    // Never sooner than five seconds, five more after the slow-down.
    EXPECT_EQ(waits.waits, (std::vector<std::int64_t>{5, 5, 10, 10}));
    for (const auto& request : world.server.requests()) EXPECT_EQ(request.body, R"({"deviceCode":"dev-1"})");
    // The time of receipt comes from the services' clock, `world.now`, and not from the clock of
    // the waits, which has moved 30 seconds by then.
    EXPECT_EQ(world.stored_tokens(), (platform::Tokens{"acc-1", "refresh-2", 3600, std::nullopt, world.now}));
    // With a key store that accepts the tokens, no token file may appear in the configuration
    // folder.
    EXPECT_FALSE(std::filesystem::exists(world.config_dir / platform::kTokensFileName));
    EXPECT_EQ(world.log_text().find("acc-1"), std::string::npos);
}

TEST(SignIn, AttemptsEndByRefusalTimeOrStop) {
    struct Case {
        std::vector<ScriptedReply> replies;
        std::uint64_t expires_in;
        // Empty where the text ends in parser details; the loop then checks only its fixed
        // beginning.
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {{json_reply(400, R"({"code":"DEVICE_AUTH_EXPIRED","message":"x"})")},
         600,
         "Код входа устарел — нажмите «Войти» ещё раз."},
        {{json_reply(400, R"({"code":"DEVICE_AUTH_DENIED","message":"x"})")}, 600, "Вход отклонён на сайте."},
        // Another letter case is no pending answer.
        {{json_reply(400, R"({"code":"device_auth_pending","message":"как есть"})")}, 600, "как есть"},
        // An answer without tokens is tried again; the time then ends with it.
        {{json_reply(200, R"({"refreshToken":"r"})")}, 12, std::nullopt},
        // Still pending when the code's time is up.
        {{json_reply(400, kPending)}, 12, "Код входа устарел — нажмите «Войти» ещё раз."},
    };
    for (const Case& c : cases) {
        // A world for each case, so that no reply or stored token reaches the next one.
        PlatformWorld world;
        world.route("POST", "/device-auth/poll", c.replies);
        FakeWaits waits;
        // An interval of 0 is lifted to five seconds as well. With 12 seconds to live, waits end
        // at 5 and 10, and a third would end at 15, past the time.
        const auto end = platform::poll_sign_in(world.services(), attempt(c.expires_in, 0), {}, waits.clock());
        ASSERT_TRUE(end);
        EXPECT_FALSE(end->signed_in);
        ASSERT_TRUE(end->error);
        if (c.error) EXPECT_EQ(end->error->text(), *c.error);
        else
            EXPECT_TRUE(end->error->text().starts_with("Нет связи с платформой Велкора: ответ не разобран: "))
                << end->error->text();
        // A failed attempt stores nothing, not even the lone refresh token of the 200 answer.
        EXPECT_EQ(world.stored_tokens(), std::nullopt);
    }

    PlatformWorld world;
    world.route("POST", "/device-auth/poll", {json_reply(400, kPending)});
    FakeWaits stopped;
    // Two waits pass and the third is refused, which gives two requests: the stop takes effect
    // before a request is sent.
    stopped.stop_after = 2;
    EXPECT_EQ(platform::poll_sign_in(world.services(), attempt(600, 0), {}, stopped.clock()), std::nullopt);
    EXPECT_EQ(world.requests_to("/device-auth/poll"), 2u);
}

TEST(SignIn, TheStartNeedsItsFiveMembersAndTheSignOutDropsTokensEvenWhenRefused) {
    PlatformWorld world;
    world.route("POST", "/device-auth/start",
                {json_reply(200, R"({"deviceCode":"d","userCode":"U","verificationUrl":"https://ai.tolvane.ru/d",
                                    "expiresIn":900,"interval":5,"extra":1})"),
                 json_reply(200, R"({"deviceCode":"d","userCode":"U","verificationUrl":"v","expiresIn":900})")});
    const auto client = platform::platform_http_agent(world.config);
    EXPECT_EQ(platform::start_device_auth(client, Json::object()).value(),
              (platform::DeviceStart{"d", "U", "https://ai.tolvane.ru/d", 900, 5}));
    // The second reply lacks `interval`, which makes the whole answer unreadable, whereas the
    // unknown `extra` in the first was ignored.
    auto lacking = platform::start_device_auth(client, Json::object());
    ASSERT_FALSE(lacking);
    EXPECT_TRUE(lacking.error().message.starts_with("ответ не разобран: ")) << lacking.error().message;

    // The server's refusal must neither keep the tokens nor cause a second request.
    world.route("POST", "/app/logout", {json_reply(500, "")});
    world.store_tokens(tokens("acc-9", 3600, world.now));
    platform::sign_out(world.services());
    EXPECT_EQ(world.stored_tokens(), std::nullopt);
    ASSERT_EQ(world.requests_to("/app/logout"), 1u);
    // The two start requests went to the same server earlier, so the sign-out is the last one
    // recorded.
    EXPECT_EQ(world.server.requests().back().header_values("Authorization"), std::vector<std::string>{"Bearer acc-9"});
    EXPECT_EQ(world.log_text().find("acc-9"), std::string::npos);
}

TEST(SignIn, GrantedTokensTheStoreRefusesAreReported) {
    // Reads succeed and find nothing; only writing fails, so the error can come from nowhere but
    // saving the granted tokens.
    class RefusingStore final : public ai::KeyStore {
    public:
        std::expected<std::optional<std::string>, ai::AiError> get(std::string_view) override { return std::nullopt; }
        std::expected<void, ai::AiError> set(std::string_view, std::string_view) override {
            return std::unexpected(ai::AiError::storage("связка ключей заперта"));
        }
        std::expected<void, ai::AiError> remove(std::string_view) override { return {}; }
        bool lasting() const override { return true; }
    };
    PlatformWorld world;
    // Swapped before the poll starts. The lock lasts only for this statement, which leaves the
    // account free for the poll.
    world.account.lock()->keys = std::make_shared<RefusingStore>();
    world.route("POST", "/device-auth/poll", {json_reply(200, token_answer("acc-1", 3600))});
    FakeWaits waits;
    const auto end = platform::poll_sign_in(world.services(), attempt(600, 5), {}, waits.clock());
    ASSERT_TRUE(end);
    // A grant that could not be saved counts as not signed in, and the store's own message is
    // replaced by a fixed one.
    EXPECT_EQ(platform::account_changed(*end),
              Json::parse(R"({"signedIn":false,"error":"Вход не сохранён: хранилище паролей недоступно"})"));
}
