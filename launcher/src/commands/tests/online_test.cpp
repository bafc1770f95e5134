#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "commands/online.h"
#include "commands/tests/harness.h"
#include "process/supervisor.h"
#include "vastrel/tests/fake_service.h"

namespace tolva::commands {
namespace {

using namespace testing;
using ordered_json = nlohmann::ordered_json;
using vastrel::testing::EventScript;
using vastrel::testing::FakeService;
using namespace std::chrono_literals;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path saves_of(const Launcher& l) { return l.home() / "Documents/Games Saves/Dunmere3-Tolva"; }

struct OnlineLauncher {
  explicit OnlineLauncher(std::shared_ptr<shell::Clock> clock = nullptr)
      : l(Services{.known_versions = [] { return versions::Registry{.title_id = "4d5307e6", .versions = {}}; }},
          command_table(), {{"VASTREL_API_URL", service.base()}}, std::move(clock)) {}
  FakeService service;
  Launcher l;
};

TEST(OnlineCommands, SignInWithTheIdentityBesideTheSavesAndTheSettingsGamertag) {
  OnlineLauncher o;
  auto s = o.l.invoke("vastrel_sign_in", {{"gamertag", "  Ash\n"}});
  ASSERT_TRUE(s.ok) << s.value;
  EXPECT_EQ(s.value, json::parse(R"({"gamertag":"Ash","tag":1234,"emailVerified":true,"verifyBy":null})"));
  EXPECT_TRUE(fs::exists(saves_of(o.l) / "identity.toml"));
  auto account = o.l.invoke("vastrel_account");
  ASSERT_TRUE(account.ok) << account.value;
  EXPECT_EQ(account.value["path"], "/v1/account");

  auto verified = o.l.invoke("vastrel_verify", {{"purpose", "login"}, {"email", "a@b"}, {"code", nullptr}});
  ASSERT_TRUE(verified.ok) << verified.value;
  auto body = o.service.last("/v1/account/verify").json();
  EXPECT_EQ(body["title_id"], "4D5307E6");
  EXPECT_EQ(body["language"], "en");
  EXPECT_FALSE(body.contains("code"));

  auto status = o.l.invoke("vastrel_status", {{"titleId", nullptr}});
  EXPECT_EQ(status.value["emailCodes"], true);
  EXPECT_EQ(o.service.last("/v1/status").body, "{}");
}

TEST(OnlineCommands, SignInAsUserWhenTheSettingsNameNobody) {
  OnlineLauncher o;
  auto friends = o.l.invoke("vastrel_friends", {{"path", "/v1/invitations"}, {"body", {{"room", "R1"}}}});
  ASSERT_TRUE(friends.ok) << friends.value;
  EXPECT_EQ(friends.value, json::parse(R"({"body":{"room":"R1"},"path":"/v1/invitations"})"));
  EXPECT_EQ(o.service.last("/v1/auth/session").json()["gamertag"], "User");

  auto refused = o.l.invoke("vastrel_friends", {{"path", "/v1/friends/"}, {"body", nullptr}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, json::parse(R"({"status":0,"error":"bad_request","message":"not a friends request: /v1/friends/",)"
                                       R"("retryIn":null,"attemptsLeft":null})"));
}

TEST(OnlineCommands, ExportThroughTheSaveDialog) {
  OnlineLauncher o;
  const auto target = o.l.dir / "export.json";
  o.l.dialogs->answer(std::optional<shell::FileItem>(shell::FileItem::path(target)));
  auto saved = o.l.invoke("vastrel_export");
  ASSERT_TRUE(saved.ok) << saved.value;
  EXPECT_EQ(saved.value, true);
  EXPECT_EQ(json::parse(read_file(target)), json::parse(R"({"body":{},"path":"/v1/account/export"})"));
  auto options = o.l.dialogs->options();
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(o.l.dialogs->kinds, std::vector<shell::DialogKind>{shell::DialogKind::save_file});
  EXPECT_EQ(options[0].file_name, "vastrel-account.json");
  ASSERT_EQ(options[0].filters.size(), 1u);
  EXPECT_EQ(options[0].filters[0].name, "JSON");
  EXPECT_EQ(options[0].filters[0].extensions, std::vector<std::string>{"json"});
  EXPECT_FALSE(options[0].title);
  EXPECT_FALSE(options[0].start_dir);

  auto cancelled = o.l.invoke("vastrel_export");  // no answer left: the player cancels
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.value, false);
  o.l.dialogs->answer(std::optional<shell::FileItem>(shell::FileItem::uri("https://example.com/x.json")));
  auto remote = o.l.invoke("vastrel_export");
  EXPECT_FALSE(remote.ok);
  EXPECT_EQ(remote.value["error"], "export");
}

}  // namespace
}  // namespace tolva::commands
