/*
 * Drives the launcher's account commands through a client and a player set up against a
 * FakeService, then compares both the JSON each command answers and the request the service saw. A
 * command that needs a session signs in first if the client holds no token and otherwise reuses
 * the one it has, so several tests count or list the request paths. Failures come back as JSON
 * error records, whether the service, the identity or the command itself raised them. Leaving the
 * account is what drops the token, and the export command adds a file chosen through a callback.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "vastrel/account_operations.h"
#include "vastrel/sign_in_operations.h"
#include "vastrel/tests/helpers.h"

namespace tolva::vastrel::commands {
namespace {

using namespace vastrel::testing;
namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// Opens the file as binary so that line ends arrive unchanged and the text can be compared byte
// for byte. A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Members are built in the order they are declared, and the order matters: v needs the running
// service for its address, and player is made from p.
struct Online {
  FakeService service;
  Vastrel v = client_for(service);
  TestPlayer p;
  Player player = p.player();
};

TEST(SignInCommands, TrimTheGamertagAndCodeButPassTheRestThrough) {
  Online o;
  // Tab, space and line break go from both ends, while the space inside the name stays.
  auto s = vastrel_sign_in(o.v, o.player, " \tAsh Grey\n");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(*s, ordered_json::parse(R"({"gamertag":"Ash Grey","tag":1234,"emailVerified":true,"verifyBy":null})"));
  EXPECT_EQ(o.service.last("/v1/auth/session").json()["gamertag"], "Ash Grey");
  // An empty gamertag is still sent as an empty member, not left out.
  ASSERT_TRUE(vastrel_sign_in(o.v, o.player, ""));
  EXPECT_EQ(o.service.last("/v1/auth/session").json()["gamertag"], "");

  const auto hash = machine_hash(o.p.identity(), o.player.root);
  // The email keeps its spaces, and a gamertag that was not given leaves no member in the body.
  auto code = vastrel_request_code(o.v, o.player, "signup", " a@b.example ", std::nullopt, "de");
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(o.service.last("/v1/account/code").json(),
            json({{"purpose", "signup"}, {"email", " a@b.example "}, {"language", "de"}, {"machine_id", hash}}));
  // The client already holds a token from the sign-ins above, yet the request for a code does not
  // carry it.
  EXPECT_FALSE(o.service.last("/v1/account/code").has_header("Authorization"));
  // Three spaces trim down to an empty gamertag. It was given, so it is sent, unlike the
  // std::nullopt above.
  ASSERT_TRUE(vastrel_request_code(o.v, o.player, "signup", "a@b.example", "   ", "de"));
  EXPECT_EQ(o.service.last("/v1/account/code").json()["gamertag"], "");

  // Taken after the sign-ins, so the checks below can tell a token that was replaced from one that
  // was simply there.
  auto before = o.v.token();
  auto verified = vastrel_verify(o.v, o.player, "4D5307E6", "signup", " a@b.example", " 123456 ", " Ash ", std::nullopt);
  ASSERT_TRUE(verified) << verified.error();
  EXPECT_EQ((*verified)["emailVerified"], false);
  EXPECT_NE(o.v.token(), before);
  EXPECT_EQ(o.v.token(), o.service.last_token());
  auto body = o.service.last("/v1/account/verify").json();
  EXPECT_EQ(body["code"], "123456");
  EXPECT_EQ(body["gamertag"], "Ash");
  EXPECT_EQ(body["email"], " a@b.example");
  // No language was given, so "en" is sent. The call further down gives an empty one, which goes
  // out as it is: the default covers a missing value, not an empty one.
  EXPECT_EQ(body["language"], "en");
  EXPECT_EQ(body["title_id"], "4D5307E6");
  EXPECT_EQ(body["platform"], "Linux");
  EXPECT_EQ(body["machine_id"], hash);
  EXPECT_EQ(body["client"], "tolva-launcher/0.6.14");
  ASSERT_TRUE(vastrel_verify(o.v, o.player, "4D5307E6", "login", "a@b", std::nullopt, std::nullopt, ""));
  body = o.service.last("/v1/account/verify").json();
  EXPECT_FALSE(body.contains("code"));
  EXPECT_FALSE(body.contains("gamertag"));
  EXPECT_EQ(body["language"], "");
}

// A status that is not one is a failed check (a proxy's page is not the
// service); the other answers read as their defaults.
TEST(SignInCommands, AnswerDefaultsForAnAnswerThatIsNotJson) {
  Online o;
  // The session answer queued below is not JSON and so holds no token. This one must survive the
  // sign-in that meets it.
  o.v.keep_session(ordered_json{{"token", "kept"}});
  o.service.answer("/v1/status", 200, "<html>", "text/html");
  o.service.answer("/v1/account/code", 200, "<html>", "text/html");
  o.service.answer("/v1/auth/session", 200, "<html>", "text/html");
  // Comparing the dumped text pins the order of the members as well as their values.
  EXPECT_EQ(vastrel_status(o.v, std::nullopt).error().dump(),
            R"({"status":0,"error":"server","message":"The service's status answer is not a status","retryIn":null,"attemptsLeft":null})");
  EXPECT_EQ(o.service.last("/v1/status").body, "{}");
  // Four valid JSON values that are no objects, and an empty body: none of them may pass as a
  // status.
  for (const char* body : {"[]", "7", "\"online\"", "null", ""}) {
    o.service.answer("/v1/status", 200, body);
    EXPECT_FALSE(vastrel_status(o.v, std::nullopt)) << body;
  }
  // An empty object does count as a status, with every member missing, so this shows each default
  // at once.
  o.service.answer("/v1/status", 200, "{}");
  EXPECT_EQ(vastrel_status(o.v, std::nullopt)->dump(),
            R"({"emailCodes":true,"maintenance":false,"maintenanceUntil":null,"motd":null,"game":null,"warnings":[]})");
  EXPECT_EQ(vastrel_request_code(o.v, o.player, "p", "e", std::nullopt, "en")->dump(),
            R"({"expiresIn":600,"resendIn":60,"codeNeeded":true})");
  EXPECT_EQ(vastrel_sign_in(o.v, o.player, "Ash")->dump(),
            R"({"gamertag":"","tag":0,"emailVerified":true,"verifyBy":null})");
  EXPECT_EQ(o.v.token(), "kept");
  // The title id is sent when one is given. Without one the body was the bare {} checked above.
  ASSERT_TRUE(vastrel_status(o.v, "ABC"));
  EXPECT_EQ(o.service.last("/v1/status").body, R"({"title_id":"ABC"})");
}

TEST(SignInCommands, StopAtTheFirstFailure) {
  Online o;
  // Four base64 characters hold three bytes, so the challenge is too short and the verification
  // has to end before its own request.
  o.service.answer("/v1/auth/challenge", 200, R"({"challenge":"AAAA"})");
  auto bad = vastrel_verify(o.v, o.player, "4D5307E6", "p", "e", "1", std::nullopt, std::nullopt);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), ordered_json(VastrelError::local("server", "The challenge is not 32 bytes")));
  o.service.answer("/v1/status", 429, R"({"retry_in":30})");
  EXPECT_EQ(vastrel_status(o.v, std::nullopt).error().dump(),
            R"({"status":429,"error":"server","message":"","retryIn":30,"attemptsLeft":null})");
  // Copies the working player and swaps only the way its identity is loaded, so the failure comes
  // before anything could be signed.
  Player broken = o.player;
  broken.identity = [] { return Outcome<Identity>(std::unexpected(VastrelError::local("identity", "Cannot read x"))); };
  EXPECT_EQ(vastrel_sign_in(o.v, broken, "Ash").error()["message"], "Cannot read x");
  EXPECT_EQ(vastrel_request_code(o.v, broken, "p", "e", std::nullopt, "en").error()["error"], "identity");
  // The whole record: one challenge from the failed verification and one status. The two commands
  // with the broken identity sent nothing.
  EXPECT_EQ(o.service.paths(), (Paths{"/v1/auth/challenge", "/v1/status"}));
}

TEST(AccountCommands, SendTheirBodiesAndAnswerTheirRecords) {
  Online o;
  struct Case {
    const char* name;
    // Holds the call back until the loop reaches the case, so the commands run one at a time, each
    // just before its checks.
    std::function<Answer()> run;
    const char* path;
    json body;
    ordered_json want;
  };
  // The service's reply on a path with no queued answer: the body it received and the path. It
  // proves that a command hands the service's own value on.
  const auto echo = [](const char* path, json body) { return ordered_json{{"body", body}, {"path", path}}; };
  const ordered_json code = ordered_json::parse(R"({"expiresIn":600,"resendIn":60,"codeNeeded":true})");
  // Codes typed for an email are trimmed, so " 12 " goes out as "12", while emails and the web
  // link code keep their spaces. Commands with nothing to report answer null, and the friends
  // command passes on any JSON, arrays and null included.
  std::vector<Case> cases = {
      {"verify email code", [&] { return vastrel_verify_email_code(o.v, o.player, "fr"); },
       "/v1/account/verify-email/code", {{"language", "fr"}}, code},
      {"verify email", [&] { return vastrel_verify_email(o.v, o.player, " 123456\n"); }, "/v1/account/verify-email",
       {{"code", "123456"}}, true},
      {"account", [&] { return vastrel_account(o.v, o.player); }, "/v1/account", json::object(),
       echo("/v1/account", json::object())},
      {"email code", [&] { return vastrel_email_code(o.v, o.player, " new@x ", "it"); }, "/v1/account/email/code",
       {{"email", " new@x "}, {"language", "it"}}, code},
      {"change email", [&] { return vastrel_change_email(o.v, o.player, " new@x ", " 12 "); },
       "/v1/account/email/verify", {{"code", "12"}, {"email", " new@x "}}, nullptr},
      {"delete code", [&] { return vastrel_delete_code(o.v, o.player, "pl"); }, "/v1/account/delete/code",
       {{"language", "pl"}}, code},
      {"web link", [&] { return vastrel_web_link(o.v, o.player, " AB CD ", "ko"); }, "/v1/account/web-link",
       {{"code", " AB CD "}, {"language", "ko"}}, echo("/v1/account/web-link", {{"code", " AB CD "}, {"language", "ko"}})},
      {"web link refused", [&] { return vastrel_web_link_answer(o.v, o.player, "X", false); },
       "/v1/account/web-link/answer", {{"allow", false}, {"code", "X"}}, nullptr},
      {"friends", [&] { return vastrel_friends(o.v, o.player, "/v1/friends/room", json::array({1, "a"})); },
       "/v1/friends/room", json::array({1, "a"}), echo("/v1/friends/room", json::array({1, "a"}))},
      {"friends with null", [&] { return vastrel_friends(o.v, o.player, "/v1/reports", nullptr); }, "/v1/reports",
       nullptr, echo("/v1/reports", nullptr)},
      {"remove another device", [&] { return vastrel_remove_device(o.v, o.player, "someone+else="); },
       "/v1/account/devices/remove", {{"public_key", "someone+else="}}, nullptr},
  };
  for (const auto& c : cases) {
    auto got = c.run();
    // Stops the test on a failure, since the next line reads the value.
    ASSERT_TRUE(got) << c.name << got.error();
    EXPECT_EQ(*got, c.want) << c.name;
    auto sent = o.service.last(c.path);
    EXPECT_EQ(sent.json(), c.body) << c.name;
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + o.service.last_token()) << c.name;
  }
  // One sign-in for all of them, and no device of this machine removed.
  EXPECT_EQ(std::ranges::count(o.service.paths(), std::string("/v1/auth/session")), 1);
  EXPECT_EQ(o.v.token(), o.service.last_token());
}

TEST(AccountCommands, PassAnswersThroughInTheirOwnOrder) {
  Online o;
  for (const char* body : {R"({"z":1,"a":{"y":2,"b":3}})", "[3,1]", "\"text\"", "null", "not json"}) {
    o.service.answer("/v1/account/web-link", 200, body);
    auto got = vastrel_web_link(o.v, o.player, "c", "en");
    ASSERT_TRUE(got);
    // The last argument turns exceptions off, so bad text gives a discarded value. The command is
    // expected to answer null there, just as it does for a real null.
    auto want = ordered_json::parse(body, nullptr, false);
    EXPECT_EQ(got->dump(), want.is_discarded() ? "null" : want.dump()) << body;
  }
}

TEST(AccountCommands, ForgetTheSessionOnlyAfterThisMachineLeavesTheAccount) {
  Online o;
  const auto own = *o.p.identity().public_key();
  // Signs in first, so there is a token that could be lost.
  ASSERT_TRUE(vastrel_account(o.v, o.player));
  // Two keys that nearly match: the own key with a space added, and the own key with its first
  // character changed. A key starting with "A" then differs by case alone, so the comparison has
  // to be exact.
  for (const auto& other : {own + " ", std::string(own).replace(0, 1, own[0] == 'a' ? "A" : "a")}) {
    ASSERT_TRUE(vastrel_remove_device(o.v, o.player, other));
    EXPECT_TRUE(o.v.token()) << other;
  }
  // The key is this machine's own, but the service refuses, so the session has to stay. The same
  // call without the queued answer succeeds next and drops it.
  o.service.answer("/v1/account/devices/remove", 404, R"({"error":"no_device"})");
  EXPECT_EQ(vastrel_remove_device(o.v, o.player, own).error()["status"], 404);
  EXPECT_TRUE(o.v.token());
  ASSERT_TRUE(vastrel_remove_device(o.v, o.player, own));
  EXPECT_FALSE(o.v.token());
  // The next account command signs in before its own request.
  auto before = o.service.paths().size();
  ASSERT_TRUE(vastrel_account(o.v, o.player));
  auto paths = o.service.paths();
  EXPECT_EQ(Paths(paths.begin() + before, paths.end()),
            (Paths{"/v1/auth/challenge", "/v1/auth/session", "/v1/account"}));

  o.service.answer("/v1/account/delete", 403, R"({"error":"bad_code","attempts_left":2})");
  auto refused = vastrel_delete(o.v, o.player, " 123456 ");
  EXPECT_EQ(refused.error()["attemptsLeft"], 2);
  EXPECT_TRUE(o.v.token());
  EXPECT_EQ(o.service.last("/v1/account/delete").json(), json({{"code", "123456"}}));
  // With no code the body is an empty object. This call succeeds, and only then is the token
  // forgotten.
  ASSERT_TRUE(vastrel_delete(o.v, o.player, std::nullopt));
  EXPECT_EQ(o.service.last("/v1/account/delete").json(), json::object());
  EXPECT_FALSE(o.v.token());
}

TEST(AccountCommands, RefuseAPathOutsideTheFriendsListWithoutTheNetwork) {
  Online o;
  // A trailing slash, a capital letter, another account path and a full address. The path is
  // compared as written and none of these is tidied up to fit.
  for (const char* path : {"/v1/friends/", "/V1/friends", "/v1/account/delete", "https://evil.example/v1/friends"}) {
    auto got = vastrel_friends(o.v, o.player, path, json::object());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), ordered_json(VastrelError::local("bad_request", std::string("not a friends request: ") + path)));
  }
  EXPECT_TRUE(o.service.received().empty());
  // No identity file is left behind either, so the refusal comes before a key is written to disk.
  EXPECT_FALSE(fs::exists(o.p.dir / "identity.toml"));
}

TEST(ExportCommand, SavesTheAccountAsIndentedJsonWhereThePlayerChooses) {
  Online o;
  TempDir out;
  const auto target = out / "mine.json";
  // The target exists already, so the export has to replace the old text, not add to it.
  std::ofstream(target) << "an older export";
  o.service.answer("/v1/account/export", 200, R"({"name":"Ash","devices":[{"k":1}]})");
  int asked = 0;
  auto at = [&](std::expected<std::optional<fs::path>, std::string> a) {
    return [&asked, a] {
      ++asked;
      return a;
    };
  };
  auto saved = vastrel_export(o.v, o.player, at(std::optional<fs::path>(target)));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, true);
  // Two spaces a level, members in the service's order and no line break at the end.
  EXPECT_EQ(read_file(target), "{\n  \"name\": \"Ash\",\n  \"devices\": [\n    {\n      \"k\": 1\n    }\n  ]\n}");
  EXPECT_EQ(asked, 1);

  // Cancelling is not a failure: the command succeeds and answers false.
  EXPECT_EQ(*vastrel_export(o.v, o.player, at(std::optional<fs::path>())), false);
  auto not_local = vastrel_export(o.v, o.player, at(std::unexpected(std::string("not a local file"))));
  EXPECT_EQ(not_local.error(), ordered_json(VastrelError::local("export", "not a local file")));
  // A folder already holds the chosen name, so the file cannot be written. The command must report
  // that and leave the folder where it was.
  fs::create_directories(out / "folder.json");
  auto folder = vastrel_export(o.v, o.player, at(std::optional<fs::path>(out / "folder.json")));
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error()["error"], "export");
  EXPECT_TRUE(fs::is_directory(out / "folder.json"));

  // A refused export opens no dialog.
  asked = 0;
  o.service.answer("/v1/account/export", 503, R"({"error":"busy"})");
  EXPECT_EQ(vastrel_export(o.v, o.player, at(std::optional<fs::path>(target))).error()["error"], "busy");
  EXPECT_EQ(asked, 0);
}

}  // namespace
}  // namespace tolva::vastrel::commands
