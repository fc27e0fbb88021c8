// The account's session: where the tokens are kept, when the access token is renewed, and what a
// revoked session does.

#include <gtest/gtest.h>

#include "velkora-app-base/files.hpp"

#include "platform_fixture.hpp"

using namespace velkora;
using namespace velkora::platform_test;
using platform::Tokens;
using velkora::testing::json_reply;

namespace {

// Follows the account's tokens from their JSON text, through the key store and the older file, to
// their renewal over scripted refresh answers. Tests set world.now by hand and then ask for an
// access token; the count of refresh requests shows whether a stored token was reused or renewed.
// The last test covers the installation's identifier. This helper returns void because ASSERT_TRUE
// needs that, and a failed write ends only the helper, not the test calling it.
void write(const std::filesystem::path& path, std::string_view text) { ASSERT_TRUE(write_file_directly(path, text)); }

}  // namespace

TEST(PlatformTokens, ReadStrictlyAndWrittenInTheirOrder) {
    const auto read = [](std::string_view text) { return platform::tokens_from_text(text); };
    // Keys in another order, an unknown key and surrounding spaces are accepted. The lifetime is
    // the largest unsigned 64-bit number, which would lose digits if it passed through a double.
    auto full = read(R"( {"obtainedAt":-5,"customerId":"c1","expiresIn":18446744073709551615,
                          "refreshToken":"r","accessToken":"a","other":[1]} )");
    ASSERT_TRUE(full) << full.error().text;
    EXPECT_EQ(*full, (Tokens{"a", "r", 18446744073709551615ull, "c1", -5}));
    // Written in a fixed order, without the unknown key from the input.
    EXPECT_EQ(
        platform::tokens_text(*full),
        R"({"accessToken":"a","refreshToken":"r","expiresIn":18446744073709551615,"customerId":"c1","obtainedAt":-5})");
    // A missing expiresIn reads as 0, and null leaves an optional field empty.
    EXPECT_EQ(read(R"({"accessToken":"a","refreshToken":"r","customerId":null,"obtainedAt":null})").value(),
              (Tokens{"a", "r", 0, std::nullopt, std::nullopt}));
    // Empty fields are written as null, not left out.
    EXPECT_EQ(platform::tokens_text(Tokens{"a", "r", 0, std::nullopt, std::nullopt}),
              R"({"accessToken":"a","refreshToken":"r","expiresIn":0,"customerId":null,"obtainedAt":null})");
    // In turn: no refresh token, a lifetime with a fraction, one with an exponent, a negative one,
    // a stamp one above the signed 64-bit maximum, a repeated key, a token that is a number, an
    // array, and text after the object.
    for (const char* bad : {R"({"accessToken":"a"})", R"({"accessToken":"a","refreshToken":"r","expiresIn":1.0})",
                            R"({"accessToken":"a","refreshToken":"r","expiresIn":1e3})",
                            R"({"accessToken":"a","refreshToken":"r","expiresIn":-1})",
                            R"({"accessToken":"a","refreshToken":"r","obtainedAt":9223372036854775808})",
                            R"({"accessToken":"a","accessToken":"b","refreshToken":"r"})",
                            R"({"accessToken":1,"refreshToken":"r"})", R"([] )", "{} x"}) {
        EXPECT_FALSE(read(bad)) << bad;
    }
}

TEST(PlatformTokens, TheKeyStoreComesFirstAndTheOldFileIsOnlyReadThenDeleted) {
    PlatformWorld world;
    const auto file = world.config_dir / platform::kTokensFileName;
    const Tokens from_file{"file", "r", 0, std::nullopt, std::nullopt};
    // Written directly, because saving through save_platform_tokens would remove this file.
    write(file, platform::tokens_text(from_file));
    EXPECT_EQ(world.stored_tokens(), from_file);

    // An empty or broken entry of the store falls back to the file, which stays until a save.
    (void)world.account_keys->set(platform::kTokensEntry, "");
    EXPECT_EQ(world.stored_tokens(), from_file);
    (void)world.account_keys->set(platform::kTokensEntry, R"({"accessToken":"x"})");
    // The entry is valid JSON but has no refresh token, so it counts as broken and the file is
    // used.
    EXPECT_EQ(world.stored_tokens(), from_file);
    EXPECT_TRUE(std::filesystem::exists(file));

    const Tokens saved{"store", "r2", 60, "c", 5};
    world.store_tokens(saved);
    EXPECT_EQ(world.stored_tokens(), saved);
    {
        // The account is locked for the save alone; the block ends before the checks that follow.
        auto held = world.account.lock();
        EXPECT_TRUE(platform::save_platform_tokens(*held, world.config_dir, saved));
    }
    // The file goes once the tokens are saved to the store, so an old copy cannot come back later.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(world.account_keys->entries().at("tokens"), platform::tokens_text(saved));

    {
        auto held = world.account.lock();
        // Saving no tokens removes the entry itself and does not leave an empty text behind.
        EXPECT_TRUE(platform::save_platform_tokens(*held, world.config_dir, std::nullopt));
    }
    EXPECT_TRUE(world.account_keys->entries().empty());
    EXPECT_EQ(world.stored_tokens(), std::nullopt);
}

TEST(PlatformSession, TheAccessTokenIsRenewedFiveMinutesBeforeItRunsOut) {
    PlatformWorld world;
    world.route(
        "POST", "/app/token/refresh",
        {json_reply(200, R"({"accessToken":"new","refreshToken":"refresh-2","expiresIn":3600,"obtainedAt":7})")});
    const std::int64_t obtained = world.now;
    world.store_tokens(tokens("old", 3600, obtained));

    // The deadline is obtained + 3600 - 300, that is obtained + 3300; one second earlier the old
    // token is still used without a request.
    world.now = obtained + 3299;
    EXPECT_EQ(platform::require_platform_access_token(world.services()).value(), "old");
    EXPECT_EQ(world.requests_to("/app/token/refresh"), 0u);

    // The deadline itself already counts as due.
    world.now = obtained + 3300;
    EXPECT_EQ(platform::require_platform_access_token(world.services()).value(), "new");
    ASSERT_EQ(world.requests_to("/app/token/refresh"), 1u);
    EXPECT_EQ(world.server.requests().back().body, R"({"refreshToken":"refresh-1"})");
    // The renewal is stamped with our clock, not the answer's.
    EXPECT_EQ(world.stored_tokens(), (Tokens{"new", "refresh-2", 3600, std::nullopt, obtained + 3300}));
    EXPECT_FALSE(std::filesystem::exists(world.config_dir / platform::kTokensFileName));
    // Neither the new access token nor either refresh token may appear in the log.
    EXPECT_EQ(world.log_text().find("new"), std::string::npos);
    EXPECT_EQ(world.log_text().find("refresh-"), std::string::npos);
}

TEST(PlatformSession, ShortLivedOrUnstampedTokensAreRenewedAtEveryUse) {
    // A zero lifetime, one no longer than the five-minute margin, and a token without a stamp.
    const std::vector<std::pair<std::uint64_t, std::optional<std::int64_t>>> cases = {
        {0, 1'000'000}, {300, 1'000'000}, {3600, std::nullopt}};
    for (const auto& [expires, obtained] : cases) {
        // A new world for each case, so the request count starts at zero.
        PlatformWorld world;
        world.route("POST", "/app/token/refresh", {json_reply(200, token_answer("fresh", 0))});
        world.store_tokens(tokens("old", expires, obtained));
        EXPECT_EQ(platform::require_platform_access_token(world.services()).value(), "fresh");
        // The renewed token has a lifetime of 0 as well, so the second call must renew again,
        // which makes two requests.
        EXPECT_EQ(platform::require_platform_access_token(world.services()).value(), "fresh");
        EXPECT_EQ(world.requests_to("/app/token/refresh"), 2u) << expires;
    }
    // Lifetimes are held between 60 and 3600 seconds before the margin is taken off: the huge one
    // gives 3310, 61 stays as it is and gives -229, and 1 is raised to 60 and gives -240.
    EXPECT_EQ(platform::renewal_deadline(tokens("a", 18446744073709551615ull, 10)), 10 + 3600 - 300);
    EXPECT_EQ(platform::renewal_deadline(tokens("a", 61, 10)), 10 + 61 - 300);
    EXPECT_EQ(platform::renewal_deadline(tokens("a", 1, 10)), 10 + 60 - 300);
}

TEST(PlatformSession, ARevokedSessionRemovesTheTokensAndOtherFailuresKeepThem) {
    PlatformWorld world;
    EXPECT_EQ(platform::require_platform_access_token(world.services()).error(),
              "Войдите в аккаунт платформы Велкора: ИИ работает через неё.");
    // Without stored tokens the error comes at once, and the server is not asked.
    EXPECT_TRUE(world.server.requests().empty());

    // One answer for each renewal, in this order: an empty body, an answer without an access
    // token, a blocked account, a revoked session.
    world.route("POST", "/app/token/refresh",
                {json_reply(200, ""), json_reply(200, R"({"refreshToken":"r"})"),
                 json_reply(403, R"({"code":"AI_BLOCKED","message":"Заблокировано"})"),
                 json_reply(401, R"({"code":"INVALID_TOKEN","message":"x"})")});
    // No lifetime and no stamp, so each call below tries to renew and takes the next answer.
    world.store_tokens(tokens("old", 0, std::nullopt));
    auto empty = platform::require_platform_access_token(world.services());
    ASSERT_FALSE(empty);
    EXPECT_TRUE(empty.error().text().starts_with("Нет связи с платформой Велкора: ответ не разобран: "))
        << empty.error();
    // An unreadable answer says nothing about the session, so the tokens stay for another try.
    EXPECT_TRUE(world.stored_tokens());
    EXPECT_TRUE(platform::require_platform_access_token(world.services())
                    .error()
                    .text()
                    .starts_with("Нет связи с платформой Велкора: ответ не разобран: "));
    // A refusal with another code shows the server's own message and also keeps the tokens.
    EXPECT_EQ(platform::require_platform_access_token(world.services()).error(), "Заблокировано");
    EXPECT_TRUE(world.stored_tokens());

    EXPECT_EQ(platform::require_platform_access_token(world.services()).error(), "Сеанс входа истёк — войдите снова.");
    // INVALID_TOKEN is the one answer here that signs the user out.
    EXPECT_EQ(world.stored_tokens(), std::nullopt);
    EXPECT_NE(world.log_text().find("сеанс входа отозван"), std::string::npos);
    EXPECT_EQ(platform::require_platform_access_token(world.services()).error(),
              "Войдите в аккаунт платформы Велкора: ИИ работает через неё.");
    // Still four: with the tokens gone, the last call failed without a request.
    EXPECT_EQ(world.requests_to("/app/token/refresh"), 4u);
}

TEST(PlatformSession, TheInstallationKeepsOneRandomIdentifier) {
    PlatformWorld world;
    const std::string id = platform::installation_id(world.services());
    EXPECT_EQ(id.size(), 36u);
    // With 36 characters and a 4 at this position, the identifier has the form of a random
    // (version 4) UUID.
    EXPECT_EQ(id[14], '4');
    EXPECT_EQ(platform::installation_id(world.services()), id);
    // A second world stands for another installation, so its identifier must differ.
    PlatformWorld other;
    EXPECT_NE(platform::installation_id(other.services()), id);
}
