/*
 * Drives the join-by-code menu without a window: tests type, paste and move the focus directly,
 * then call Step as a frame would, its argument saying whether back was pressed. FakeVastrel plays
 * the service, so a test sets the answer or the status first, acts, and then reads both the menu's
 * state and the calls the service received.
 */
#include "online/join_by_code.h"

#include <gtest/gtest.h>

#include <string>

#include "rex/testing/fake_vastrel.h"

namespace tolva {
namespace {

namespace vastrel = rex::system::xam::vastrel;

class JoinByCodeTest : public ::testing::Test {
 protected:
  void Type(const std::string& text) {
    for (char c : text) menu_.Type(c);
  }
  // Compares whole strings, arguments included, so JoinGame with another code does not count.
  int Count(const std::string& call) {
    const auto calls = fake_.Calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }

  rex::testing::FakeVastrel fake_;
  // OnClose clears this pointer through the address given to menu_, which is how the last check of
  // the back test sees that the owner was told.
  JoinByCodeMenu* owner_ = &menu_;
  JoinByCodeMenu menu_{nullptr, nullptr, nullptr, 1, nullptr, nullptr, &owner_};
};

TEST_F(JoinByCodeTest, TypingAndPastingKeepEightCharactersOfTheAlphabet) {
  struct Case {
    const char* typed;
    const char* pasted;  // null: nothing pasted
    const char* code;
  };
  const Case cases[] = {
      {"abcd", nullptr, "ABCD"},
      {"ab-cd ef", nullptr, "ABCDEF"},        // separators give nothing
      {"0123456789", nullptr, "01234567"},   // a ninth character is ignored
      {"uu", nullptr, ""},                   // not in the alphabet
      {"zz", "abcd-efgh-jk", "ABCDEFGH"},    // pasting replaces and keeps the first eight
      {"zz", "!!", ""},
  };
  // A fresh menu for each case, so a code left by the case before cannot fill some of the eight
  // places.
  for (const Case& c : cases) {
    JoinByCodeMenu menu(nullptr, nullptr, nullptr, 1, nullptr, nullptr, nullptr);
    for (const char* p = c.typed; *p; ++p) menu.Type(*p);
    // Pasting goes through the same filter as typing: abcd-efgh-jk loses its dashes, leaving ten
    // letters, of which eight stay. A paste with no usable character still replaces, so zz
    // followed by !! ends up empty.
    if (c.pasted) menu.Paste(c.pasted);
    EXPECT_EQ(menu.code(), c.code) << c.typed;
  }
}

TEST_F(JoinByCodeTest, FocusCarriesItsPlaceAcrossRowsWithoutWrapping) {
  menu_.MoveFocus(1, 6);  // row 1, column 6: G
  struct Step {
    int rows, columns;
    int row, column;
  };
  const Step steps[] = {
      {1, 0, 2, 6},   // T
      {1, 0, 3, 1},   // Z
      {1, 0, 4, 2},   // JOIN
      {1, 0, 4, 2},   // the last row
      {0, 1, 4, 2},   // the last key
      {-4, 0, 0, 8},  // back up to the digits (2.5 / 3 of the row)
      {0, -9, 0, 0},
      {0, -1, 0, 0},  // no wrap-around
  };
  for (const Step& s : steps) {
    // A change of row keeps the relative place of the key's centre, not its column number. From
    // JOIN, the third of three keys, that is 2.5 / 3 = 0.83 of the row; on the ten digits it gives
    // 8.3, hence column 8. Moves within a row clamp: nine to the left of column 8 stop at 0.
    menu_.MoveFocus(s.rows, s.columns);
    EXPECT_EQ(menu_.focus_row(), s.row);
    EXPECT_EQ(menu_.focus_column(), s.column);
  }
}

TEST_F(JoinByCodeTest, JoiningAndWhatTheServiceAnswers) {
  struct Case {
    const char* code;
    std::string refusal;                       // JoinGame's answer
    std::optional<vastrel::State> state;       // the status after the join started
    std::string status_error;
    const char* error;
    bool joining;
    bool closes;
  };
  const Case cases[] = {
      {"ABC", "", std::nullopt, "", "The code has 8 characters", false, false},
      {"ABCDEFGH", "room_not_found", std::nullopt, "", "No game has that code", false, false},
      {"ABCDEFGH", "", vastrel::State::kWorking, "", "", true, false},
      {"ABCDEFGH", "", vastrel::State::kConnected, "", "", true, true},
      {"ABCDEFGH", "", vastrel::State::kFailed, "room_full", "The game is full", false, false},
      {"ABCDEFGH", "", vastrel::State::kOffline, "", "Vastrel did not answer", false, false},
  };
  for (const Case& c : cases) {
    fake_.Reset();
    fake_.fields.join_result = c.refusal;
    // The status must already say working when Join runs; the answer of the case is put in
    // afterwards, so that Step sees the change.
    fake_.fields.status.state = vastrel::State::kWorking;
    JoinByCodeMenu menu(nullptr, nullptr, nullptr, 1, nullptr, nullptr, nullptr);
    for (const char* p = c.code; *p; ++p) menu.Type(*p);
    menu.Join();
    // A short code is turned away by the menu itself and must not reach the service, while a
    // refused one has been sent once.
    EXPECT_EQ(Count(std::string("JoinGame(") + c.code + ")"), std::string(c.code).size() == 8 ? 1 : 0) << c.code;
    if (c.state) {
      fake_.fields.status.state = *c.state;
      fake_.fields.status.error = c.status_error;
      // Step returns false once the menu is on its way out, here after kConnected.
      EXPECT_EQ(menu.Step(false), !c.closes);
    }
    EXPECT_EQ(menu.error(), c.error) << c.code << " " << c.refusal;
    // Success leaves joining() true while the menu closes; a failure or an offline service ends
    // the attempt and keeps the menu open with its error.
    EXPECT_EQ(menu.joining(), c.joining);
    EXPECT_EQ(menu.closing(), c.closes);
  }
}

TEST_F(JoinByCodeTest, GoingBackWhileJoiningLeavesTheRoom) {
  fake_.fields.status.state = vastrel::State::kWorking;
  Type("ABCDEFGH");
  menu_.Join();
  ASSERT_TRUE(menu_.joining());
  // Back starts the closing, but the request to close waits for a later Step that finds nothing
  // held, so the same press cannot also act on what lies behind the menu.
  EXPECT_FALSE(menu_.Step(true));  // Escape or B
  EXPECT_TRUE(menu_.closing());
  EXPECT_FALSE(menu_.close_requested());
  EXPECT_FALSE(menu_.Step(false));
  // Counted after both steps: leaving is asked for once, not once per frame.
  EXPECT_EQ(Count("Leave"), 1);
  EXPECT_TRUE(menu_.close_requested());  // nothing is held
  menu_.OnClose();
  EXPECT_EQ(owner_, nullptr);
}

TEST_F(JoinByCodeTest, TheKeysOfTheActionRow) {
  menu_.MoveFocus(0, 2);  // 3
  menu_.PressFocused();
  // Column 2 of ten is 2.5 / 10 of the row, and a quarter of three keys is 0.75, so the focus
  // lands on the first one, DELETE. The moves below count from there: two right to JOIN, one left
  // to BACK.
  menu_.MoveFocus(4, 0);  // DELETE
  menu_.PressFocused();
  EXPECT_EQ(menu_.code(), "");
  menu_.MoveFocus(0, 2);  // JOIN with nothing typed
  menu_.PressFocused();
  EXPECT_EQ(menu_.error(), "The code has 8 characters");
  menu_.MoveFocus(0, -1);  // BACK
  menu_.PressFocused();
  EXPECT_TRUE(menu_.closing());
}

}  // namespace
}  // namespace tolva
