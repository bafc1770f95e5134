/*
 * Drives the online versus menu frame by frame against a fake Vastrel service and a record of the
 * requests posted to the game. Each Update stands for one frame with its presses, and the menu's
 * clock is a member that the tests move by hand. The search runs on a thread of its own, so a test
 * ends it through the fake, waits for the thread and then calls Update to see the outcome on the
 * screen. The marks, the search and the leader's state belong to the process rather than to a
 * menu, so the fixture and some tests put them back.
 */
#include "online/versus_online.h"

#include <gtest/gtest.h>

#include <thread>

#include "game_services_fake.h"
#include "rex/testing/fake_vastrel.h"
#include "testing/deadline.h"

namespace tolva {
namespace {

namespace vastrel = rex::system::xam::vastrel;
using Presses = VersusOnlineMenu::Presses;
using Screen = VersusOnlineMenu::Screen;
using std::chrono::milliseconds;

class VersusTest : public ::testing::Test {
 protected:
  // The search test also calls this between its cases, after it has reset the fake.
  void SetUp() override {
    online::testing::ClearGameCalls();
    rex::cvar::SetFlagByName("versus_online_modes", "11,15,13");
    fake_.fields.live_signed_in = true;
    // Matchmake stays open until EndMatchmake or a stop, so a test can look at the menu in the
    // middle of a search.
    fake_.fields.hold_matchmake = true;
  }
  void TearDown() override {
    // No search thread outlives the fake service.
    if (versus::SearchRunning()) fake_.EndMatchmake({});
    // The held search had to be released first, or this wait would run its full ten seconds and
    // fail.
    WaitForSearch();
    rex::cvar::SetFlagByName("versus_online_modes", "11,15,13");
  }
  static void WaitForSearch() {
    // ASSERT leaves this helper alone, so after a timeout the calling test still goes on.
    ASSERT_TRUE(tolva::testing::WaitUntil([] { return !versus::SearchRunning(); }, std::chrono::seconds(10),
                                          milliseconds(2)))
        << "waited for the search thread to end";
  }
  // The menu reads now_ through the captured fixture at each call, so moving now_ moves the time
  // of a menu that is already open.
  std::unique_ptr<VersusOnlineMenu> Open(OnlineGame game = OnlineGame::kVersus, bool watching = false) {
    return std::make_unique<VersusOnlineMenu>(nullptr, nullptr, nullptr, 1, nullptr, nullptr, nullptr, watching, game,
                                              [this] { return now_; });
  }
  bool Called(const std::string& call) {
    const auto calls = online::testing::GameCalls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  static vastrel::SearchStatus Phase(vastrel::SearchPhase phase, std::string mode = {}, std::string error = {}) {
    vastrel::SearchStatus s;
    s.phase = phase;
    s.mode = std::move(mode);
    s.error = std::move(error);
    return s;
  }

  rex::testing::FakeVastrel fake_;
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point(std::chrono::hours(1));
};

TEST_F(VersusTest, MarkedModesComeFromTheFlagAndGoBackInIndexOrder) {
  struct Case {
    const char* flag;
    std::vector<int> marked;
    const char* saved;
  };
  // Entries map to indexes: 11 is 0, 15 is 1, 13 is 2, 12 is 3 and 18 is 5. In the second case the
  // empty, unknown and non-numeric entries drop out, and 18 and 12 come back sorted by index as
  // "12,18".
  const Case cases[] = {
      {"11,15,13", {0, 1, 2}, "11,15,13"},
      {"18,,99,abc,12", {3, 5}, "12,18"},
      {"", {}, ""},
      {"16", {6}, ""},  // the co-op kinds are never written back
      {"15,15", {1}, "15"},
  };
  for (const Case& c : cases) {
    rex::cvar::SetFlagByName("versus_online_modes", c.flag);
    versus::LoadMarked();
    std::vector<int> marked;
    // Runs past the six versus modes, so that the mark of the co-op kind at index 6 is seen too.
    for (int i = 0; i < 8; ++i)
      if (versus::Marked(i)) marked.push_back(i);
    EXPECT_EQ(marked, c.marked) << c.flag;
    versus::SaveMarked();
    EXPECT_EQ(FLAGS_versus_online_modes_storage_(), c.saved) << c.flag;
  }
  rex::cvar::SetFlagByName("versus_online_modes", "");
  auto menu = Open();
  menu->Update({.move = 1});
  menu->Update({.mark = true});   // King of the Hill
  // The flag is written at the press itself; the menu is still open here.
  EXPECT_EQ(FLAGS_versus_online_modes_storage_(), "15");
  menu->Update({.move = 1});
  menu->Update({.move = 1});
  menu->Update({.move = 1});
  menu->Update({.move = 1});
  menu->Update({.mark = true});   // Wingman
  menu->Update({.move = 1});      // wraps to Team Deathmatch
  menu->Update({.mark = true});
  // From index 0 the five steps back wrap to 5, then go 4, 3, 2 and 1, so the mark lands on 15 and
  // leaves 11 and 18.
  for (int i = 0; i < 5; ++i) menu->Update({.move = -1});
  menu->Update({.mark = true});   // King of the Hill off again
  EXPECT_EQ(FLAGS_versus_online_modes_storage_(), "11,18");
}

TEST_F(VersusTest, ASearchFromChoiceToTheMatch) {
  struct Case {
    vastrel::SearchStatus outcome;
    Screen screen;
    const char* post;  // the request the search thread posts, or null
    std::string error;
  };
  const Case cases[] = {
      {Phase(vastrel::SearchPhase::kHost, "playlist:15"), Screen::kReady, "RequestMatchmadeLobby(15)", ""},
      {Phase(vastrel::SearchPhase::kJoin), Screen::kReady, "RequestMatchInvite", ""},
      {Phase(vastrel::SearchPhase::kHost, "playlist:x"), Screen::kReady, nullptr, ""},  // logged, nothing posted
      {Phase(vastrel::SearchPhase::kFailed, "", "party_too_big"), Screen::kError, nullptr, "party_too_big"},
  };
  for (const Case& c : cases) {
    online::testing::ClearGameCalls();
    fake_.fields.search_status = {};
    auto menu = Open();
    menu->Update({.accept = true});
    ASSERT_EQ(menu->screen(), Screen::kSearching);
    menu->Update({.accept = true});  // a second accept starts nothing
    menu->Update({});
    EXPECT_EQ(menu->screen(), Screen::kSearching);
    fake_.EndMatchmake(c.outcome);
    // The thread must have ended before the next Update, which is where the menu picks up the
    // outcome; otherwise the screen could still be kSearching.
    WaitForSearch();
    menu->Update({});
    EXPECT_EQ(menu->screen(), c.screen);
    EXPECT_EQ(menu->error(), c.error);
    const auto calls = fake_.Calls();
    // One call in spite of two accepts.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Matchmake(versus)"), 1);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetSearchModes(playlist:11,playlist:15,playlist:13)"), calls.end());
    EXPECT_EQ(calls.back(), "SetSearchModes()");  // the party no longer sees the modes
    if (c.post) EXPECT_TRUE(Called(c.post)) << c.post;
    EXPECT_FALSE(Called("RequestMatchInvite") && !c.post);
    // The next case counts its Matchmake calls from nothing again, and SetUp restores the sign-in
    // and the hold.
    fake_.Reset();
    SetUp();
  }
}

TEST_F(VersusTest, TheReadyCountdownCloses) {
  auto menu = Open();
  menu->Update({.accept = true});
  fake_.EndMatchmake(Phase(vastrel::SearchPhase::kJoin));
  WaitForSearch();
  menu->Update({});
  ASSERT_EQ(menu->screen(), Screen::kReady);
  std::vector<int> counts;
  // Step n looks at n times 0.5 s after the match was found. 0 and 0.5 s show 3, 1 and 1.5 s show
  // 2, 2 and 2.5 s show 1. At 3 s the count stays at 1 instead of falling to 0, and that Update
  // asks to close.
  for (int step = 0; step < 7; ++step) {
    counts.push_back(menu->ReadyCountdown());
    menu->Update({});
    EXPECT_EQ(menu->close_requested(), step == 6);
    now_ += milliseconds(500);
  }
  EXPECT_EQ(counts, (std::vector<int>{3, 3, 2, 2, 1, 1, 1}));
}

TEST_F(VersusTest, BackCancelsTheSearchAndNothingIsPosted) {
  fake_.fields.search_status = Phase(vastrel::SearchPhase::kSearching);
  auto menu = Open();
  menu->Update({.accept = true});
  menu->Update({.back = true});
  EXPECT_EQ(menu->screen(), Screen::kChoose);
  // Nothing calls EndMatchmake here, so the wait passes only if going back ends the held search.
  WaitForSearch();
  const auto calls = fake_.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "StopMatchmaking"), calls.end());
  EXPECT_FALSE(Called("RequestMatchInvite"));
  EXPECT_TRUE(online::testing::GameCalls().size() >= 1);
}

TEST_F(VersusTest, RefusalsOfTheSearch) {
  rex::cvar::SetFlagByName("versus_online_modes", "");
  auto none = Open();
  none->Update({.accept = true});
  EXPECT_EQ(none->screen(), Screen::kChoose);
  EXPECT_TRUE(none->NoModeShown());
  // The hint is gone once exactly three seconds have passed.
  now_ += milliseconds(3000);
  EXPECT_FALSE(none->NoModeShown());
  rex::cvar::SetFlagByName("versus_online_modes", "11");
  auto menu = Open();  // the marks are the process's: read again
  // Changed after the menu was opened: the sign-in is checked at the accept.
  fake_.fields.live_signed_in = false;
  menu->Update({.accept = true});
  EXPECT_EQ(menu->screen(), Screen::kError);
  EXPECT_EQ(menu->error(), "signed_out");
  menu->Update({.back = true});
  EXPECT_EQ(menu->screen(), Screen::kChoose);
  menu->Update({.stats = true});
  EXPECT_TRUE(menu->closing());
  EXPECT_TRUE(Called("RequestJournal"));
  // Neither refusal, no mode marked or signed out, may leave a search running.
  EXPECT_FALSE(versus::SearchRunning());
}

TEST_F(VersusTest, ANoticeOfTheGameOpensTheErrorScreen) {
  online::testing::SetOnlineMenuNotice("room_closed");
  auto menu = Open();
  EXPECT_EQ(menu->screen(), Screen::kError);
  EXPECT_EQ(menu->error(), "room_closed");
  auto next = Open();
  EXPECT_EQ(next->screen(), Screen::kChoose);  // handed out once
}

TEST_F(VersusTest, ACoopKindHasItsOneModeAlwaysMarked) {
  rex::cvar::SetFlagByName("versus_online_modes", "");
  auto menu = Open(OnlineGame::kHunt);
  // With a single row the focus has nowhere to go, and the mark press below must not clear the
  // mark.
  menu->Update({.move = 1});
  EXPECT_EQ(menu->focus(), 0);
  menu->Update({.mark = true});
  EXPECT_TRUE(versus::Marked(versus::kHuntMode));
  EXPECT_EQ(versus::MarkedModes(OnlineGame::kHunt), (std::vector<std::string>{"playlist:17"}));
  // An entry that names no mode is passed over, and the next one decides the kind.
  EXPECT_EQ(versus::GameOfModes({"nonsense", "playlist:17"}), OnlineGame::kHunt);
  EXPECT_EQ(versus::GameOfModes({"playlist:16"}), OnlineGame::kWaves);
  EXPECT_EQ(versus::GameOfModes({"playlist:11"}), OnlineGame::kVersus);
  EXPECT_EQ(versus::ModesLine(1, {"playlist:11", "bad", "playlist:15", "playlist:99"}),
            "Team Deathmatch · King of the Hill");
  EXPECT_EQ(versus::ModesLine(1, {"playlist:16"}), "Bastion");
}

TEST_F(VersusTest, TheWatchingViewFollowsTheLeadersSearch) {
  vastrel::PartySearch search;
  search.state = vastrel::PartySearchState::kSearching;
  search.modes = {"playlist:16"};
  // Noted before the view opens, because the view takes its kind from the leader's modes.
  versus::detail::NoteLeaderSearch(search);
  struct Step {
    double after;  // seconds
    std::optional<vastrel::PartySearchState> state;
    Presses presses;
    Screen screen;
    bool closed;
  };
  {
    auto menu = Open(OnlineGame::kVersus, true);
    EXPECT_EQ(menu->game(), OnlineGame::kWaves);  // the leader's modes tell the kind
    EXPECT_EQ(menu->screen(), Screen::kSearching);
    // The steps fall at 1.0, 1.5 and 2.1 s. The leader goes idle at 1.5 s, but the view stays up
    // until it has been shown for 2 s, so it closes at the third step.
    const Step steps[] = {
        {1.0, std::nullopt, {}, Screen::kSearching, false},
        {0.5, vastrel::PartySearchState::kIdle, {}, Screen::kSearching, false},  // not before 2 s
        {0.6, std::nullopt, {}, Screen::kSearching, true},
    };
    for (const Step& s : steps) {
      now_ += milliseconds(static_cast<int>(s.after * 1000));
      if (s.state) {
        search.state = *s.state;
        versus::detail::NoteLeaderSearch(search);
      }
      menu->Update(s.presses);
      EXPECT_EQ(menu->screen(), s.screen);
      EXPECT_EQ(menu->close_requested(), s.closed);
    }
  }
  search.state = vastrel::PartySearchState::kSearching;
  versus::detail::NoteLeaderSearch(search);
  auto hide = Open(OnlineGame::kVersus, true);
  hide->Update({.back = true});
  EXPECT_TRUE(hide->closing());
  EXPECT_TRUE(versus::detail::g_leader_search.hidden.load());
  search.state = vastrel::PartySearchState::kFound;
  versus::detail::NoteLeaderSearch(search);
  auto found = Open(OnlineGame::kVersus, true);
  found->Update({});
  EXPECT_EQ(found->screen(), Screen::kReady);
  now_ += milliseconds(3000);
  found->Update({});
  EXPECT_TRUE(found->close_requested());
  // The noted search outlives this test, so an empty one is left behind for the next.
  versus::detail::NoteLeaderSearch({});
}

}  // namespace
}  // namespace tolva
