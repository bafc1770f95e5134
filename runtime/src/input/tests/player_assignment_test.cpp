#include "input/player_assignment.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tolva::input {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using rex::input::ControllerSubtype;

const DeviceInfo kKeyboard{kKeyboardDevice, 0, "Keyboard and mouse", "", true, ControllerSubtype::kUnknown};
const DeviceInfo kPadA{{1}, 0, "Pad A", "xbox-model", false, ControllerSubtype::kXbox};
const DeviceInfo kPadB{{2}, 1, "Pad B", "xbox-model", false, ControllerSubtype::kXbox};
const DeviceInfo kPadC{{3}, 2, "Pad C", "ps-model", false, ControllerSubtype::kPlayStation};
// Made up by the SDK; never assigned.
const DeviceInfo kVirtual{{9}, 0, "Virtual pad", "", true, ControllerSubtype::kUnknown};

DeviceInfo Replugged(const DeviceInfo& device, std::uint64_t new_id) {
  DeviceInfo out = device;
  out.id = {new_id};
  out.name = device.name + " again";
  return out;
}

class PlayerAssignmentTest : public ::testing::Test {
 protected:
  PlayerAssignment players{[this](const std::string& line) { log.push_back(line); },
                           [this](std::uint32_t mask) { signed_in.push_back(mask); },
                           [this](std::uint32_t mask) { connected.push_back(mask); }};
  std::vector<std::string> log;
  std::vector<std::uint32_t> signed_in;
  std::vector<std::uint32_t> connected;

  // Device name -> player, in slot order.
  std::vector<std::pair<std::string, int>> Owners() const {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& slot : players.Slots()) out.emplace_back(slot.device.name, slot.player);
    return out;
  }
  std::vector<DeviceId> Feeding(std::uint32_t user) const {
    std::vector<DeviceId> out{{99}};  // the assignment clears what it is given
    players.DevicesForUser(user, out);
    return out;
  }
  void Clear() {
    log.clear();
    signed_in.clear();
    connected.clear();
  }
  // Keyboard and pad A with player 1, pad B with player 2.
  void TwoPlayers() {
    players.OnDevicesChanged({kKeyboard, kPadA, kPadB});
    players.OnActive(0, kPadA.id);
    ASSERT_TRUE(players.Move(kPadB.id, +1));
    Clear();
  }
};

TEST_F(PlayerAssignmentTest, OutsideCoopEveryDevicePlaysPlayerOne) {
  players.OnDevicesChanged({kPadA, kVirtual, kPadB, kKeyboard});
  EXPECT_THAT(Owners(), ElementsAre(std::pair{"Pad A", 0}, std::pair{"Pad B", 0},
                                    std::pair{"Keyboard and mouse", 0}));
  EXPECT_TRUE(players.Slots()[2].keyboard);
  EXPECT_FALSE(players.Slots()[0].keyboard);
  EXPECT_THAT(Feeding(0), ElementsAre(kPadA.id, kVirtual.id, kPadB.id, kKeyboard.id));
  for (std::uint32_t user : {1u, 2u, 3u, 4u, 100u}) EXPECT_THAT(Feeding(user), IsEmpty()) << user;
  EXPECT_EQ(players.Players(), 1);
  EXPECT_EQ(players.AvailablePlayers(), 2);
  EXPECT_EQ(players.WaitingPlayers(), 0u);
  EXPECT_THAT(log, IsEmpty());
  EXPECT_THAT(signed_in, IsEmpty());  // no report outside co-op
}

TEST_F(PlayerAssignmentTest, AKeyboardOnlyIsNotMistakenForTheKeyboardDevice) {
  // The keyboard identifier on a real device, and a synthetic device with another identifier.
  DeviceInfo real_with_keyboard_id{kKeyboardDevice, 0, "Odd pad", "odd", false, ControllerSubtype::kUnknown};
  players.OnDevicesChanged({real_with_keyboard_id, kVirtual});
  ASSERT_EQ(players.Slots().size(), 1u);
  EXPECT_FALSE(players.Slots()[0].keyboard);
}

TEST_F(PlayerAssignmentTest, MovingAPadStartsCoopWithTheLastUsedPadStayingWithPlayerOne) {
  struct Case {
    DeviceId last_used;  // by player 1
    DeviceId moved;
    std::vector<std::pair<std::string, int>> want;
    std::vector<std::string> want_log;
  };
  const Case cases[] = {
      {kPadA.id, kPadB.id,
       {{"Keyboard and mouse", 0}, {"Pad A", 0}, {"Pad B", 1}},
       {"Local co-op starts", "Keyboard and mouse -> player 1", "Pad A -> player 1", "Pad B -> nobody",
        "Pad B -> player 2"}},
      {kPadB.id, kPadA.id,
       {{"Keyboard and mouse", 0}, {"Pad A", 1}, {"Pad B", 0}},
       {"Local co-op starts", "Keyboard and mouse -> player 1", "Pad A -> nobody", "Pad B -> player 1",
        "Pad A -> player 2"}},
      // Nothing used yet: the first pad stays.
      {DeviceId::kInvalid, kPadB.id,
       {{"Keyboard and mouse", 0}, {"Pad A", 0}, {"Pad B", 1}},
       {"Local co-op starts", "Keyboard and mouse -> player 1", "Pad A -> player 1", "Pad B -> nobody",
        "Pad B -> player 2"}},
  };
  for (const Case& c : cases) {
    PlayerAssignment fresh([this](const std::string& line) { log.push_back(line); },
                           [this](std::uint32_t mask) { signed_in.push_back(mask); },
                           [this](std::uint32_t mask) { connected.push_back(mask); });
    Clear();
    fresh.OnDevicesChanged({kKeyboard, kPadA, kPadB});
    if (c.last_used != DeviceId::kInvalid) fresh.OnActive(0, c.last_used);
    ASSERT_TRUE(fresh.Move(c.moved, +1));
    std::vector<std::pair<std::string, int>> owners;
    for (const auto& slot : fresh.Slots()) owners.emplace_back(slot.device.name, slot.player);
    EXPECT_EQ(owners, c.want);
    EXPECT_EQ(log, c.want_log);
    EXPECT_THAT(signed_in, ElementsAre(3u));
    EXPECT_THAT(connected, ElementsAre(3u));
    EXPECT_EQ(fresh.Players(), 2);
    std::vector<DeviceId> second;
    fresh.DevicesForUser(1, second);
    EXPECT_THAT(second, ElementsAre(c.moved));
  }
}

TEST_F(PlayerAssignmentTest, ActivityOfOtherUsersAndSyntheticDevicesIsNotRemembered) {
  players.OnDevicesChanged({kKeyboard, kPadA, kPadB, kVirtual});
  players.OnActive(0, kPadB.id);
  players.OnActive(1, kPadA.id);       // another user
  players.OnActive(0, kVirtual.id);    // synthetic
  players.OnActive(0, DeviceId{123});  // absent
  players.BeginEditing();
  EXPECT_THAT(Owners(), ElementsAre(std::pair{"Keyboard and mouse", 0}, std::pair{"Pad A", -1},
                                    std::pair{"Pad B", 0}));
}

TEST_F(PlayerAssignmentTest, AnUnpluggedLastUsedPadIsForgotten) {
  players.OnDevicesChanged({kPadA, kPadB});
  players.OnActive(0, kPadB.id);
  players.OnDevicesChanged({kPadA});
  players.OnDevicesChanged({kPadA, kPadB});  // same identifier again
  players.BeginEditing();
  EXPECT_THAT(Owners(), ElementsAre(std::pair{"Pad A", 0}, std::pair{"Pad B", -1}));
}

TEST_F(PlayerAssignmentTest, PlayerOneIsNeverLeftWithoutADevice) {
  struct Case {
    std::vector<DeviceInfo> devices;
    DeviceId moved;
    int direction;
    bool want_moved;
    std::vector<std::pair<std::string, int>> want;  // after the move
  };
  const Case cases[] = {
      // A single pad: co-op, started by the attempt, is off again afterwards.
      {{kPadA}, kPadA.id, +1, false, {{"Pad A", 0}}},
      {{kPadA}, kPadA.id, -1, false, {{"Pad A", 0}}},
      {{kPadA}, kPadA.id, +5, false, {{"Pad A", 0}}},
      // With the keyboard device, player 1 may hand the pad over and keeps the keyboard.
      {{kKeyboard, kPadA}, kPadA.id, +1, true, {{"Keyboard and mouse", 0}, {"Pad A", 1}}},
      {{kKeyboard, kPadA}, kKeyboard.id, +1, true, {{"Keyboard and mouse", 1}, {"Pad A", 0}}},
      // To nobody: player 1 keeps the keyboard, nobody else plays, so co-op ends at once.
      {{kKeyboard, kPadA}, kPadA.id, -1, true, {{"Keyboard and mouse", 0}, {"Pad A", 0}}},
      {{kKeyboard}, kKeyboard.id, +1, false, {{"Keyboard and mouse", 0}}},
  };
  for (const Case& c : cases) {
    PlayerAssignment fresh(nullptr, nullptr, nullptr);
    fresh.OnDevicesChanged(c.devices);
    EXPECT_EQ(fresh.Move(c.moved, c.direction), c.want_moved) << c.moved.value << " " << c.direction;
    std::vector<std::pair<std::string, int>> owners;
    for (const auto& slot : fresh.Slots()) owners.emplace_back(slot.device.name, slot.player);
    EXPECT_EQ(owners, c.want) << c.moved.value << " " << c.direction;
  }
}

TEST_F(PlayerAssignmentTest, AFailedMoveEndsTheCoopItStartedAndSaysSo) {
  players.OnDevicesChanged({kPadA});
  EXPECT_FALSE(players.Move(kPadA.id, +1));
  EXPECT_THAT(log, ElementsAre("Local co-op starts", "Pad A -> player 1",
                               "Back to one player: every device plays player 1"));
  EXPECT_THAT(signed_in, IsEmpty());
  EXPECT_THAT(connected, IsEmpty());
}

TEST_F(PlayerAssignmentTest, MovesThatCannotHappenChangeNothing) {
  players.OnDevicesChanged({kKeyboard, kPadA, kVirtual});
  EXPECT_FALSE(players.Move(kPadA.id, 0));
  EXPECT_FALSE(players.Move(DeviceId{77}, +1));
  EXPECT_FALSE(players.Move(kVirtual.id, +1));
  EXPECT_THAT(log, IsEmpty());
  EXPECT_EQ(players.Players(), 1);
}

TEST_F(PlayerAssignmentTest, ADeviceJumpsOverPlayersHoldingItsKindBothWays) {
  TwoPlayers();  // keyboard and A: player 1; B: player 2
  // Pad C arrives unowned; +1 jumps over players 1 and 2, who hold pads, and runs out.
  players.OnDevicesChanged({kKeyboard, kPadA, kPadB, kPadC});
  EXPECT_FALSE(players.Move(kPadC.id, +1));
  // The keyboard goes to player 2, who holds no keyboard; player 1 keeps pad A.
  EXPECT_TRUE(players.Move(kKeyboard.id, +1));
  // B moving down jumps over player 1 (a pad) to nobody.
  EXPECT_TRUE(players.Move(kPadB.id, -1));
  EXPECT_THAT(Owners(), ElementsAre(std::pair{"Keyboard and mouse", 1}, std::pair{"Pad A", 0},
                                    std::pair{"Pad B", -1}, std::pair{"Pad C", -1}));
  EXPECT_THAT(Feeding(1), ElementsAre(kKeyboard.id));
}

TEST_F(PlayerAssignmentTest, AnUnpluggedPadIsWaitedForAndComesBackWithoutTheMenu) {
  TwoPlayers();
  players.OnDevicesChanged({kKeyboard, kPadA});
  EXPECT_THAT(log, ElementsAre("Pad B of player 2 disconnected"));
  EXPECT_THAT(signed_in, IsEmpty());      // player 2 stays signed in (mask 3 unchanged)
  EXPECT_THAT(connected, ElementsAre(1u));
  EXPECT_EQ(players.WaitingPlayers(), 2u);
  ASSERT_TRUE(players.LostDevice(1));
  EXPECT_EQ(players.LostDevice(1)->name, "Pad B");
  EXPECT_FALSE(players.LostDevice(0));
  EXPECT_EQ(players.Players(), 1);
  EXPECT_EQ(players.AvailablePlayers(), 2);  // the waiting player keeps a column
  EXPECT_THAT(Feeding(1), IsEmpty());

  // Another model is not taken for it.
  players.OnDevicesChanged({kKeyboard, kPadA, kPadC});
  EXPECT_THAT(Owners().back(), (std::pair<std::string, int>{"Pad C", -1}));
  EXPECT_EQ(players.WaitingPlayers(), 2u);

  Clear();
  const DeviceInfo back = Replugged(kPadB, 20);
  players.OnDevicesChanged({kKeyboard, kPadA, kPadC, back});
  EXPECT_THAT(log, ElementsAre("Pad B again -> player 2"));
  EXPECT_THAT(connected, ElementsAre(3u));
  EXPECT_EQ(players.WaitingPlayers(), 0u);
  EXPECT_FALSE(players.LostDevice(1));
  EXPECT_THAT(Feeding(1), ElementsAre(back.id));
  EXPECT_EQ(players.Players(), 2);
}

TEST_F(PlayerAssignmentTest, APadOfALostModelGoesToTheFirstWaitingPlayerWithoutAPad) {
  TwoPlayers();  // A (player 1) and B (player 2) are of one model
  players.OnDevicesChanged({kKeyboard});
  EXPECT_EQ(players.WaitingPlayers(), 2u);  // player 1 still holds the keyboard
  ASSERT_TRUE(players.LostDevice(1));
  EXPECT_FALSE(players.LostDevice(0));      // holds something
  Clear();
  const DeviceInfo first = Replugged(kPadA, 30), second = Replugged(kPadA, 31), third = Replugged(kPadA, 32);
  players.OnDevicesChanged({kKeyboard, first});
  players.OnDevicesChanged({kKeyboard, first, second});
  players.OnDevicesChanged({kKeyboard, first, second, third});
  EXPECT_THAT(log, ElementsAre("Pad A again -> player 1", "Pad A again -> player 2", "Pad A again -> nobody"));
  EXPECT_THAT(Feeding(0), ElementsAre(kKeyboard.id, first.id));
  EXPECT_THAT(Feeding(1), ElementsAre(second.id));
}

TEST_F(PlayerAssignmentTest, TheKeyboardDeviceComesBackToPlayerOne) {
  TwoPlayers();
  players.OnDevicesChanged({kPadA, kPadB});
  EXPECT_THAT(log, ElementsAre("Keyboard and mouse of player 1 disconnected"));
  EXPECT_EQ(players.WaitingPlayers(), 0u);  // only real pads are remembered
  Clear();
  players.OnDevicesChanged({kPadA, kPadB, kKeyboard});
  EXPECT_THAT(log, ElementsAre("Keyboard and mouse -> player 1"));
}

TEST_F(PlayerAssignmentTest, UnpluggingNeverEndsCoop) {
  TwoPlayers();
  players.OnDevicesChanged({kKeyboard, kPadA});
  players.OnDevicesChanged({kKeyboard});
  players.OnDevicesChanged({});
  EXPECT_EQ(players.WaitingPlayers(), 3u);  // player 1 holds nothing now either
  EXPECT_EQ(connected.back(), 0u);
  EXPECT_THAT(log, ::testing::Not(::testing::Contains("Back to one player: every device plays player 1")));
}

TEST_F(PlayerAssignmentTest, WhileBlockedOnlyMadeUpDevicesReachConnectedUsers) {
  players.OnDevicesChanged({kKeyboard, kPadA, kVirtual, kPadB});
  players.SetBlocked(true);
  EXPECT_THAT(Feeding(0), ElementsAre(kVirtual.id));
  EXPECT_THAT(Feeding(1), IsEmpty());
  ASSERT_TRUE(players.Move(kPadB.id, +1));
  EXPECT_THAT(Feeding(0), ElementsAre(kVirtual.id));
  EXPECT_THAT(Feeding(1), ElementsAre(kVirtual.id));
  EXPECT_THAT(Feeding(2), IsEmpty());
  players.SetBlocked(false);
  EXPECT_THAT(Feeding(0), ElementsAre(kKeyboard.id, kPadA.id, kVirtual.id));
  EXPECT_THAT(Feeding(1), ElementsAre(kPadB.id));
}

TEST_F(PlayerAssignmentTest, EachMenuHoldsItsOwnBlockAndThePadsAreFreeOnlyWhenNoneHolds) {
  players.OnDevicesChanged({kKeyboard, kPadA, kVirtual});
  int versus = 0, overlay = 0;
  players.SetBlocked(true, &versus);
  players.SetBlocked(true, &overlay);
  players.SetBlocked(true, &overlay);  // held once however often it asks
  // The top menu closes: the one under it still holds the pads.
  players.SetBlocked(false, &overlay);
  EXPECT_TRUE(players.Blocked());
  EXPECT_THAT(Feeding(0), ElementsAre(kVirtual.id));
  // A release by a menu that holds nothing changes nothing.
  players.SetBlocked(false, &overlay);
  EXPECT_TRUE(players.Blocked());
  players.SetBlocked(false, &versus);
  EXPECT_FALSE(players.Blocked());
  EXPECT_THAT(Feeding(0), ElementsAre(kKeyboard.id, kPadA.id, kVirtual.id));
}

TEST_F(PlayerAssignmentTest, MadeUpDevicesFollowPlayerOneOnlyWhileConnected) {
  TwoPlayers();
  players.OnDevicesChanged({kKeyboard, kPadA, kPadB, kVirtual});
  EXPECT_THAT(Feeding(0), ElementsAre(kKeyboard.id, kPadA.id, kVirtual.id));
  // Player 1 loses everything real: the made-up device no longer plays for it.
  players.OnDevicesChanged({kPadB, kVirtual});
  EXPECT_THAT(Feeding(0), IsEmpty());
}

TEST_F(PlayerAssignmentTest, GivesOnlyUnownedRealPadsToPlayersWithoutOne) {
  players.OnDevicesChanged({kKeyboard, kPadA, kPadB, kPadC});
  EXPECT_FALSE(players.Give(kPadB.id, 1));  // outside co-op
  players.BeginEditing();                  // A stays with player 1, B and C with nobody
  Clear();
  struct Case {
    DeviceId id;
    int player;
    bool want;
  };
  const Case cases[] = {
      {kPadA.id, 1, false},      // already a player's
      {kKeyboard.id, 1, false},  // not a real pad
      {kPadB.id, 2, false},      // only players 1 and 2 wait in the notices
      {kPadB.id, -1, false},
      {kPadB.id, 0, false},      // player 1 has a pad
      {DeviceId{55}, 1, false},  // absent
      {kPadB.id, 1, true},
      {kPadC.id, 1, false},      // player 2 has one now
  };
  for (const Case& c : cases) EXPECT_EQ(players.Give(c.id, c.player), c.want) << c.id.value << " " << c.player;
  EXPECT_THAT(log, ElementsAre("Pad B -> player 2"));
  EXPECT_THAT(signed_in, ElementsAre(3u));
}

TEST_F(PlayerAssignmentTest, TheMenuKeepsCoopOpenUntilItCloses) {
  players.OnDevicesChanged({kKeyboard, kPadA, kPadB});
  EXPECT_FALSE(players.Editing());
  players.BeginEditing();
  EXPECT_TRUE(players.Editing());
  EXPECT_THAT(Owners(), ElementsAre(std::pair{"Keyboard and mouse", 0}, std::pair{"Pad A", 0},
                                    std::pair{"Pad B", -1}));
  EXPECT_THAT(signed_in, IsEmpty());
  // Moving back and forth inside the menu keeps co-op on even with one player left.
  ASSERT_TRUE(players.Move(kPadB.id, +1));
  ASSERT_TRUE(players.Move(kPadB.id, -1));
  EXPECT_THAT(Owners().back(), (std::pair<std::string, int>{"Pad B", -1}));
  Clear();
  players.EndEditing();
  EXPECT_FALSE(players.Editing());
  EXPECT_THAT(log, ElementsAre("Back to one player: every device plays player 1"));
  EXPECT_THAT(Owners().back(), (std::pair<std::string, int>{"Pad B", 0}));
  EXPECT_THAT(signed_in, IsEmpty());  // already back at 1 after the move out
  EXPECT_THAT(connected, IsEmpty());
}

TEST_F(PlayerAssignmentTest, ClosingTheMenuKeepsCoopWithASecondPlayer) {
  players.OnDevicesChanged({kKeyboard, kPadA, kPadB});
  players.BeginEditing();
  ASSERT_TRUE(players.Move(kPadB.id, +1));
  players.EndEditing();
  EXPECT_EQ(players.Players(), 2);
  EXPECT_THAT(signed_in, ElementsAre(3u));
}

TEST(LocalPlayerName, CutsTheNameToFitTheSuffixInFifteenBytes) {
  struct Case {
    std::string name;
    std::uint32_t index;
    std::string want;
  };
  const Case cases[] = {
      {"Mira", 0, "Mira"},
      {"Mira", 1, "Mira (1)"},
      {"ABCDEFGHIJKLMNOPQRST", 0, "ABCDEFGHIJKLMNO"},
      {"ABCDEFGHIJKLMNOPQ", 1, "ABCDEFGHIJK (1)"},
      {"ABCDEFGHIJKLMNOPQRST", 10, "ABCDEFGHIJ (10)"},
      // No name: a plain guest name, never a bare suffix.
      {"", 1, "Guest (1)"},
      {"", 0, "Guest"},
      // A character is never cut in half: "é" takes two bytes.
      {"ABCDEFGHIJKLMNé", 0, "ABCDEFGHIJKLMN"},
      {"ABCDEFGHIJé", 1, "ABCDEFGHIJ (1)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocalPlayerName(c.name, c.index), c.want) << c.name << " " << c.index;
    EXPECT_LE(LocalPlayerName(c.name, c.index).size(), kMaxName);
  }
}

}  // namespace
}  // namespace tolva::input
