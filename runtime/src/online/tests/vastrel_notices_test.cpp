/*
 * Steps the notice queue frame by frame with a hand-moved clock and checks which card shows, when
 * it goes and what it says. Notices go into the fake service's list, Step takes them from there
 * and answers whether a card is drawn in that frame, and CardOf gives the texts of the card on
 * show. The clock and the fake are shared through the fixture, so time set by one call to Run
 * carries on into the next. The last two tests need neither and check the text helpers on plain
 * strings.
 */
#include "online/vastrel_notices.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "rex/testing/fake_vastrel.h"

namespace tolva {
namespace {

namespace vastrel = rex::system::xam::vastrel;
using Kind = vastrel::NoticeKind;
using std::chrono::milliseconds;

// The order of the parameters differs from that of the fields: from_id comes third in the struct
// but last here, because few tests set it. Inside this namespace the plain name Notice now means
// this function, so the type has to be written vastrel::Notice.
vastrel::Notice Notice(Kind kind, std::string id = {}, std::string from = "Brisk", std::uint32_t from_id = 0) {
  return {kind, std::move(id), from_id, std::move(from)};
}

class NoticesTest : public ::testing::Test {
 protected:
  // Just inv-1 is open, so an invitation notice with another id counts as closed.
  void SetUp() override { fake_.fields.invitations = {{"inv-1", 9, "Brisk"}}; }
  void Queue(std::vector<vastrel::Notice> notices) {
    // The list is shared with the service's side, so it is filled under the fake's own mutex.
    std::lock_guard lock(fake_.mutex);
    for (auto& n : notices) fake_.fields.notices.push_back(std::move(n));
  }
  // Steps frames every 50 ms up to `seconds` later; answers whether the last one draws.
  bool Run(double seconds) {
    // With 0 seconds no frame runs and the answer is false.
    bool drawn = false;
    const auto end = now_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(seconds));
    // The last step may pass the end by less than 50 ms, and now_ keeps that time: Run(0.12) moves
    // the clock by 0.15 s.
    while (now_ < end) {
      now_ += milliseconds(50);
      drawn = notices_.Step(now_);
    }
    return drawn;
  }

  rex::testing::FakeVastrel fake_;
  // Declared before notices_, which gets its address: members are destroyed in reverse order, so
  // the pointer outlives the object that holds it. Taking the address of notices_ before it is
  // constructed is fine as long as nobody uses it yet.
  VastrelNotices* owner_ = &notices_;
  VastrelNotices notices_{nullptr, nullptr, nullptr, 1, nullptr, nullptr, &owner_};
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point(std::chrono::hours(1));
};

TEST_F(NoticesTest, EachNoticeShowsForItsTimeThenLeavesAndTheNextWaitsAGap) {
  Queue({Notice(Kind::kInvitation, "inv-1"), Notice(Kind::kFriendOnline), Notice(Kind::kServiceNotice, "Hello")});
  ASSERT_TRUE(notices_.Step(now_));
  EXPECT_EQ(notices_.shown()->notice.kind, Kind::kInvitation);
  EXPECT_EQ(notices_.OverlayPage(), vastrel::OverlayPage::kInvitations);
  // The notice on show has left the queue, so two of the three still wait.
  EXPECT_EQ(notices_.queued(), 2u);
  struct Step {
    double after;  // seconds since the last step
    bool drawn;
    std::optional<Kind> shown;
  };
  // The times add up over the rows. The invitation starts to leave at 12.0 s, is gone at 12.5 and
  // the gap ends at 12.9. The rows stop at 11.9, 12.1, 12.5, 12.8 and 12.95 s, on both sides of
  // those moments. A leaving card still counts as shown and drawn.
  const Step steps[] = {
      {11.9, true, Kind::kInvitation},   // 12 s for an invitation
      {0.2, true, Kind::kInvitation},    // leaving, 0.5 s
      {0.4, false, std::nullopt},        // gone; the 0.4 s gap
      {0.3, false, std::nullopt},
      {0.15, true, Kind::kFriendOnline},  // 7 s
      {7.0, true, Kind::kFriendOnline},
      {0.5, false, std::nullopt},
      {0.5, true, Kind::kServiceNotice},  // 12 s
      {11.8, true, Kind::kServiceNotice},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(Run(s.after), s.drawn) << s.after;
    if (s.shown) {
      ASSERT_TRUE(notices_.shown());
      EXPECT_EQ(notices_.shown()->notice.kind, *s.shown);
    } else {
      EXPECT_FALSE(notices_.shown());
    }
  }
}

TEST_F(NoticesTest, AnInvitationThatClosedMeanwhileIsSkipped) {
  Queue({Notice(Kind::kInvitation, "gone"), Notice(Kind::kFriendJoined, "", "Quill")});
  EXPECT_FALSE(notices_.Step(now_));  // dropped, nothing drawn this frame
  EXPECT_FALSE(notices_.shown());
  // One frame later is enough: the gap follows a card that was shown, and the dropped invitation
  // never was.
  EXPECT_TRUE(notices_.Step(now_ + milliseconds(16)));
  EXPECT_EQ(notices_.CardOf().name, "Quill");
  EXPECT_EQ(notices_.CardOf().detail, "joined your room");
}

TEST_F(NoticesTest, WhileTheOverlayIsOpenNoticesWaitAndTheShownOneFolds) {
  Queue({Notice(Kind::kFriendOnline)});
  ASSERT_TRUE(notices_.Step(now_));
  fake_.fields.overlay_shown = true;
  Queue({Notice(Kind::kFriendRequest)});
  // Opening the overlay starts the leaving early, well before the card's 7 s are over. After 0.2 s
  // of the 0.5 s it is still drawn.
  EXPECT_TRUE(Run(0.2));
  EXPECT_TRUE(notices_.shown()->leaving.has_value());
  EXPECT_FALSE(Run(5));
  EXPECT_FALSE(notices_.shown());
  // The friend request was neither shown nor dropped in those 5 s. It comes up once the overlay is
  // closed again.
  EXPECT_EQ(notices_.queued(), 1u);
  fake_.fields.overlay_shown = false;
  EXPECT_TRUE(Run(0.5));
  EXPECT_EQ(notices_.CardOf().help, "Answer it from the Vastrel launcher");
}

TEST_F(NoticesTest, AcceptingAnInvitation) {
  struct Case {
    std::string result;
    const char* line;
    bool failed;
    double stays;  // seconds after the answer
  };
  // An empty result means success. A failure stays longer, 4 s against 1.5 s, and its code is
  // turned into a sentence.
  const Case cases[] = {{"", "Joining the room…", false, 1.5}, {"room_full", "The game is full", true, 4.0}};
  for (const Case& c : cases) {
    fake_.Reset();
    // Runs again after the reset so that inv-1 is in the list for both cases. Without it the
    // invitation would be skipped as closed.
    SetUp();
    // Holds the service's answer back until CompletePending, which makes the time in flight
    // visible to the test.
    fake_.fields.defer_completions = true;
    VastrelNotices notices(nullptr, nullptr, nullptr, 1, nullptr, nullptr, nullptr);
    Queue({Notice(Kind::kInvitation, "inv-1"), Notice(Kind::kFriendRequest)});
    ASSERT_TRUE(notices.Step(now_));
    EXPECT_TRUE(notices.CardOf().hints);
    ASSERT_TRUE(notices.AcceptShown());
    EXPECT_FALSE(notices.AcceptShown());  // one accept in flight
    // No end time while the answer is open, so the usual 12 s cannot take the card away under the
    // request.
    EXPECT_EQ(notices.shown()->seconds, FLT_MAX);
    auto t = now_ + std::chrono::seconds(60);  // an accept in flight keeps the card
    EXPECT_TRUE(notices.Step(t));
    EXPECT_EQ(notices.CardOf().detail, "Joining the room…");
    EXPECT_FALSE(notices.CardOf().hints);
    fake_.CompletePending(c.result);
    EXPECT_TRUE(notices.Step(t));
    EXPECT_EQ(notices.CardOf().detail, c.line);
    EXPECT_EQ(notices.CardOf().failed, c.failed);
    // The time is counted from when the card appeared, not from the answer: answered at 60 s, a
    // success ends at 61.5 and a failure at 64. The two steps below check 10 ms before and after
    // that end.
    EXPECT_NEAR(notices.shown()->seconds, 60 + c.stays, 1e-3);
    EXPECT_TRUE(notices.Step(t + milliseconds(static_cast<int>(c.stays * 1000) - 10)));
    EXPECT_FALSE(notices.shown()->leaving);
    EXPECT_TRUE(notices.Step(t + milliseconds(static_cast<int>(c.stays * 1000) + 10)));
    EXPECT_TRUE(notices.shown()->leaving);
    const auto calls = fake_.Calls();
    // The second AcceptShown must not have reached the service either.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AcceptInvitation(inv-1)"), 1);
  }
}

TEST_F(NoticesTest, OnlyAShownInvitationThatIsNotLeavingCanBeAccepted) {
  EXPECT_FALSE(notices_.AcceptShown());  // nothing shown
  Queue({Notice(Kind::kFriendRequest), Notice(Kind::kInvitation, "inv-1")});
  ASSERT_TRUE(notices_.Step(now_));
  EXPECT_FALSE(notices_.AcceptShown());
  Run(8);
  ASSERT_TRUE(notices_.shown());
  // Starts the leaving at once. The card is still there while it goes, which is why shown() alone
  // does not decide whether it can be accepted.
  notices_.Dismiss();
  EXPECT_TRUE(notices_.shown()->leaving);
  EXPECT_FALSE(notices_.AcceptShown());
  const auto calls = fake_.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "AcceptInvitation(inv-1)"), 0);
}

TEST_F(NoticesTest, CardsOfEveryKind) {
  struct Case {
    vastrel::Notice notice;
    std::uint32_t language;
    VastrelNotices::Card card;
  };
  const std::string long_text(200, 'x');
  // The fields change their meaning with the kind. The id is the message of a service notice, the
  // error code of a refused join and the event of a warning; from is "game" or "all" and picks the
  // wording; from_id holds the minutes of a warning. Both 0 and 1 minutes read "in a minute", and
  // an event without texts of its own, such as "anything", reads as maintenance.
  const Case cases[] = {
      {Notice(Kind::kHostLeft), 1, {"MATCH", "The match has ended", "", "", false, false}},
      {Notice(Kind::kJoinRefused, "room_full"), 1, {"Vastrel", "The game is full", "", "", false, false}},
      {Notice(Kind::kMapNotShared), 1, {"MATCH", "A player in the lobby does not have this map", "", "", false, false}},
      {Notice(Kind::kServiceNotice, "Back at noon", "game"), 1, {"VASTREL", "Vastrel · Dunmere 3", "Back at noon", "", false, false}},
      {Notice(Kind::kServiceNotice, "Hi", "all"), 1, {"VASTREL", "Vastrel · for everyone", "Hi", "", false, false}},
      {Notice(Kind::kServiceWarning, "game_off", "game", 5), 1,
       {"VASTREL", "Online play of Dunmere 3 switches off", "in 5 min", "Its rooms close then.", false, false}},
      {Notice(Kind::kServiceWarning, "game_off", "game", 1), 1,
       {"VASTREL", "Online play of Dunmere 3 switches off", "in a minute", "Its rooms close then.", false, false}},
      {Notice(Kind::kServiceWarning, "maintenance", "game", 0), 1,
       {"VASTREL", "Dunmere 3 online goes into maintenance", "in a minute",
        "Rooms already open go on; new rooms wait until it ends.", false, false}},
      {Notice(Kind::kServiceWarning, "anything", "all", 30), 1,
       {"VASTREL", "Vastrel goes into maintenance", "in 30 min",
        "Rooms already open go on; new rooms wait until it ends.", false, false}},
      {Notice(Kind::kServiceWarning, "restart", "all", 9), 3,
       {"VASTREL", "Vastrel startet neu", "in 9 Min.",
        "Neue Räume pausieren, bis es zurück ist. Offene Räume haben bis zu 30 Minuten Zeit.", false, false}},
      {Notice(Kind::kServiceWarning, "close_rooms", "game", 12), 101,
       {"VASTREL", "A Dunmere 3 szobái bezárnak", "12 perc múlva", "Fejezd be előtte a meccset.", false, false}},
  };
  for (const Case& c : cases) {
    fake_.Reset();
    // The language is fixed at construction, so each case needs its own object.
    VastrelNotices notices(nullptr, nullptr, nullptr, c.language, nullptr, nullptr, nullptr);
    Queue({c.notice});
    ASSERT_TRUE(notices.Step(now_));
    const auto card = notices.CardOf();
    EXPECT_EQ(card.label, c.card.label) << c.notice.id;
    EXPECT_EQ(card.name, c.card.name) << c.notice.id;
    EXPECT_EQ(card.detail, c.card.detail) << c.notice.id;
    EXPECT_EQ(card.help, c.card.help) << c.notice.id;
  }
}

TEST(NoticeTexts, AnnouncementsAreShortenedAtASpaceOrACharacter) {
  // The limit is 110 bytes. With spaces at 20 and 80 the cut goes to the later one and the space
  // itself is dropped.
  std::string at80(200, 'a');
  at80[80] = ' ';
  at80[20] = ' ';
  EXPECT_EQ(notices::Shortened(at80), at80.substr(0, 80) + "…");
  // A space at 30 would lose too much of the text, so the cut is made at 110 in the middle of the
  // word.
  std::string at30(200, 'b');
  at30[30] = ' ';
  EXPECT_EQ(notices::Shortened(at30), at30.substr(0, 110) + "…");
  // Exactly at the limit nothing is cut and no ellipsis is added.
  std::string whole(110, 'c');
  EXPECT_EQ(notices::Shortened(whole), whole);
  std::string wide;
  while (wide.size() < 150) wide += "ä";  // two bytes each, no space
  const std::string cut = notices::Shortened(wide);
  EXPECT_EQ(cut, wide.substr(0, 110) + "…");
  // The leading x shifts the two-byte characters to odd offsets. One starts at byte 109 and ends
  // after 110, so the cut goes back to 109; in the string above, 110 was already a boundary.
  std::string odd = "x" + wide;  // byte 110 falls inside a character
  EXPECT_EQ(notices::Shortened(odd), odd.substr(0, 109) + "…");
}

TEST(NoticeTexts, FillDoesNotFillWhatItInserted) {
  EXPECT_EQ(notices::Fill("{game} and {game}", "game", "G"), "G and G");
  // The search goes on behind the inserted value. Starting over from the front would find the
  // placeholder again and never end.
  EXPECT_EQ(notices::Fill("{game}!", "game", "{game}"), "{game}!");
  EXPECT_EQ(notices::Fill("none", "game", "G"), "none");
}

}  // namespace
}  // namespace tolva
