/*
 * Plays the overlay through its actions instead of real input: a test hands one frame's Actions to
 * Update, then reads the page, focus, message and the calls that the fake service recorded. The
 * fixture supplies a clock that moves only by hand and a counter for the join-by-code callback.
 * Requests are answered at once unless a test defers them, and what an answer leads to, such as
 * closing, is checked after a further Update. Closing takes two steps, StepClosing for the
 * animation and then OnClose for the final duties. The tests at the end check sorting, status
 * lines and translations without an overlay.
 */
#include "online/vastrel_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/overlay_texts.h"
#include "online/sound_playback.h"
#include "rex/cvar.h"
#include "rex/testing/fake_vastrel.h"
#include "testing/sound_state.h"

namespace tolva {
namespace {

namespace vastrel = rex::system::xam::vastrel;
using Actions = VastrelOverlay::Actions;
using Page = VastrelOverlay::Page;
using std::chrono::milliseconds;

// The title is set to this game's, so playing means playing this game until a test overwrites
// title_id. As with any function that shares a type's name, the type has to be written with its
// namespace from here on.
vastrel::Friend Friend(std::uint32_t id, std::string name, bool online, bool playing, bool joinable = false,
                       bool favourite = false) {
  vastrel::Friend f;
  f.id = id;
  f.name = std::move(name);
  f.online = online;
  f.playing = playing;
  f.joinable = joinable;
  f.favourite = favourite;
  f.title_id = vastrel::TitleId();
  return f;
}

// Two friends and two invitations give the pages known row counts, which the focus tests rely on.
class OverlayTest : public ::testing::Test {
 protected:
  // Also called by the tests that loop over cases, after they reset the fake, so it has to set up
  // all that a case needs.
  void SetUp() override {
    fake_.fields.live_signed_in = true;
    fake_.fields.in_room = true;
    fake_.fields.status.state = vastrel::State::kConnected;
    fake_.fields.status.code = "ABCDEFGH";
    fake_.fields.friends = {Friend(7, "Orrin", true, false), Friend(9, "Brisk", true, true, true)};
    fake_.fields.invitations = {{"inv-1", 9, "Brisk"}, {"inv-2", 11, "Quill"}};
    // Replaces the store of an earlier test. The one in the volume test refers to a local vector
    // that is gone when that test ends.
    kitobj034::SetSettingStore(nullptr);
  }
  void TearDown() override { kitobj034::testing::Reset(); }

  // The overlay gets the address of owner_ and sets it to null when it closes. Its callbacks
  // capture the fixture, so it must not outlive the test. Language 1 gives the English texts
  // expected below.
  std::unique_ptr<VastrelOverlay> Open(Page page = Page::kFriends) {
    auto overlay = std::make_unique<VastrelOverlay>(nullptr, nullptr, nullptr, 1, page, nullptr, nullptr, nullptr,
                                                    [this] { ++join_by_code_; }, &owner_);
    owner_ = overlay.get();
    // Time stands still until a test moves now_, so animations and messages do not depend on how
    // fast the test runs.
    overlay->SetClock([this] { return now_; });
    return overlay;
  }
  void Type(VastrelOverlay& overlay, const std::string& text) {
    for (char c : text) overlay.AddType(c);
  }

  rex::testing::FakeVastrel fake_;
  VastrelOverlay* owner_ = nullptr;
  int join_by_code_ = 0;
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point(std::chrono::hours(1));
};

TEST_F(OverlayTest, OpeningAndClosingTellTheServiceAndTheCreator) {
  auto overlay = Open();
  EXPECT_TRUE(vastrel::OverlayShown());
  const auto calls = fake_.Calls();
  // Opening asks for fresh friends without any action. Together with the call that reports the
  // overlay as shown this makes two calls, the base count in later tests.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "RefreshFriends"), calls.end());
  overlay->Update({.page = 0, .move = 0, .horizontal = 0, .primary = false, .secondary = false, .copy = false,
                   .availability = false, .close = true});
  EXPECT_TRUE(overlay->closing());
  // The closing animation runs 0.2 s; then the dialog closes once nothing is held.
  EXPECT_FALSE(overlay->StepClosing());
  now_ += milliseconds(150);
  EXPECT_FALSE(overlay->StepClosing());
  EXPECT_FALSE(overlay->close_requested());
  now_ += milliseconds(60);
  EXPECT_TRUE(overlay->StepClosing());
  EXPECT_TRUE(overlay->close_requested());
  // Called by hand here. It reports the overlay as hidden and clears the creator's pointer, which
  // would otherwise point to a dead object.
  overlay->OnClose();
  EXPECT_FALSE(vastrel::OverlayShown());
  EXPECT_EQ(owner_, nullptr);
  // An ordinary close must not lead into join by code.
  EXPECT_EQ(join_by_code_, 0);
}

TEST_F(OverlayTest, PagesWrapAndTheFocusStaysOnTheTabsRows) {
  struct Case {
    Page page;
    std::vector<Actions> actions;
    Page want_page;
    int want_focus;
  };
  // Pages wrap around but rows do not: three moves over rows 0 to 2 end at 2, and a move up from
  // row 0 stays there. Changing the page puts the focus back on row 0, because the old row may not
  // exist on the new page.
  const Case cases[] = {
      {Page::kFriends, {{.page = -1}}, Page::kSettings, 0},
      {Page::kSettings, {{.page = 1}}, Page::kFriends, 0},
      {Page::kFriends, {{.move = 1}, {.move = 1}, {.move = 1}}, Page::kFriends, 2},  // add-friend row + 2 friends
      {Page::kFriends, {{.move = -1}}, Page::kFriends, 0},
      {Page::kInvitations, {{.move = 1}, {.move = 1}}, Page::kInvitations, 1},
      {Page::kSettings, {{.move = 1}, {.move = 1}}, Page::kSettings, 1},
      {Page::kRoom, {{.move = 1}}, Page::kRoom, 0},
      {Page::kFriends, {{.move = 2}, {.page = 1}}, Page::kInvitations, 0},
  };
  for (const Case& c : cases) {
    auto overlay = Open(c.page);
    for (const Actions& a : c.actions) overlay->Update(a);
    EXPECT_EQ(overlay->page(), c.want_page);
    EXPECT_EQ(overlay->focus(), c.want_focus);
  }
}

TEST_F(OverlayTest, RequestsOfTheRowsAndWhatTheirAnswersDo) {
  struct Case {
    const char* name;
    Page page;
    int moves;
    bool secondary;
    std::string result;
    const char* call;  // the service call made, or null for none
    const char* message;
    bool error;
    bool closes;
  };
  // SortedFriends puts Brisk (playing) before Orrin: row 1 Brisk, row 2 Orrin.
  const Case cases[] = {
      {"join a friend", Page::kFriends, 1, false, "", "JoinFriend(9)", "Joining the room…", false, true},
      {"friend not joinable", Page::kFriends, 2, false, "", nullptr, "", false, false},
      {"invite a friend", Page::kFriends, 2, true, "", "InviteFriend(7)", "Invitation sent to Orrin", false, false},
      {"accept", Page::kInvitations, 0, false, "", "AcceptInvitation(inv-1)", "Joining the room…", false, true},
      {"accept fails", Page::kInvitations, 1, false, "room_full", "AcceptInvitation(inv-2)",
       "That did not work: The game is full", true, false},
      {"decline", Page::kInvitations, 0, true, "", "DeclineInvitation(inv-1)", "Invitation declined", false, false},
      {"unknown error", Page::kFriends, 1, false, "strange", "JoinFriend(9)", "That did not work: Vastrel did not answer",
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.Reset();
    SetUp();
    // Has to be set before the action, since the fake answers within the request. That is also why
    // the message is already final and no longer busy right after the Update.
    fake_.fields.request_result = c.result;
    auto overlay = Open(c.page);
    // One move for each Update, as in real frames. On the friends page row 0 is the add-friend
    // row, so one move reaches the first friend.
    for (int i = 0; i < c.moves; ++i) overlay->Update({.move = 1});
    overlay->Update({.primary = !c.secondary, .secondary = c.secondary});
    const auto calls = fake_.Calls();
    if (c.call) {
      EXPECT_NE(std::find(calls.begin(), calls.end(), c.call), calls.end());
    } else {
      EXPECT_EQ(calls.size(), 2u);  // the opening's SetOverlayShown and RefreshFriends only
    }
    EXPECT_EQ(overlay->message().text, c.message);
    EXPECT_EQ(overlay->message().error, c.error);
    EXPECT_FALSE(overlay->message().busy);
    // An empty frame gives the overlay the chance to act on the answer. Without it a successful
    // join would not have to be closing yet.
    overlay->Update({});
    EXPECT_EQ(overlay->closing(), c.closes);
  }
}

TEST_F(OverlayTest, OneRequestAtATimeAndItsMessageStaysFourSecondsAfterItEnds) {
  fake_.fields.defer_completions = true;
  auto overlay = Open(Page::kInvitations);
  overlay->Update({.primary = true});
  overlay->Update({.move = 1});
  overlay->Update({.secondary = true});  // dropped: the accept still runs
  // Still one: the decline was not queued for later either.
  EXPECT_EQ(fake_.PendingCount(), 1u);
  EXPECT_EQ(overlay->message().text, "Joining the room…");
  EXPECT_TRUE(overlay->message().busy);
  now_ += std::chrono::seconds(30);
  EXPECT_TRUE(overlay->MessageShown(now_));  // shown while it runs, however long
  fake_.CompletePending("network");
  EXPECT_EQ(overlay->message().text, "That did not work: Cannot reach Vastrel");
  // The four seconds count from the answer, not from the request 30 s earlier. At exactly 4.0 s
  // the message is gone.
  EXPECT_TRUE(overlay->MessageShown(now_ + milliseconds(3900)));
  EXPECT_FALSE(overlay->MessageShown(now_ + milliseconds(4000)));
  overlay->Update({});
  EXPECT_FALSE(overlay->closing());  // a failure never closes the overlay
}

TEST_F(OverlayTest, ACompletionAfterTheOverlayIsGoneOnlyTouchesItsOwnRecord) {
  fake_.fields.defer_completions = true;
  {
    auto overlay = Open(Page::kInvitations);
    // The request is still open when the scope ends and destroys the overlay.
    overlay->Update({.primary = true});
  }
  // The completion therefore must not hold a plain pointer to the overlay. What it writes to has
  // to live as long as the request does.
  fake_.CompletePending("");  // no crash, nothing to update
  SUCCEED();
}

TEST_F(OverlayTest, NothingIsActedOnWhileSignedOut) {
  fake_.fields.live_signed_in = false;
  auto overlay = Open(Page::kInvitations);
  overlay->Update({.primary = true});
  overlay->Update({.availability = true});
  // Just the two calls of the opening: neither the accept nor the chooser did anything.
  EXPECT_EQ(fake_.Calls().size(), 2u);
  EXPECT_FALSE(overlay->choosing_availability());
}

TEST_F(OverlayTest, TheRoomTabCopiesAndOpensJoinByCode) {
  auto overlay = Open(Page::kRoom);
  overlay->Update({.secondary = true});
  // Copying needs no service call and leaves the overlay open, unlike the primary action below.
  EXPECT_EQ(overlay->message().text, "Code copied");
  EXPECT_FALSE(overlay->closing());
  overlay->Update({.primary = true});
  EXPECT_TRUE(overlay->closing());
  // The callback is counted once closing has finished, so the next dialog follows the overlay
  // instead of lying over it.
  overlay->OnClose();
  EXPECT_EQ(join_by_code_, 1);
}

TEST_F(OverlayTest, TheAvailabilityChooser) {
  fake_.fields.availability = "busy";
  auto overlay = Open();
  overlay->Update({.availability = true});
  ASSERT_TRUE(overlay->choosing_availability());
  // The chooser opens on the current choice, and "busy" is the second entry.
  EXPECT_EQ(overlay->availability_focus(), 1);
  overlay->Update({.move = 1});
  overlay->Update({.move = 1});
  // The second move finds no further entry and the focus stays at 2.
  EXPECT_EQ(overlay->availability_focus(), 2);
  // The chooser takes every action of its frames: the page does not change.
  overlay->Update({.page = 1, .primary = true});
  EXPECT_EQ(overlay->page(), Page::kFriends);
  EXPECT_FALSE(overlay->choosing_availability());
  const auto calls = fake_.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetAvailability(invisible)"), calls.end());
  EXPECT_EQ(overlay->message().text, "Friends see you offline, and no notices pop up");
  overlay->Update({.availability = true});
  overlay->Update({.close = true});  // closes the chooser, not the overlay
  EXPECT_FALSE(overlay->choosing_availability());
  EXPECT_FALSE(overlay->closing());
}

TEST_F(OverlayTest, VolumesChangeByOneAndAreStored) {
  std::vector<std::string> stored;
  // The store also writes the flag, because the overlay takes the current volume from there. The
  // word "quoted" would show up in the list if a number were stored as a string.
  kitobj034::SetSettingStore([&](const std::string& name, const std::string& value, bool quoted) {
    stored.push_back(name + "=" + value + (quoted ? " quoted" : ""));
    rex::cvar::SetFlagByName(name, value);
  });
  rex::cvar::SetFlagByName("vastrel_menu_volume", "10");
  rex::cvar::SetFlagByName("vastrel_notice_volume", "4");
  auto overlay = Open(Page::kSettings);
  // 10 is the highest volume, so nothing changes and the store is not called. The steps after it
  // give 10 to 9 on the first row and 4 to 5 on the second.
  overlay->Update({.horizontal = 1});  // already at the top: nothing stored
  overlay->Update({.horizontal = -1});
  overlay->Update({.move = 1});
  overlay->Update({.horizontal = 1});
  EXPECT_EQ(stored, (std::vector<std::string>{"vastrel_menu_volume=9", "vastrel_notice_volume=5"}));
  EXPECT_EQ(kitobj034::Volume(kitobj034::kMenu), 9);
  // Flags belong to the whole process, so they are set back to 10 for the tests that follow.
  rex::cvar::SetFlagByName("vastrel_menu_volume", "10");
  rex::cvar::SetFlagByName("vastrel_notice_volume", "10");
}

TEST_F(OverlayTest, TypingAFriendsNameAndNumber) {
  struct Case {
    const char* typed;  // '<' erases
    const char* name;
    const char* tag;
    bool in_tag;
  };
  // '#' switches between name and number, so "Ni##x" ends up in the name again and gives "Nix". In
  // "Ni#1<<" the first erase removes the 1 and the second, with the number empty, goes back to the
  // name without taking a letter from it. Characters that do not fit are dropped without stopping
  // the input.
  const Case cases[] = {
      {"Nimbus", "Nimbus", "", false},
      {"abcdefghijklmnopq", "abcdefghijklmno", "", false},  // 15 at most
      {"Ni#12345", "Ni", "1234", true},                     // 4 digits at most
      {"Ni#a1", "Ni", "1", true},                           // only digits in the number
      {"Ni-_.!", "Ni", "", false},                          // letters, digits and spaces in the name
      {"Ni#1<<", "Ni", "", false},                          // erasing the empty number goes back
      {"<<", "", "", false},
      {"Ni##x", "Nix", "", false},
  };
  for (const Case& c : cases) {
    auto overlay = Open();
    // The focus starts on row 0, so no move is needed to reach it.
    overlay->Act(false);  // the add-friend row
    ASSERT_TRUE(overlay->adding());
    for (const char* p = c.typed; *p; ++p) {
      if (*p == '<') {
        overlay->AddErase();
      } else {
        overlay->AddType(*p);
      }
    }
    EXPECT_EQ(overlay->add_name(), c.name) << c.typed;
    EXPECT_EQ(overlay->add_tag(), c.tag) << c.typed;
    EXPECT_EQ(overlay->add_in_tag(), c.in_tag) << c.typed;
  }
}

TEST_F(OverlayTest, SendingAFriendRequest) {
  struct Case {
    const char* name;
    const char* tag;
    std::string result;
    const char* sent;  // null: nothing sent
    const char* message;
    bool error;
  };
  // Spaces around the name are removed and the number loses its leading zeros: "  Nimbus  " with
  // "0042" is sent as Nimbus#42. The result "friends" is not an error, since it means that the two
  // are friends now. An empty number or a name of spaces is caught before the service is asked.
  const Case cases[] = {
      {"  Nimbus  ", "0042", "", "SendFriendRequest(Nimbus#42)", "Request sent to Nimbus#42", false},
      {"Old Oak", "7", "friends", "SendFriendRequest(Old Oak#7)", "You and Old Oak#7 are friends now", false},
      {"Nimbus", "1", "no_account", "SendFriendRequest(Nimbus#1)",
       "That did not work: Sign in to Vastrel from the launcher", true},
      {"Nimbus", "", "", nullptr, "Type the Gamertag and its number", true},
      {"   ", "12", "", nullptr, "Type the Gamertag and its number", true},
  };
  for (const Case& c : cases) {
    fake_.Reset();
    SetUp();
    fake_.fields.request_result = c.result;
    auto overlay = Open();
    overlay->Act(false);
    Type(*overlay, c.name);
    overlay->AddType('#');
    Type(*overlay, c.tag);
    overlay->SendRequest();
    const auto calls = fake_.Calls();
    if (c.sent) {
      EXPECT_NE(std::find(calls.begin(), calls.end(), c.sent), calls.end()) << c.name;
      // The page closes as soon as the request is sent, even when the answer is an error, as with
      // no_account.
      EXPECT_FALSE(overlay->adding());
    } else {
      EXPECT_EQ(calls.size(), 2u);
      EXPECT_TRUE(overlay->adding());  // the page stays open
    }
    EXPECT_EQ(overlay->message().text, c.message);
    EXPECT_EQ(overlay->message().error, c.error);
  }
}

TEST_F(OverlayTest, TheOnScreenKeyboard) {
  auto overlay = Open();
  overlay->Act(false);
  overlay->PressKey();  // row 1, column 0: Q, upper case at first
  EXPECT_EQ(overlay->add_name(), "Q");
  // Upper case stays on after a letter; it does not switch itself off.
  EXPECT_TRUE(overlay->add_shift());
}

TEST(OverlayFriends, SortedFavouritesFirstThenPlayingOnlineAndOthersByName) {
  // The favourite yan comes first although offline, then bob who plays, then am and amy who are
  // online, and zed last. The name decides within a group, and "am" sorts before the longer "amy".
  std::vector<vastrel::Friend> friends = {Friend(1, "zed", false, false), Friend(2, "amy", true, false),
                                          Friend(3, "bob", true, true), Friend(4, "yan", false, false, false, true),
                                          Friend(5, "am", true, false)};
  std::vector<std::string> names;
  for (const auto& f : overlay::SortedFriends(friends)) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"yan", "bob", "am", "amy", "zed"}));
}

TEST(OverlayFriends, LastSeenTexts) {
  const std::int64_t now = 1798761600;  // 2027-01-01T00:00:00Z
  struct Case {
    const char* iso;
    std::int64_t now;
    const char* line;
  };
  // Times are rounded down to the largest whole unit, with one minute as the least: 30 s read as 1
  // min. Fractions of a second are ignored, which is why 23:00:00.123 already counts as a full
  // hour. A text that is not a time gives "Offline" instead of a wrong age.
  const Case cases[] = {
      {"2026-12-31T23:59:30Z", now, "Last seen 1 min ago"},
      {"2026-12-31T23:01:00Z", now, "Last seen 59 min ago"},
      {"2026-12-31T23:00:00.123Z", now, "Last seen 1 h ago"},
      {"2026-12-29T00:00:00Z", now, "Last seen 3 d ago"},
      {"2027-01-02T00:00:00Z", now, "Last seen 1 min ago"},  // in the future: never below a minute
      {"yesterday", now, "Offline"},
      {"", now, "Offline"},
  };
  for (const Case& c : cases) {
    vastrel::Friend f;
    f.last_seen = c.iso;
    EXPECT_EQ(overlay::FriendLine(1, f, c.now), c.line) << c.iso;
  }
  // Busy goes first and hides that the room is open, but the game is still named when it is this
  // one.
  vastrel::Friend busy = Friend(1, "b", true, true, true);
  busy.busy = true;
  EXPECT_EQ(overlay::FriendLine(1, busy, now), "Busy · playing Dunmere 3");
  // With another title the friend plays something else, so the line does not name this game.
  busy.title_id = 1;
  EXPECT_EQ(overlay::FriendLine(1, busy, now), "Busy");
  vastrel::Friend open = Friend(1, "o", true, true, true);
  EXPECT_EQ(overlay::FriendLine(1, open, now), "Playing Dunmere 3 · open room");
  open.joinable = false;
  EXPECT_EQ(overlay::FriendLine(1, open, now), "Playing Dunmere 3 · invite only");
  open.title_id = 2;
  EXPECT_EQ(overlay::FriendLine(1, open, now), "Playing");
  // A friend whose title the service did not tell plays no known game, even
  // with the registry's placeholder of zeros passed for this game's.
  open.title_id = 0;
  open.joinable = true;
  EXPECT_EQ(overlay::FriendLine(1, open, now), "Playing");
  ASSERT_TRUE(rex::cvar::SetFlagByName("vastrel_title_id", "00000000"));
  EXPECT_EQ(overlay::FriendLine(1, open, now), "Playing");
  EXPECT_FALSE(vastrel::PlaysThisGame(0));
  EXPECT_TRUE(vastrel::PlaysThisGame(vastrel::TitleId()));
  ASSERT_TRUE(rex::cvar::SetFlagByName("vastrel_title_id", ""));
  EXPECT_EQ(overlay::FriendLine(3, Friend(1, "g", true, false), now), "Online");
  vastrel::Friend german;
  // Two hours before now. The number's place and the unit come from the translated pattern.
  german.last_seen = "2026-12-31T22:00:00Z";
  EXPECT_EQ(overlay::FriendLine(3, german, now), "Zuletzt gesehen vor 2 Std.");
  EXPECT_EQ(overlay::FriendLine(6, german, now), "Visto 2 h fa");
}

TEST(OverlayTexts, EveryListedLanguageHasItsOwnAndTheRestReadEnglish) {
  using namespace overlay_texts;
  // Numbers without a translation fall back to English instead of failing, whether they lie below,
  // between or above the listed ones.
  for (std::uint32_t language : {0u, 1u, 10u, 13u, 99u, 102u}) {
    EXPECT_STREQ(LocalizedTexts(language).friends, "Friends") << language;
    EXPECT_STREQ(LocalizedAddTexts(language).add_friend, "Add friend") << language;
    EXPECT_STREQ(NavigateText(language), "Navigate") << language;
  }
  EXPECT_STREQ(LocalizedTexts(100).friends, "Přátelé");
  EXPECT_STREQ(LocalizedTexts(101).friends, "Barátok");
  EXPECT_STREQ(LocalizedSettingsTexts(101).tab, "Beállítások");
  // Some languages share one word here, so this text is compared in pairs and is left out of the
  // loop that expects a difference from English.
  EXPECT_STREQ(NavigateText(5), NavigateText(9));
  EXPECT_STREQ(NavigateText(2), NavigateText(8));
  for (std::uint32_t language : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 11u, 12u, 100u, 101u}) {
    EXPECT_STREQ(LocalizedTexts(language).title, "Vastrel");
    // A text equal to the English one would mean that a translation was left out of the table.
    EXPECT_STRNE(LocalizedTexts(language).failed, LocalizedTexts(1).failed) << language;
    EXPECT_STRNE(LocalizedAddTexts(language).bad_name, LocalizedAddTexts(1).bad_name) << language;
    EXPECT_STRNE(LocalizedAvailabilityTexts(language).label, LocalizedAvailabilityTexts(1).label) << language;
    EXPECT_STRNE(LocalizedSettingsTexts(language).menu, LocalizedSettingsTexts(1).menu) << language;
    // One placeholder of the same kind in every pattern.
    for (const char* pattern : {LocalizedTexts(language).failed, LocalizedTexts(language).invites_you,
                                LocalizedTexts(language).last_seen, LocalizedAddTexts(language).sent}) {
      const std::string p = pattern;
      EXPECT_NE(p.find("%s"), std::string::npos) << pattern;
      // First and last percent sign are the same, so there is exactly one. A second one would make
      // the formatting read an argument that is not passed.
      EXPECT_EQ(p.find('%'), p.rfind('%')) << pattern;
    }
    for (const char* pattern : {LocalizedTexts(language).minutes, LocalizedTexts(language).hours}) {
      EXPECT_NE(std::string(pattern).find("%d"), std::string::npos) << pattern;
    }
  }
}

}  // namespace
}  // namespace tolva
