/*
 * Runs the online commands against a fake service and checks both the answers the pages get and
 * the requests the service received. OnlineLauncher points a headless launcher at the service
 * through VASTREL_API_URL, so a test invokes a command and then reads the last request for a path.
 * The room code tests mostly call join_room directly, because there they can say whether the game
 * is running. The event tests use hand-moved clocks and wait until a task has registered its
 * deadline before they move the time.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "commands/tests/harness.h"
#include "fake_vastrel/service.h"
#include "process/supervisor.h"
#include "vastrel/bodies.h"
#include "vastrel/event_generation.h"
#include "vastrel/links.h"

namespace tolva::commands {
namespace {

using namespace testing;
using ordered_json = nlohmann::ordered_json;
using fake_vastrel::EventScript;
using fake_vastrel::FakeService;
using namespace std::chrono_literals;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A hand-moved clock that tells the test when a task begins to wait.
class WatchedClock final : public shell::ManualClock {
 public:
  // The deadline is registered before the wait is counted. In the other order a test could advance
  // the clock before the deadline is on it, and the task would then wait for a later time that
  // never comes.
  void wake_at(time_point deadline, std::function<void()> done) override {
    shell::ManualClock::wake_at(deadline, std::move(done));
    std::lock_guard lock(mutex_);
    ++waits_;
    changed_.notify_all();
  }
  // The 10 s are real time, not this clock's: they bound the test when no task begins to wait. The
  // count only grows, so n is a total since the clock was made, not the number of tasks waiting
  // now.
  bool wait_for_waits(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return waits_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waits_ = 0;
};

fs::path saves_of(const Launcher& l) { return l.home() / "Documents/Games Saves/Dunmere3-Tolva"; }

struct OnlineLauncher {
  // The title id is in lower case here on purpose for the checks: the verify request below must
  // carry it as 4D5307E6. The registry knows no versions.
  explicit OnlineLauncher(std::shared_ptr<shell::Clock> clock = nullptr)
      : l(Services{.known_versions = [] { return versions::Registry{.title_id = "4d5307e6", .versions = {}}; }},
          command_table(), {{"VASTREL_API_URL", service.base()}}, std::move(clock)) {}
  // Must stay before the launcher, whose initializer reads service.base(). It is also destroyed
  // after it, so the address stays served while the shell shuts down.
  FakeService service;
  Launcher l;
};

TEST(OnlineCommands, SignInWithTheIdentityBesideTheSavesAndTheSettingsGamertag) {
  OnlineLauncher o;
  // The spaces and the newline around the name must be gone from the answer: "  Ash\n" signs in as
  // "Ash".
  auto s = o.l.invoke("vastrel_sign_in", {{"gamertag", "  Ash\n"}});
  ASSERT_TRUE(s.ok) << s.value;
  EXPECT_EQ(s.value, json::parse(R"({"gamertag":"Ash","tag":1234,"emailVerified":true,"verifyBy":null})"));
  EXPECT_TRUE(fs::exists(saves_of(o.l) / "identity.toml"));
  auto account = o.l.invoke("vastrel_account");
  ASSERT_TRUE(account.ok) << account.value;
  EXPECT_EQ(account.value["path"], "/v1/account");

  // A null code stands for an absent one: the request must leave the key out rather than send
  // null. The status call below does the same with a null titleId, which leaves an empty object as
  // its body.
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
  // There is no sign-in before this call, so the command has to open a session by itself. With no
  // gamertag to use, that session is for "User".
  auto friends = o.l.invoke("vastrel_friends", {{"path", "/v1/invitations"}, {"body", {{"room", "R1"}}}});
  ASSERT_TRUE(friends.ok) << friends.value;
  EXPECT_EQ(friends.value, json::parse(R"({"body":{"room":"R1"},"path":"/v1/invitations"})"));
  EXPECT_EQ(o.service.last("/v1/auth/session").json()["gamertag"], "User");

  // The prefix alone is not enough: "/v1/friends/" names nothing after its last slash and is
  // refused. Status 0 goes with a refusal that carries no HTTP status.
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
  // Title and start folder stay unset, so the command leaves both to the dialog provider.
  EXPECT_FALSE(options[0].title);
  EXPECT_FALSE(options[0].start_dir);

  auto cancelled = o.l.invoke("vastrel_export");  // no answer left: the player cancels
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.value, false);
  // A cancelled dialog is a success with the value false, while a chosen item that is not a local
  // file is an error of the kind "export". The pages can tell the two apart by ok alone.
  o.l.dialogs->answer(std::optional<shell::FileItem>(shell::FileItem::uri("https://example.com/x.json")));
  auto remote = o.l.invoke("vastrel_export");
  EXPECT_FALSE(remote.ok);
  EXPECT_EQ(remote.value["error"], "export");
}

TEST(OnlineCommands, OpenOnlyCheckedLinksAndTheSitesPages) {
  Launcher l;
  struct Case {
    const char* command;
    json args;
    std::optional<std::string> opens;  // none: refused
  };
  const std::string site(vastrel::kSite);
  // The blog falls back to English for a language it lacks, as pt-BR shows. A notice link is
  // checked without regard to case or outer spaces but opened exactly as it was given. Plain http
  // and an https link without a host are refused.
  const Case cases[] = {
      {"open_vastrel_site", json::object(), site},
      {"open_vastrel_discord", json::object(), site + "/discord"},
      {"open_vastrel_blog", {{"language", "zh-Hant"}}, site + "/zh-Hant/blog/"},
      {"open_vastrel_blog", {{"language", "pt-BR"}}, site + "/en/blog/"},
      {"open_notice_link", {{"url", " HTTPS://Vastrel.Example/News "}}, " HTTPS://Vastrel.Example/News "},
      {"open_notice_link", {{"url", "mailto:x"}}, "mailto:x"},
      {"open_notice_link", {{"url", "http://vastrel.example"}}, std::nullopt},
      {"open_notice_link", {{"url", "https://"}}, std::nullopt},
  };
  std::vector<std::string> want;
  for (const auto& c : cases) {
    auto a = l.invoke(c.command, c.args);
    EXPECT_EQ(a.ok, c.opens.has_value()) << c.command << c.args;
    if (c.opens) {
      EXPECT_EQ(a.value, nullptr);
      want.push_back(*c.opens);
    } else {
      EXPECT_EQ(a.value, "not an https or mailto link: " + c.args["url"].get<std::string>());
    }
  }
  // Comparing the whole list also proves that no refused link was opened and that each accepted
  // one was opened once, in order.
  EXPECT_EQ(l.shell->opened(), want);
}

TEST(JoinRoom, HandsACheckedCodeToTheRunningGameThroughTheSavesFolder) {
  Launcher l;
  struct Case {
    std::string code;
    bool running;
    json want;
  };
  // The first four cases say that the game is running, so only the code can be the reason for the
  // refusal: 7 characters, 17 characters, a space, an underscore. The last has a good code and
  // fails only because no game runs.
  const Case cases[] = {
      {"ABCDEFG", true, {{"kind", "startFailed"}, {"detail", "not a room code: ABCDEFG"}}},
      {"ABCDEFGH12345678X", true, {{"kind", "startFailed"}, {"detail", "not a room code: ABCDEFGH12345678X"}}},
      {"ABCD 1234", true, {{"kind", "startFailed"}, {"detail", "not a room code: ABCD 1234"}}},
      {"ABCD_1234", true, {{"kind", "startFailed"}, {"detail", "not a room code: ABCD_1234"}}},
      {"ABCD-1234", false, {{"kind", "startFailed"}, {"detail", "the game is not running"}}},
  };
  for (const auto& c : cases) {
    auto a = join_room(c.running, l.env, c.code);
    ASSERT_FALSE(a) << c.code;
    EXPECT_EQ(json(a.error()), c.want) << c.code;
  }
  // A refusal must leave no trace, not even the saves folder.
  EXPECT_FALSE(fs::exists(saves_of(l)));
  // Through the command, the launcher's own game is not running.
  EXPECT_EQ(l.invoke("join_room", {{"code", "ABCD-1234"}}).value, cases[4].want);

  fs::create_directories(saves_of(l));
  // A request left from before must be replaced whole. The new code is written as typed, with its
  // hyphens and mixed case, and without a newline.
  std::ofstream(saves_of(l) / "vastrel-join-request.txt") << "OLDCODE1";
  ASSERT_TRUE(join_room(true, l.env, "abcd-EFGH-1234"));
  EXPECT_EQ(read_file(saves_of(l) / "vastrel-join-request.txt"), "abcd-EFGH-1234");
  EXPECT_EQ(std::distance(fs::directory_iterator(saves_of(l)), {}), 1) << "nothing temporary is left beside it";

  // No saves folder to write in: the system's text.
  fs::remove_all(saves_of(l));
  auto none = join_room(true, l.env, "ABCD-1234");
  ASSERT_FALSE(none);
  EXPECT_EQ(json(none.error())["kind"], "startFailed");
}

TEST(EventCommands, StartTheChannelAndLeaveOnlyTheNewestTaskSpeaking) {
  auto clock = std::make_shared<WatchedClock>();
  OnlineLauncher o(clock);
  o.service.events(EventScript::stream({"event: friend\ndata: {\"id\":7}\n\n"}));
  EXPECT_EQ(o.l.invoke("vastrel_events_start").value, nullptr);
  // The managed state is the same object the commands use, so its generation shows each start and
  // stop: 1 after the start, 2 after the stop.
  auto generation = o.l.shell->app().state<VastrelEvents>();
  EXPECT_EQ(generation->generation.load(), 1u);
  // The channel opens, relays its event, closes and the task waits 2 s.
  ASSERT_TRUE(clock->wait_for_waits(1));
  auto events = o.l.shell->events();
  std::vector<std::pair<std::string, nlohmann::ordered_json>> want{
      {"vastrel-events-state", {{"connected", true}}},
      {"vastrel-event", nlohmann::ordered_json::parse(R"({"event":"friend","data":{"id":7}})")},
      {"vastrel-events-state", {{"connected", false}}},
  };
  EXPECT_EQ(events, want);
  // A stop while it waits: it ends, saying nothing.
  EXPECT_EQ(o.l.invoke("vastrel_events_stop").value, nullptr);
  // Moves exactly to the deadline of the wait. A task that ignored the stop would now reconnect
  // and add events to the three already seen.
  clock->advance(2s);
  EXPECT_EQ(o.l.shell->events().size(), 3u);
  EXPECT_EQ(generation->generation.load(), 2u);
}

TEST(EventCommands, AStopOrStartCutsAStaleTasksWaitShort) {
  auto clock = std::make_shared<shell::ManualClock>();
  VastrelEvents events;
  // move_on returns the new generation, which the task passes to wait. The wait ends when its time
  // is up or when the generation has moved past the one it was given.
  const auto first = events.move_on();
  std::thread stale([&] { events.wait(*clock, 60s, first); });
  while (clock->pending() < 1) std::this_thread::yield();
  const auto second = events.move_on();
  stale.join();  // without the clock moving
  // The deadline of the cut wait is still on the clock, so the loop below waits for two: the old
  // one at 60 s and the new one at 1 s. Advancing by 1 s reaches only the new one.
  std::thread current([&] { events.wait(*clock, 1s, second); });
  while (clock->pending() < 2) std::this_thread::yield();
  clock->advance(1s);  // the current task waits out its time
  current.join();
  EXPECT_EQ(events.generation.load(), 2u);
}

}  // namespace
}  // namespace tolva::commands
