// The exchange between the port's menus and the hooks: handler slots,
// posted requests, notices, where the player is in the menus, profile
// settings, the online modes, the online-play answer and the fatal error log.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "rex/cvar.h"
#include "script/dispatcher.h"
#include "script/hooks.h"
#include "script/script.h"
#include "script/state.h"
#include "script_fixture.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using PortRequestsTest = ScriptTest;

// The getter hands out a copy of the function. Clearing the slot afterwards does not affect a copy
// that was already taken, so a handler about to run cannot vanish under its caller.
TEST_F(PortRequestsTest, HandlersAreCopiedOutAndAnEmptyFunctionClearsTheSlot) {
  int quits = 0;
  script::SetQuitHandler([&] { ++quits; });
  std::function<void()> copy = script::QuitHandler();
  script::SetQuitHandler({});
  ASSERT_TRUE(copy);
  copy();
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(script::QuitHandler());

  // A handler runs outside the lock, so it may register handlers itself.
  script::SetVersusOnlineHandler([](int game) {
    script::SetVersusOnlineHandler([game](int) { Note(fmt::format("again after {}", game)); });
  });
  // Called with 2, the handler replaces itself with one that has captured 2. The next call goes to
  // the replacement, which ignores its own argument 0 and notes "again after 2".
  script::VersusOnlineHandler()(2);
  script::VersusOnlineHandler()(0);
  EXPECT_THAT(calls(), ElementsAre("again after 2"));
}

TEST_F(PortRequestsTest, RequestsWaitAsSingleValuesAndTheLaterPlaylistWins) {
  script::RequestMatchmadeLobby(5);
  script::RequestMatchmadeLobby(7);
  // Taking a request reads it and puts -1 back in one step, so a request is handled once. A second
  // lobby request overwrites the first: 5 is gone and 7 comes out.
  EXPECT_EQ(script::g_menu_lobby_request.exchange(-1), 7);
  EXPECT_EQ(script::g_menu_lobby_request.load(), -1);

  script::RequestMatchInvite();
  script::RequestMatchInvite();
  script::RequestJournal();
  script::RequestBrightnessCalibration();
  script::GraphicsMenuClosed();
  // The invite request is a flag and not a count: two requests give one true, and the next read is
  // already false.
  EXPECT_TRUE(script::g_menu_invite_request.exchange(false));
  EXPECT_FALSE(script::g_menu_invite_request.exchange(false));
  EXPECT_TRUE(script::g_menu_journal_request.load());
  EXPECT_TRUE(script::g_calibration_request.load());
  EXPECT_TRUE(script::g_graphics_closed.load());
}

TEST_F(PortRequestsTest, JoinsASystemLinkPartyOnlyWithoutTheLiveService) {
  // The live flag is tested first, while both atomics still have their initial values; with the
  // order reversed, the 4 and the true from the other case would hide a wrongly started search.
  ASSERT_TRUE(rex::cvar::SetFlagByName("vastrel_live", "true"));
  script::JoinSystemLinkPartyInRoom();
  EXPECT_EQ(script::g_join_searches.load(), 0);
  EXPECT_FALSE(script::g_open_browser.load());

  ASSERT_TRUE(rex::cvar::SetFlagByName("vastrel_live", "false"));
  script::JoinSystemLinkPartyInRoom();
  EXPECT_EQ(script::g_join_searches.load(), 4);
  EXPECT_TRUE(script::g_open_browser.load());
}

// Two kinds of notice with different empty values: the menu notice gives nullptr when there is
// none, the refusal notice an empty string. Both are cleared by reading them, and a newer refusal
// replaces one not yet read.
TEST_F(PortRequestsTest, NoticesAreHandedOutOnce) {
  EXPECT_EQ(script::TakeOnlineMenuNotice(), nullptr);
  script::g_online_menu_notice.store(script::OnlineMenuNotice::kJoinFailedNotice);
  EXPECT_STREQ(script::TakeOnlineMenuNotice(), "join_failed");
  EXPECT_EQ(script::TakeOnlineMenuNotice(), nullptr);
  script::g_online_menu_notice.store(script::OnlineMenuNotice::kRoomClosedNotice);
  EXPECT_STREQ(script::TakeOnlineMenuNotice(), "room_closed");

  script::NoticeRefusal("banned");
  script::NoticeRefusal("suspended");
  EXPECT_EQ(script::TakeRefusalNotice(), "suspended");
  EXPECT_EQ(script::TakeRefusalNotice(), "");
}

TEST_F(PortRequestsTest, TellsWhereThePlayerIsInTheMenus) {
  std::uint32_t cls = g.Class("UIScene_FrontEnd");
  std::uint32_t scene = g.Object(cls, "FrontEnd", 0, 0x400);
  struct Case {
    // base_known tells whether the guest memory base is set. Without it the scene's title bit
    // cannot be read.
    bool front_end, paused, options_open, base_known, title_bit;
    script::Menus want;
  };
  // The title screen needs all of these: front end, no options open, a known base and the title
  // bit. If one of them is missing inside the front end the answer is kMenu, as in the last row,
  // where the bit is set but the base is unknown.
  const Case cases[] = {
      {false, false, false, true, false, script::Menus::kPlaying},
      {false, true, false, true, false, script::Menus::kMenu},
      {false, false, true, true, false, script::Menus::kMenu},
      {false, false, false, true, true, script::Menus::kPlaying},  // the title bit counts only in the front end
      {true, false, false, true, true, script::Menus::kTitleScreen},
      {true, false, true, true, true, script::Menus::kMenu},
      {true, false, false, true, false, script::Menus::kMenu},
      {true, false, false, false, true, script::Menus::kMenu},
  };
  script::g_front_end_scene.store(scene);
  for (const Case& c : cases) {
    script::g_front_end.store(c.front_end);
    script::g_paused.store(c.paused);
    script::g_options_open.store(c.options_open);
    script::g_guest_base.store(c.base_known ? base : nullptr);
    // The two values differ in the top bit and have opposite neighbours: 0x81 has the bit set with
    // most others clear, 0x7F has it clear with the other seven set. A check of the wrong bit or
    // of the whole byte would fail.
    g.Put<std::uint8_t>(scene + 0x3E8, c.title_bit ? 0x81 : 0x7F);
    EXPECT_EQ(script::WhereInMenus(), c.want)
        << c.front_end << c.paused << c.options_open << c.base_known << c.title_bit;
  }
}

// A controller whose profile settings hold `ids` in records of `size` bytes,
// each value ten times its id.
class ProfileSettingsTest : public ScriptTest {
 protected:
  ProfileSettingsTest() {
    std::uint32_t pc = g.Class("DunPC");
    g.Property(pc, {.name = "ProfileSettings", .kind = "ObjectProperty"});
    std::uint32_t profile_class = g.Class("DunProfileSettings");
    g.Property(profile_class, {.name = "Owner", .kind = "ObjectProperty"});
    // Owner takes 0x60, so this array lies at 0x64: the data address there and the element count
    // at 0x68, which is where Records writes them.
    g.Property(profile_class, {.name = "ProfileSettings", .kind = "ArrayProperty", .element_size = 12});
    controller = g.Object(pc, "PC");
    profile = g.Object(profile_class, "Profile");
    g.Put<std::uint32_t>(controller + 0x60, profile);
    script::g_guest_base.store(base);
    // The controller goes into slot 1 and slot 0 stays empty, which gives the failure test a
    // player without a controller.
    script::g_player_controllers[1].store(controller);
  }

  // Writes an array of records, with the id at +4 and the value at +12 of each. A nonzero count is
  // stored in place of the true number, to claim more records than there are.
  void Records(std::uint32_t size, const std::vector<std::uint32_t>& ids, std::uint32_t count = 0) {
    data = g.Alloc(size * static_cast<std::uint32_t>(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) {
      g.Put<std::uint32_t>(data + static_cast<std::uint32_t>(i) * size + 4, ids[i]);
      g.Put<std::uint32_t>(data + static_cast<std::uint32_t>(i) * size + 12, ids[i] * 10);
    }
    g.Put<std::uint32_t>(profile + 0x64, data);
    g.Put<std::uint32_t>(profile + 0x68, count != 0 ? count : static_cast<std::uint32_t>(ids.size()));
  }

  // Guest addresses. data changes with each Records call, so tests must compute value addresses
  // after it.
  std::uint32_t controller = 0, profile = 0, data = 0;
};

TEST_F(ProfileSettingsTest, FindsTheRecordSizeByItsIdsAndReadsAndWritesTheValue) {
  // The record size is not stored in the data and has to be worked out from the ids, with 368 as
  // the mark. For size 20 the third record starts at 40 and its value is at 52; reading with
  // stride 24 would miss it.
  for (std::uint32_t size : {24u, 20u, 28u}) {
    Records(size, {101, 368, 7});
    std::uint32_t value = 0;
    ASSERT_TRUE(script::ReadProfileSetting(1, 7, value)) << size;
    EXPECT_EQ(value, 70u);
    ASSERT_TRUE(script::WriteProfileSetting(1, 7, 0x01020304));
    EXPECT_EQ(g.Get<std::uint32_t>(data + 2 * size + 12), 0x01020304u);
    EXPECT_EQ(g.GetBytes(data + 2 * size + 12, 1)[0], 0x01);  // big-endian
  }
}

TEST_F(ProfileSettingsTest, ReportsEveryMissingPieceByReturningFalse) {
  Records(24, {101, 368, 7});
  // A marker that no record holds. It is compared at the end to show that a failed read leaves the
  // caller's variable untouched.
  std::uint32_t value = 0xAAAA;
  EXPECT_FALSE(script::ReadProfileSetting(4, 7, value));   // no such player
  EXPECT_FALSE(script::ReadProfileSetting(0, 7, value));   // no controller
  EXPECT_FALSE(script::ReadProfileSetting(1, 99, value));  // no record
  EXPECT_FALSE(script::WriteProfileSetting(1, 99, 1));

  Records(24, {101, 200, 7});  // no 368: not a profile, whatever the size
  EXPECT_FALSE(script::ReadProfileSetting(1, 7, value));
  Records(24, {101, 368, 100000});  // an implausible id
  EXPECT_FALSE(script::ReadProfileSetting(1, 101, value));
  Records(24, {368}, 2000);  // too many records
  EXPECT_FALSE(script::ReadProfileSetting(1, 368, value));

  // Good records again, so that the next two failures come from the missing profile pointer and
  // the missing memory base alone. The pointer is put back before the base is removed, for the
  // same reason.
  Records(24, {368});
  g.Put<std::uint32_t>(controller + 0x60, 0);
  EXPECT_FALSE(script::ReadProfileSetting(1, 368, value));
  g.Put<std::uint32_t>(controller + 0x60, profile);
  script::g_guest_base.store(nullptr);
  EXPECT_FALSE(script::ReadProfileSetting(1, 368, value));
  EXPECT_EQ(value, 0xAAAAu);
}

// The live flag counts only when the network mode is "online": there it decides which of the two
// modes is on, never both. With "system_link" or "offline" both are off, even with the flag set.
TEST_F(PortRequestsTest, OnlineModesFollowTheNetworkModeAndTheLiveService) {
  struct Case {
    const char* network_mode;
    const char* live;
    bool online, live_mode;
  };
  const Case cases[] = {
      {"online", "false", true, false},
      {"online", "true", false, true},
      {"system_link", "false", false, false},
      {"offline", "true", false, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(rex::cvar::SetFlagByName("network_mode", c.network_mode));
    ASSERT_TRUE(rex::cvar::SetFlagByName("vastrel_live", c.live));
    EXPECT_EQ(script::OnlineMode(), c.online) << c.network_mode << c.live;
    EXPECT_EQ(script::LiveMode(), c.live_mode) << c.network_mode << c.live;
  }
}

TEST_F(PortRequestsTest, AnswersThatEveryoneMayPlayOnlineOnlyInAnOnlineMode) {
  std::uint32_t cls = g.Class("DunPlayerController");
  ScriptCall call = g.Call(g.Function(cls, {.name = "CanAllPlayersPlayOnline"}), g.Object(cls, "PC"));
  ASSERT_TRUE(rex::cvar::SetFlagByName("network_mode", "offline"));
  // Outside the online modes the hook declines, and the dispatch then runs the game's own body,
  // seen as "body" in the calls. The result slot keeps its 0.
  EXPECT_FALSE(script::AnswerCanPlayOnline(call.ctx, base));
  Dispatch(call);
  EXPECT_THAT(calls(), ElementsAre("body"));
  EXPECT_EQ(g.Get<std::uint32_t>(call.result), 0u);

  calls().clear();
  PlayLive();
  Dispatch(call);
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_EQ(g.Get<std::uint32_t>(call.result), 1u);

  // Without a result slot nothing is written, and the game's own function still does not run.
  ASSERT_TRUE(rex::cvar::SetFlagByName("vastrel_live", "false"));
  // The slot's address is kept because r5 is about to be cleared. The slot itself is zeroed first,
  // since the previous dispatch left a 1 in it that would look like a fresh write.
  std::uint32_t slot = call.result;
  g.Put<std::uint32_t>(slot, 0);
  call.ctx.r5.u64 = 0;
  EXPECT_TRUE(script::AnswerCanPlayOnline(call.ctx, base));
  EXPECT_EQ(g.Get<std::uint32_t>(slot), 0u);
}

TEST_F(PortRequestsTest, LogsTheFatalErrorHandlersArgumentsAndRunsIt) {
  std::uint32_t text = g.Alloc(32);
  g.PutBytes(text, std::vector<std::uint8_t>{'B', 'a', 'd', ' ', 'm', 'a', 'p', 0});
  PPCContext ctx{};
  ctx.r3.u64 = 0xFFFF'FFFF'0000'0000ull | text;  // only the low 32 bits are an address
  // An address too low to hold text. It is logged as an empty string, like the zero registers r5
  // and r6, and must not be followed.
  ctx.r4.u64 = 0x10;
  // The return address is cut to its low 32 bits as well: 0x182310000 is logged as 82310000.
  ctx.lr.u64 = 0x1'8231'0000ull;
  sub_82319958(ctx, base);
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva] fatal error handler: r3 'Bad map' r4 '' r5 '' r6 '' (lr 82310000)"));
  EXPECT_EQ(bodies.Calls(kFatalError).size(), 1u);

  // Below error level nothing is logged; the handler still runs.
  log.sink().clear();
  ASSERT_TRUE(rex::log::core() != nullptr);
  // The logger is shared by the whole process, so its level is saved and put back before the
  // checks; otherwise later tests would lose their error lines.
  spdlog::level::level_enum level = rex::log::core()->level();
  rex::log::core()->set_level(spdlog::level::critical);
  sub_82319958(ctx, base);
  rex::log::core()->set_level(level);
  EXPECT_THAT(log.texts(), IsEmpty());
  EXPECT_EQ(bodies.Calls(kFatalError).size(), 2u);
}

}  // namespace
}  // namespace tolva::testing
