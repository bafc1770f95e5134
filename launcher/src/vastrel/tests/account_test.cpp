/*
 * Checks account requests, the player's identity and gamertag, and the readers that turn service
 * answers into the pages' records. The request tests pair a client with a FakeService, which
 * records the paths it is asked for in order and can be given answers in advance, so the recorded
 * list shows when a sign-in happened. A test's path counts run on from its first request, which
 * already includes a sign-in. The remaining tests work on a temporary folder or on literal JSON
 * and need no service.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "vastrel/tests/helpers.h"

namespace tolva::vastrel {
namespace {

using namespace testing;
namespace fs = std::filesystem;

using Paths = std::vector<std::string>;

// A client without a token makes two extra calls before the wanted one: the challenge, then the
// session that yields the token sent as Bearer.
TEST(AccountRequest, SignsInFirstWhenThereIsNoSession) {
  FakeService service;
  TestPlayer p;
  auto v = client_for(service);
  auto a = vastrel_account_request(v, p.player(), "/v1/account", json::object());
  ASSERT_TRUE(a) << ordered_json(a.error());
  EXPECT_EQ((*a)["path"], "/v1/account");
  EXPECT_EQ(service.paths(), (Paths{"/v1/auth/challenge", "/v1/auth/session", "/v1/account"}));
  EXPECT_EQ(service.last("/v1/account").header("Authorization"), "Bearer " + service.last_token());
  EXPECT_EQ(service.last("/v1/auth/session").json()["gamertag"], "Ash");
  // The session is kept: the next request goes straight out.
  ASSERT_TRUE(vastrel_account_request(v, p.player(), "/v1/account", json::object()));
  // Three paths from the first call plus one for the second; a repeated sign-in would make it six.
  EXPECT_EQ(service.paths().size(), 4u);
}

// A 401 leads to one new sign-in and one repeat of the same request, so a revoked token costs the
// caller nothing but time.
TEST(AccountRequest, SignsInOnceMoreWhenTheServiceTurnsTheTokenDown) {
  FakeService service;
  TestPlayer p;
  auto v = client_for(service);
  ASSERT_TRUE(vastrel_account_request(v, p.player(), "/v1/account", json::object()));
  // The client still holds its old token here, so the next request goes out with it and is
  // refused.
  service.revoke_tokens();
  auto a = vastrel_account_request(v, p.player(), "/v1/friends", json{{"x", 1}});
  ASSERT_TRUE(a) << ordered_json(a.error());
  // The repeated request must carry the original body, not an empty one.
  EXPECT_EQ((*a)["body"], json({{"x", 1}}));
  EXPECT_EQ(service.paths(), (Paths{"/v1/auth/challenge", "/v1/auth/session", "/v1/account", "/v1/friends",
                                    "/v1/auth/challenge", "/v1/auth/session", "/v1/friends"}));
  EXPECT_EQ(v.token(), service.last_token());

  // A second 401 is the answer.
  service.answer("/v1/friends", 401, R"({"error":"unauthorized"})");
  // Queued answers are used in order, one per request to the path. The differing error names show
  // that the caller gets the refusal of the repeat, not the first one.
  service.answer("/v1/friends", 401, R"({"error":"still_no","message":"m"})");
  auto b = vastrel_account_request(v, p.player(), "/v1/friends", json::object());
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().status, 401);
  EXPECT_EQ(b.error().error, "still_no");
  // Seven paths so far, then friends, challenge, session and friends again: 11. A third attempt
  // would add more.
  EXPECT_EQ(service.paths().size(), 11u);
}

// Only a 401 starts a new sign-in. A 403 or 429 goes straight to the caller, with fields the
// service left out filled in: no message becomes an empty string, no retry_in or attempts_left
// becomes null.
TEST(AccountRequest, PassesOtherRefusalsOnWithoutSigningIn) {
  FakeService service;
  TestPlayer p;
  auto v = client_for(service);
  ASSERT_TRUE(vastrel_account_request(v, p.player(), "/v1/account", json::object()));
  service.answer("/v1/account", 403, R"({"error":"banned","message":"no"})");
  service.answer("/v1/account", 429, R"({"error":"slow","retry_in":30,"attempts_left":2})");
  auto banned = vastrel_account_request(v, p.player(), "/v1/account", json::object());
  auto slow = vastrel_account_request(v, p.player(), "/v1/account", json::object());
  ASSERT_FALSE(banned);
  ASSERT_FALSE(slow);
  EXPECT_EQ(ordered_json(banned.error()),
            ordered_json::parse(R"({"status":403,"error":"banned","message":"no","retryIn":null,"attemptsLeft":null})"));
  EXPECT_EQ(ordered_json(slow.error()),
            ordered_json::parse(R"({"status":429,"error":"slow","message":"","retryIn":30,"attemptsLeft":2})"));
  // Three for the first request and one for each refusal; a retry or a new sign-in would raise the
  // count.
  EXPECT_EQ(service.paths().size(), 5u);
}

// Both callbacks of the player have to succeed before anything is sent, and their own error is
// handed back unchanged.
TEST(AccountRequest, SendsNothingWhenTheIdentityOrGamertagIsMissing) {
  FakeService service;
  auto v = client_for(service);
  Player broken{.identity = [] { return Outcome<Identity>(std::unexpected(VastrelError::local("identity", "x"))); },
                .gamertag = [] { return Outcome<std::string>("Ash"); }};
  auto a = vastrel_account_request(v, broken, "/v1/account", json::object());
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), VastrelError::local("identity", "x"));
  TestPlayer p;
  // A working player with just the gamertag callback replaced, so the settings error can come from
  // nowhere else.
  Player no_name = p.player();
  no_name.gamertag = [] { return Outcome<std::string>(std::unexpected(VastrelError::local("settings", "y"))); };
  EXPECT_EQ(vastrel_account_request(v, no_name, "/v1/account", json::object()).error().error, "settings");
  EXPECT_TRUE(service.received().empty());
}

TEST(PlayerOfSettings, FindsTheIdentityBesideTheSavesAndTheGamertagInTheRuntimeSettings) {
  TempDir d;
  auto env = env_of({{"XDG_DATA_HOME", (d / "data").string()}, {"HOME", (d / "home").string()}});
  auto id = vastrel_identity(env);
  ASSERT_TRUE(id) << ordered_json(id.error());
  EXPECT_TRUE(fs::exists(d / "home/Documents/Games Saves/Dunmere3-Tolva/identity.toml"));
  // No settings file exists yet, which counts as no name chosen and gives the default rather than
  // an error.
  EXPECT_EQ(vastrel_gamertag(env), "User");
  const auto runtime = d / "data/com.dunmere3tolva.launcher/runtime/tolva.toml";
  fs::create_directories(runtime.parent_path());
  struct Case {
    std::string file;
    std::string want;
  };
  // Surrounding blanks are trimmed, including the tab that the TOML escape stands for, while the
  // space inside the name stays. A name of blanks alone falls back like a missing one.
  const Case cases[] = {
      {"user_name = \"  Ash Grey \\t\"\n", "Ash Grey"},
      {"user_name = \"   \"\n", "User"},
      {"other = 1\n", "User"},
  };
  for (const auto& c : cases) {
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read; opening it again truncates the previous case.
    std::ofstream(runtime) << c.file;
    EXPECT_EQ(vastrel_gamertag(env), c.want) << c.file;
  }
  // A file that can't be parsed is an error, unlike a missing file or key, so a damaged file isn't
  // mistaken for a player without a name.
  std::ofstream(runtime) << "user_name = = 3\n";
  auto broken = vastrel_gamertag(env);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().error, "settings");
  EXPECT_NE(broken.error().message.find("is not valid TOML"), std::string::npos);

  // With neither XDG_DATA_HOME nor HOME there is no folder to look in, and both lookups fail
  // instead of using a default.
  auto nowhere = env_of({});
  EXPECT_EQ(vastrel_identity(nowhere).error().error, "identity");
  EXPECT_EQ(vastrel_gamertag(nowhere).error().error, "settings");
}

TEST(StatusFrom, ReadsWhatIsThereAndDefaultsTheRest) {
  struct Case {
    const char* answer;
    const char* want;
  };
  // A value of the wrong type counts as absent: "yes" leaves maintenance false, a list as game
  // gives null, an object as warnings gives an empty list. Empty strings become null. A warning is
  // kept when action, scope and at are all non-empty strings, so of the five entries in the last
  // case the first and the last survive, the latter without its extra key.
  const Case cases[] = {
      {"null",
       R"({"emailCodes":true,"maintenance":false,"maintenanceUntil":null,"motd":null,"game":null,"warnings":[]})"},
      {R"({"maintenance":true,"motd":""})",
       R"({"emailCodes":true,"maintenance":true,"maintenanceUntil":null,"motd":null,"game":null,"warnings":[]})"},
      {R"({"email_codes":false,"maintenance":"yes","maintenance_until":"2027-01-01","motd":"Hi","game":[],"warnings":{}})",
       R"({"emailCodes":false,"maintenance":false,"maintenanceUntil":"2027-01-01","motd":"Hi","game":null,"warnings":[]})"},
      {R"({"game":{"online":false,"maintenance_until":"","min_launcher":"0.7.0","motd":5}})",
       R"({"emailCodes":true,"maintenance":false,"maintenanceUntil":null,"motd":null,)"
       R"("game":{"online":false,"maintenance":false,"maintenanceUntil":null,"motd":null,"minLauncher":"0.7.0"},"warnings":[]})"},
      {R"({"warnings":[{"action":"a","scope":"s","at":"t"},{"action":"b","scope":"s"},{"action":"c","scope":"","at":"t"},)"
       R"(5,{"at":"u","scope":"v","action":"d","extra":1}]})",
       R"({"emailCodes":true,"maintenance":false,"maintenanceUntil":null,"motd":null,"game":null,)"
       R"("warnings":[{"action":"a","scope":"s","at":"t"},{"action":"d","scope":"v","at":"u"}]})"},
  };
  // Comparing the dumped text also pins the order of the keys, which is why "d" must come out as
  // action, scope, at although it arrived in another order.
  for (const auto& c : cases)
    EXPECT_EQ(ordered_json(status_from(ordered_json::parse(c.answer))).dump(), ordered_json::parse(c.want).dump())
        << c.answer;
}

TEST(CodeSent, KeepsOnlySixDigitDevelopmentCodes) {
  struct Case {
    const char* answer;
    const char* want;
  };
  // Times that are negative, fractional or strings fall back to 600 and 60 seconds. A development
  // code has to be a string of exactly six digits; otherwise the devCode key is left out, not set
  // to null. Being a string, "012345" keeps its leading zero. The last case is the largest
  // unsigned 64-bit number, which must pass through without wrapping or losing digits.
  const Case cases[] = {
      {"null", R"({"expiresIn":600,"resendIn":60,"codeNeeded":true})"},
      {R"({"resend_in":5})", R"({"expiresIn":600,"resendIn":5,"codeNeeded":true})"},
      {R"({"expires_in":-1,"resend_in":1.5,"code_needed":false,"dev_code":"012345"})",
       R"({"expiresIn":600,"resendIn":60,"codeNeeded":false,"devCode":"012345"})"},
      {R"({"expires_in":"30","dev_code":"12345"})", R"({"expiresIn":600,"resendIn":60,"codeNeeded":true})"},
      {R"({"dev_code":"1234567"})", R"({"expiresIn":600,"resendIn":60,"codeNeeded":true})"},
      {R"({"dev_code":"12a456"})", R"({"expiresIn":600,"resendIn":60,"codeNeeded":true})"},
      {R"({"dev_code":123456})", R"({"expiresIn":600,"resendIn":60,"codeNeeded":true})"},
      {R"({"expires_in":18446744073709551615})",
       R"({"expiresIn":18446744073709551615,"resendIn":60,"codeNeeded":true})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ordered_json(code_sent(ordered_json::parse(c.answer))).dump(), ordered_json::parse(c.want).dump())
        << c.answer;
}

// Matching is exact: a trailing slash, another case, a query or a further segment makes a path
// something other than a friends path.
TEST(FriendsPaths, MatchWholeAndCaseSensitively) {
  for (auto path : kFriendsPaths) EXPECT_TRUE(friends_path(path)) << path;
  for (auto path : {"/v1/friends/", "/V1/friends", "/v1/friends?x=1", "/v1/account", "", "/v1/friends/room/x"})
    EXPECT_FALSE(friends_path(path)) << path;
}

}  // namespace
}  // namespace tolva::vastrel
