/*
 * Exercises the free functions of the vastrel namespace, first with no service behind them and
 * then with a FakeVastrel alive. Without a service, reads give offline or empty defaults and
 * requests are answered "network". A living fake takes the same calls: its fields supply the
 * answers, and its call list records the requests. Nothing is handed to the functions under test,
 * so the fake's lifetime alone decides which of the two answers.
 */
#include "rex/system/xam/vastrel.h"

#include <gtest/gtest.h>

#include "rex/cvar.h"

#include "rex/testing/fake_vastrel.h"
#include "rex/testing/log_capture.h"
#include "tolva/title.h"

namespace vastrel = rex::system::xam::vastrel;

namespace {

TEST(VastrelTest, WithoutAServiceTheGameIsOfflineAndEveryJoinIsRefused) {
  rex::testing::ScopedLogCapture log;
  EXPECT_EQ(vastrel::GetStatus().state, vastrel::State::kOffline);
  EXPECT_FALSE(vastrel::GetIdentity().known);
  EXPECT_FALSE(vastrel::InRoom());
  EXPECT_FALSE(vastrel::Connected());
  EXPECT_FALSE(vastrel::ServiceReachable());
  EXPECT_FALSE(vastrel::LiveSignedIn());
  EXPECT_EQ(vastrel::SignInRefusal(), "");
  EXPECT_TRUE(vastrel::MatchTeams().empty());
  EXPECT_FALSE(vastrel::TakeLostRoom());
  EXPECT_FALSE(vastrel::DeliverMatchInvite());
  EXPECT_EQ(vastrel::JoinGame("ABCD1234"), "network");
  // HostGame gives no result to check; the call passes here by returning although no service takes
  // it.
  vastrel::HostGame(0x4D5307E6, 10, vastrel::PartyType::kJoinable);
  EXPECT_EQ(vastrel::InstallService(nullptr), nullptr);
}

// The launcher's title id names the game to the service; anything but eight
// hexadecimal digits leaves the kit's own, and the start says so.
TEST(VastrelTest, NamesTheGameByTheTitleIdTheLauncherPassesWhenItIsOne) {
  struct Case {
    const char* given;
    std::uint32_t id;
  } cases[] = {
      {"", tolva::title::kId},          {"5A10C0DE", 0x5A10C0DE},         {"5a10c0de", 0x5A10C0DE},
      {"00000001", 1},                  {"5A10C0D", tolva::title::kId},   {"5A10C0DEF", tolva::title::kId},
      {"+A10C0DE", tolva::title::kId},  {"5A10C0DG", tolva::title::kId},  {" 5A10C0D", tolva::title::kId},
      {"0x10C0DE", tolva::title::kId},  {"5A10C0D\n", tolva::title::kId},
      {"00000000", tolva::title::kId},  // the registry's placeholder: no game
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // An assertion, not an expectation: if the flag were not set, the checks below would judge the
    // value of the case before.
    ASSERT_TRUE(rex::cvar::SetFlagByName("vastrel_title_id", c.given));
    EXPECT_EQ(vastrel::TitleId(), c.id);
    // Made anew in each round and just before Start, so a message from an earlier case cannot
    // satisfy this one.
    rex::testing::ScopedLogCapture log;
    vastrel::Start();
    // Compared as a string_view because == on two char pointers would compare addresses, not text.
    const bool zero = std::string_view(c.given) == "00000000";
    // A complaint is due when some text was given and the kit's id stands all the same: "5A10C0D"
    // has seven digits and is refused, while "" passes nothing and stays quiet. This holds only
    // while no case spells out the kit's own id, which would count as refused too.
    const bool refused = *c.given && c.id == tolva::title::kId && !zero;
    EXPECT_EQ(log.Contains("is not eight hexadecimal digits: the game names itself " + std::string(tolva::title::kFolder)),
              refused);
    EXPECT_EQ(log.Contains("The title id 00000000 names no game"), zero);
  }
  // The flag outlives this test, so the last case's value is replaced before other tests run.
  ASSERT_TRUE(rex::cvar::SetFlagByName("vastrel_title_id", ""));
}

TEST(VastrelTest, NormalizesAndChecksRoomCodes) {
  struct Case {
    const char* text;
    const char* normal;
    bool valid;
    // What DisplayCode makes of the raw text: a valid code in two groups of four, an invalid one
    // just as it was typed.
    const char* shown;
  } cases[] = {
      {"abcd-efgh", "ABCDEFGH", true, "ABCD-EFGH"},
      {" 7k3m 9qzt\n", "7K3M9QZT", true, "7K3M-9QZT"},
      {"iLoO-1234", "1100" "1234", true, "1100-1234"},
      {"ABCD-EFG", "ABCDEFG", false, "ABCD-EFG"},
      {"ABCDEFGHJ", "ABCDEFGHJ", false, "ABCDEFGHJ"},
      {"ABCD-EFGU", "ABCDEFGU", false, "ABCD-EFGU"},  // U is no digit
      {"AB<D-EFGH", "AB<DEFGH", false, "AB<D-EFGH"},
      {"", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(vastrel::NormalizeCode(c.text), c.normal);
    EXPECT_EQ(vastrel::IsValidCode(vastrel::NormalizeCode(c.text)), c.valid);
    EXPECT_EQ(vastrel::DisplayCode(c.text), c.shown);
  }
  EXPECT_FALSE(vastrel::IsValidCode("abcdefgh"));  // only normalised codes are valid
}

TEST(VastrelTest, AFakeServiceAnswersWhileItLives) {
  {
    // The inner block ends the fake's life before the last two checks, which expect the answers
    // given without a service.
    rex::testing::FakeVastrel fake;
    std::vector<std::string> seen;
    fake.on_call = [&](const std::string& call) { seen.push_back(call); };
    fake.fields.connected = true;
    fake.fields.status.code = "ABCD-EFGH";
    // A count of events, not a flag: the first TakeLostRoom uses up the one, the second finds
    // none.
    fake.fields.lost_rooms = 1;
    fake.fields.join_result = "room_full";
    fake.fields.teams = {{"Ann#1"}, {"Bo"}};

    EXPECT_TRUE(vastrel::Connected());
    EXPECT_EQ(vastrel::GetStatus().code, "ABCD-EFGH");
    EXPECT_TRUE(vastrel::TakeLostRoom());
    EXPECT_FALSE(vastrel::TakeLostRoom());  // once per event
    EXPECT_EQ(vastrel::MatchTeams().size(), 2u);
    EXPECT_EQ(vastrel::JoinGame("7K3M9QZT"), "room_full");
    vastrel::HostGame(0x4D5307E6, 10, vastrel::PartyType::kInviteOnly);
    vastrel::RefreshMatchTeams(true);
    vastrel::RefreshMatchTeams(std::nullopt);
    // Only requests are recorded, in call order; reads such as Connected and GetStatus leave no
    // entry. The title id is written in hexadecimal, the party type as its number, and an absent
    // option as empty brackets.
    const std::vector<std::string> expected = {"JoinGame(7K3M9QZT)", "HostGame(4D5307E6, 10, 1)",
                                               "RefreshMatchTeams(true)", "RefreshMatchTeams()"};
    EXPECT_EQ(fake.Calls(), expected);
    EXPECT_EQ(seen, expected);

    // Reset puts the fields back to their defaults and empties the call list, but the fake still
    // lives and keeps answering.
    fake.Reset();
    EXPECT_FALSE(vastrel::Connected());
    EXPECT_TRUE(fake.Calls().empty());
  }
  EXPECT_FALSE(vastrel::Connected());
  EXPECT_EQ(vastrel::JoinGame("7K3M9QZT"), "network");
}

}  // namespace

namespace rex::system::xam::vastrel {
namespace {

TEST(VastrelTest, WithoutAServiceEveryRequestCompletesOnceAsUnreachable) {
  EXPECT_TRUE(Friends().empty());
  EXPECT_TRUE(Invitations().empty());
  EXPECT_TRUE(TakeNotices().empty());
  EXPECT_FALSE(HasOtherMembers());
  EXPECT_FALSE(OverlayShown());
  std::vector<std::string> results;
  auto done = [&](const std::string& result) { results.push_back(result); };
  JoinFriend(4, done);
  SendFriendRequest("Rook#1234", done);
  AcceptInvitation("inv-1", done);
  DeclineInvitation("inv-1", done);
  SetAvailability("busy", done);
  // Five requests, five entries: a completion that was dropped or run twice would change the
  // length. The check follows without any wait, so the completions must run before the requests
  // return.
  EXPECT_EQ(results, std::vector<std::string>(5, "network"));
  JoinFriend(4, nullptr);  // no completion asked for
  // Matchmake takes no completion, so the failure has to be in the status it returns.
  const SearchStatus search = Matchmake("versus");
  EXPECT_EQ(search.phase, SearchPhase::kFailed);
  EXPECT_EQ(search.error, "network");
  EXPECT_EQ(FollowPartySearch().state, PartySearchState::kIdle);
}

}  // namespace
}  // namespace rex::system::xam::vastrel

namespace {

// Follows a request through both modes of the fake: answered at once with request_result, or held
// until CompletePending supplies the result.
TEST(VastrelTest, AFakeServiceHoldsOrAnswersRequestsAndHandsNoticesOverOnce) {
  rex::testing::FakeVastrel fake;
  vastrel::Notice notice;
  notice.kind = vastrel::NoticeKind::kFriendRequest;
  notice.from_name = "Rook";
  fake.fields.notices = {notice};
  // Two friends with default fields; only their number is checked.
  fake.fields.friends.resize(2);
  fake.fields.request_result = "friends";
  std::vector<std::string> results;
  auto done = [&](const std::string& result) { results.push_back(result); };

  vastrel::SendFriendRequest("Rook#1234", done);
  EXPECT_EQ(results, std::vector<std::string>{"friends"});
  fake.fields.defer_completions = true;
  vastrel::AcceptInvitation("inv-7", done);
  vastrel::SetAvailability("busy", done);
  EXPECT_EQ(fake.PendingCount(), 2u);
  // One result goes to every held completion, so both waiting requests add an entry and the list
  // grows from one to three.
  fake.CompletePending("");
  EXPECT_EQ(results, (std::vector<std::string>{"friends", "", ""}));

  EXPECT_EQ(vastrel::TakeNotices().size(), 1u);
  // Taking the notices empties the list, whereas Friends only reads.
  EXPECT_TRUE(vastrel::TakeNotices().empty());
  EXPECT_EQ(vastrel::Friends().size(), 2u);
  vastrel::SetOverlayShown(true);
  EXPECT_TRUE(vastrel::OverlayShown());
  vastrel::SetSearchModes({"playlist:3", "playlist:7"});
  // Held requests stand in the list in call order like the answered one, and search modes are
  // joined by a comma without a space.
  EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"SendFriendRequest(Rook#1234)", "AcceptInvitation(inv-7)",
                                                     "SetAvailability(busy)", "SetOverlayShown(true)",
                                                     "SetSearchModes(playlist:3,playlist:7)"}));
}

}  // namespace
