/*
 * Checks the small overlay that reports on the online room, in three parts: the table from error
 * keys to texts, the step from a service status to the lines shown, and the layout for a display
 * size. Step gets both the status and the time from the caller, so a sequence of calls plays
 * through minutes at once. The overlay remembers the last failure between calls, which makes the
 * order of the steps part of each test.
 */
#include "online/room_overlay.h"

#include <gtest/gtest.h>

#include <string>

namespace tolva {
namespace {

namespace vastrel = rex::system::xam::vastrel;
using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(VastrelErrorTexts, EveryKeyHasItsLine) {
  struct Case {
    const char* key;
    const char* text;
  };
  const Case cases[] = {
      {"network", "Cannot reach Vastrel"},
      {"timed_out", "Cannot reach Vastrel"},
      {"relay_unreachable", "Cannot reach Vastrel"},
      {"wrong_title", "No game has that code"},
      {"room_not_found", "No game has that code"},
      {"room_full", "The game is full"},
      {"room_closed", "The room was closed"},
      {"replaced", "The room was closed"},
      {"banned", "Vastrel has banned you"},
      {"banned_until_2027", "Vastrel has banned you"},
      {"BANNED", "Vastrel did not answer"},
      {"client_too_old", "Update Tolva to play online"},
      {"launcher_outdated", "Update Tolva to play online"},
      {"no_account", "Sign in to Vastrel from the launcher"},
      {"maintenance", "Vastrel is in maintenance, try again later"},
      {"game_maintenance", "Vastrel is in maintenance, try again later"},
      {"game_offline", "Online play of this game is switched off"},
      {"team_full", "Your friend's team has no place left"},
      {"match_starting", "The match is starting; try again in a moment"},
      {"party_does_not_fit", "Your party does not fit in your friend's"},
      {"already_in_party", "You are in that room already"},
      {"", "Vastrel did not answer"},
      {"%s%n", "Vastrel did not answer"},
      {"network ", "Vastrel did not answer"},
  };
  // Keys are matched as written, with case and spaces: BANNED and a network with a trailing space
  // fall through to the general line. The banned family goes by its beginning, so
  // banned_until_2027 still finds its text. An unknown key is never shown or used as a format, as
  // the one with percent signs proves.
  for (const Case& c : cases) EXPECT_STREQ(VastrelErrorText(1, c.key), c.text) << c.key;
}

TEST(VastrelErrorTexts, LanguagesWithoutTextsOfTheirOwnGetEnglish) {
  // The numbers lie just outside the translated ones, 2 to 12 without 10, and 100 and 101, so a
  // lookup that runs past its table would show here.
  for (unsigned language : {0u, 1u, 10u, 13u, 99u, 102u})
    EXPECT_STREQ(VastrelErrorText(language, "room_full"), "The game is full") << language;
  // An unknown key falls back to the general line of the same language, not to the English one.
  EXPECT_STREQ(VastrelErrorText(3, "other"), "Vastrel hat nicht geantwortet");
  EXPECT_STREQ(VastrelErrorText(100, "room_full"), "Hra je plná");
  EXPECT_STREQ(VastrelErrorText(101, "room_full"), "A játék megtelt");
  // Every language has a text of its own for every line.
  for (unsigned language : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 11u, 12u, 100u, 101u})
    EXPECT_STRNE(VastrelErrorText(language, "team_full"), VastrelErrorText(1, "team_full")) << language;
}

// The defaults describe somebody joining: not the host, not in a match, no error.
vastrel::Status StatusOf(vastrel::State state, std::string error = {}, bool host = false, bool in_match = false) {
  vastrel::Status status;
  status.state = state;
  status.error = std::move(error);
  status.host = host;
  status.in_match = in_match;
  return status;
}

class RoomOverlay : public ::testing::Test {
 protected:
  // The source is static and outlives the overlay. One test installs a lambda that refers to a
  // local string, so it must be gone before the next test steps an overlay.
  void TearDown() override { OnlineRoomOverlay::SetRefusalSource(nullptr); }
  OnlineRoomOverlay overlay_{nullptr, 1, nullptr, nullptr, &owner_};
  OnlineRoomOverlay* owner_ = &overlay_;
  // A made-up time well after the clock's zero; no test here reads the real clock.
  Clock::time_point t0_ = Clock::time_point{} + seconds(1000);
};

TEST_F(RoomOverlay, WorkingTellsWhetherTheRoomIsMadeOrJoined) {
  auto lines = overlay_.Step(StatusOf(vastrel::State::kWorking, "", true, false), t0_);
  EXPECT_TRUE(lines.shown);
  EXPECT_STREQ(lines.title, "ONLINE ROOM");
  EXPECT_STREQ(lines.line, "Creating the room…");
  // Only a host who is not yet in a match is creating a room. A host already in a match gets the
  // joining line, the same as a guest.
  EXPECT_STREQ(overlay_.Step(StatusOf(vastrel::State::kWorking, "", true, true), t0_).line, "Joining the room…");
  EXPECT_STREQ(overlay_.Step(StatusOf(vastrel::State::kWorking), t0_).line, "Joining the room…");
  EXPECT_FALSE(overlay_.Step(StatusOf(vastrel::State::kConnected), t0_).shown);
}

TEST_F(RoomOverlay, AFailureShowsForEightSecondsOnce) {
  const auto failed = StatusOf(vastrel::State::kFailed, "room_full");
  auto lines = overlay_.Step(failed, t0_);
  EXPECT_STREQ(lines.title, "ONLINE");
  EXPECT_STREQ(lines.line, "The game is full");
  // One nanosecond short of eight seconds still shows; eight seconds exactly does not.
  EXPECT_TRUE(overlay_.Step(failed, t0_ + nanoseconds(7'999'999'999)).shown);
  EXPECT_FALSE(overlay_.Step(failed, t0_ + nanoseconds(8'000'000'000)).shown);
  // The status goes on saying failed with the same key, and that must not start the message again.
  EXPECT_FALSE(overlay_.Step(failed, t0_ + seconds(60)).shown);
  // Going offline keeps the finished message finished.
  EXPECT_FALSE(overlay_.Step(StatusOf(vastrel::State::kOffline), t0_ + seconds(61)).shown);
  // An empty key after another is a new failure.
  lines = overlay_.Step(StatusOf(vastrel::State::kFailed, ""), t0_ + seconds(62));
  // The key differs from room_full, so its own eight seconds start at 62 s, even though it has no
  // text of its own.
  EXPECT_TRUE(lines.shown);
  EXPECT_STREQ(lines.line, "Vastrel did not answer");
  // Working forgets the key, so the same failure shows again.
  overlay_.Step(StatusOf(vastrel::State::kWorking), t0_ + seconds(80));
  // Without the working step between, this would be the old, finished failure and stay hidden.
  EXPECT_TRUE(overlay_.Step(failed, t0_ + seconds(81)).shown);
}

TEST_F(RoomOverlay, OfflineShowsAFailureUntilItsTimeAndRefusals) {
  EXPECT_FALSE(overlay_.Step(StatusOf(vastrel::State::kOffline), t0_).shown);
  overlay_.Step(StatusOf(vastrel::State::kFailed, "network"), t0_);
  // The offline status carries no error, so the line comes from the failure the overlay
  // remembered. Its time still runs from t0_: there at 5 s, gone at 9 s.
  EXPECT_STREQ(overlay_.Step(StatusOf(vastrel::State::kOffline), t0_ + seconds(5)).line, "Cannot reach Vastrel");
  EXPECT_FALSE(overlay_.Step(StatusOf(vastrel::State::kOffline), t0_ + seconds(9)).shown);

  std::string pending = "no_account";
  // Hands out the key once and then an empty string for no refusal; a source that kept answering
  // would renew the message at each step.
  OnlineRoomOverlay::SetRefusalSource([&] { return std::exchange(pending, std::string()); });
  auto lines = overlay_.Step(StatusOf(vastrel::State::kOffline), t0_ + seconds(20));
  EXPECT_STREQ(lines.line, "Sign in to Vastrel from the launcher");
  // A refusal gets the same eight seconds, counted from the step that fetched it: 7 s later it
  // shows, 9 s later it does not.
  EXPECT_TRUE(overlay_.Step(StatusOf(vastrel::State::kOffline), t0_ + seconds(27)).shown);
  EXPECT_FALSE(overlay_.Step(StatusOf(vastrel::State::kOffline), t0_ + seconds(29)).shown);
}

TEST_F(RoomOverlay, ClosingClearsTheOwnersPointer) {
  overlay_.OnClose();
  EXPECT_EQ(owner_, nullptr);
}

TEST(RoomOverlayLayout, SitsTopRightOfTheGameAreaAndUnderThePerformancePanel) {
  const RoomOverlayLayout plain = LayoutRoomOverlay({1280, 720}, 0);
  // The sizes are for a game area 720 high, with a margin of 24 at the right: 1280 - 24 = 1256.
  EXPECT_FLOAT_EQ(plain.right, 1256);
  EXPECT_FLOAT_EQ(plain.title_top, 21);
  EXPECT_FLOAT_EQ(plain.line_top, 35);
  EXPECT_FLOAT_EQ(plain.title_size, 13);
  EXPECT_FLOAT_EQ(plain.line_size, 11);
  const RoomOverlayLayout below = LayoutRoomOverlay({1280, 720}, 40);
  // Both lines move by the same amount, so the 14 between them stays. The title lands at 21 + 32 =
  // 53, below the panel's 40.
  EXPECT_FLOAT_EQ(below.title_top - plain.title_top, 32);
  EXPECT_FLOAT_EQ(below.line_top - plain.line_top, 32);
  // A wide display keeps a centred 16:9 area: 1920 x 1080 inside 2560 x 1080.
  const RoomOverlayLayout wide = LayoutRoomOverlay({2560, 1080}, 0);
  // The area starts at (2560 - 1920) / 2 = 320 and ends at 2240. At 1080 high everything is 1.5
  // times as large, so the margin is 36 and the title 13 x 1.5 = 19.5.
  EXPECT_FLOAT_EQ(wide.right, 2240 - 36);
  EXPECT_FLOAT_EQ(wide.title_size, 19.5f);
  // A tall display letterboxes at the top and bottom.
  const RoomOverlayLayout tall = LayoutRoomOverlay({1280, 1000}, 0);
  // 1280 wide allows 720 of the 1000 in height, which leaves a bar of 140 above the area; the
  // scale stays 1.
  EXPECT_FLOAT_EQ(tall.title_top, 140 + 21);
}

}  // namespace
}  // namespace tolva
