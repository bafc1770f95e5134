/*
 * Compares the JSON of the game's records and launch errors with exact strings, and checks what
 * AppEvents asks of the application. The AppEvents tests set the window state and event failures
 * on a FakeApp, call the sink directly and then compare the events and window requests that the
 * fake recorded.
 */
#include "process/events.h"

#include <gtest/gtest.h>

#include "process/tests/recorder.h"

namespace tolva::runtime {
namespace {

using testing::FakeApp;

std::string json_of(const auto& value) { return nlohmann::ordered_json(value).dump(); }

TEST(GameRecords, HaveTheirExactJson) {
  // Key order counts here: ordered_json keeps insertion order, so "stream" comes first although
  // the struct declares line first.
  EXPECT_EQ(json_of(OutputLine{"ready", "stdout"}), R"({"stream":"stdout","line":"ready"})");
  EXPECT_EQ(json_of(ExitInfo{0, true}), R"({"code":0,"success":true})");
  EXPECT_EQ(json_of(ExitInfo{3, false}), R"({"code":3,"success":false})");
  EXPECT_EQ(json_of(ExitInfo{std::nullopt, false}), R"({"code":null,"success":false})");
}

TEST(LaunchError, JsonCarriesTheKindAndADetailOnlyWhereItHasOne) {
  EXPECT_EQ(json_of(LaunchError::runtime_missing()), R"({"kind":"runtimeMissing"})");
  EXPECT_EQ(json_of(LaunchError::already_running()), R"({"kind":"alreadyRunning"})");
  // The expected text contains a parenthesis followed by a quote, which would end a plain raw
  // string early, hence the delimiter j.
  EXPECT_EQ(json_of(LaunchError::saves_unavailable("Io(\"x\")")),
            R"j({"kind":"savesUnavailable","detail":"Io(\"x\")"})j");
  EXPECT_EQ(json_of(LaunchError::start_failed("not a room code: x")),
            R"({"kind":"startFailed","detail":"not a room code: x"})");
  // A path that is not UTF-8 in a detail still serialises.
  EXPECT_EQ(json_of(LaunchError::start_failed("/saves/\xff: denied")),
            "{\"kind\":\"startFailed\",\"detail\":\"/saves/\xef\xbf\xbd: denied\"}");
}

TEST(AppEvents, SendsEachReportAsItsEvent) {
  auto app = std::make_shared<FakeApp>();
  AppEvents events(app);
  events.output({"ready", "stdout"});
  events.restart();
  events.exit({0, true});
  auto log = app->log.events();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].name, "game-output");
  EXPECT_EQ(log[0].payload.dump(), R"({"stream":"stdout","line":"ready"})");
  EXPECT_EQ(log[1].name, "game-restart");
  EXPECT_TRUE(log[1].payload.is_null());
  EXPECT_EQ(log[2].name, "game-exit");
  EXPECT_EQ(log[2].payload.dump(), R"({"code":0,"success":true})");
}

TEST(AppEvents, BringsAMinimizedLauncherBackAfterTheEnd) {
  struct Case {
    bool has_main, minimized, readable;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {true, true, true, {"unminimize", "focus"}},
      {true, false, true, {}},
      {true, true, false, {}},  // state unreadable
      {false, true, true, {}},
  };
  for (const auto& c : cases) {
    auto app = std::make_shared<FakeApp>();
    app->has_main = c.has_main;
    app->set_minimized(c.minimized);
    app->set_readable(c.readable);
    AppEvents(app).exit({std::nullopt, false});
    EXPECT_EQ(app->requests(), c.want);
    // The exit event goes out in all four cases, whatever the window's state.
    EXPECT_EQ(app->log.names(), std::vector<std::string>{"game-exit"});
  }
}

TEST(AppEvents, AnEventThatCannotBeDeliveredIsDropped) {
  auto app = std::make_shared<FakeApp>();
  app->refuse_events = true;
  app->set_minimized(true);
  AppEvents events(app);
  events.output({"x", "stderr"});
  events.exit({1, false});
  // The fake records refused events as well, so the log shows that the exit was still sent after
  // the output event had failed.
  EXPECT_EQ(app->log.names(), (std::vector<std::string>{"game-output", "game-exit"}));
  // Restoring the window does not depend on the exit event having been delivered.
  EXPECT_EQ(app->requests(), (std::vector<std::string>{"unminimize", "focus"}));
}

}  // namespace
}  // namespace tolva::runtime
