/*
 * Drives ConnectionMenu with null drawing arguments against a fake Vastrel, once through Apply
 * with a table of presses and once through OnDraw and OnClose. Results are read from the menu's
 * state, the recorded calls and two flags that outlive each menu, so every case sets those flags
 * first.
 */
#include "online/connection_menu.h"

#include <gtest/gtest.h>

#include "rex/cvar.h"
#include "rex/testing/fake_vastrel.h"

namespace tolva {
namespace {

using Presses = ConnectionMenu::Presses;

TEST(ConnectionMenu, RowsWrapCloseWinsAndTheDirectRowLocksWithOthersInTheRoom) {
  struct Case {
    bool others;
    std::vector<Presses> presses;
    int focus;
    bool closed;
    const char* direct;
    const char* latency;
  };
  // With two rows, two steps down wrap to row 0 and one step up from row 0 lands on row 1. A press
  // with both move and toggle moves first, so it switches the latency row.
  const Case cases[] = {
      {false, {{.move = 1}, {.move = 1}}, 0, false, "true", "false"},
      {false, {{.move = -1}}, 1, false, "true", "false"},
      {false, {{.toggle = true}}, 0, false, "false", "false"},
      {false, {{.move = 1, .toggle = true}}, 1, false, "true", "true"},
      {false, {{.toggle = true, .close = true}}, 0, true, "true", "false"},
      {true, {{.toggle = true}}, 0, false, "true", "false"},  // locked: nothing changes
      {true, {{.move = 1}, {.toggle = true}}, 1, false, "true", "true"},
  };
  for (const Case& c : cases) {
    rex::testing::FakeVastrel fake;
    fake.fields.other_members = c.others;
    rex::cvar::SetFlagByName("vastrel_direct", "true");
    rex::cvar::SetFlagByName("latency_overlay", "false");
    ConnectionMenu menu(nullptr, nullptr, nullptr, 1, nullptr, nullptr, nullptr);
    bool closed = false;
    // Apply stands left of || so that presses after a closing one still run.
    for (const Presses& p : c.presses) closed = menu.Apply(p) || closed;
    EXPECT_EQ(menu.focus(), c.focus);
    EXPECT_EQ(closed, c.closed);
    EXPECT_EQ(rex::cvar::GetFlagByName("vastrel_direct"), c.direct);
    EXPECT_EQ(rex::cvar::GetFlagByName("latency_overlay"), c.latency);
  }
  rex::cvar::SetFlagByName("vastrel_direct", "true");
  rex::cvar::SetFlagByName("latency_overlay", "false");
}

TEST(ConnectionMenu, WithoutAnAssignmentItClosesAtOnce) {
  rex::testing::FakeVastrel fake;
  ConnectionMenu* owner = nullptr;
  ConnectionMenu menu(nullptr, nullptr, nullptr, 1, nullptr, nullptr, &owner);
  // Set after construction, so the null expected below must come from OnClose writing through the
  // pointer.
  owner = &menu;
  ImGuiIO io;
  menu.OnDraw(io);
  EXPECT_TRUE(menu.close_requested());
  menu.OnClose();
  EXPECT_EQ(owner, nullptr);
  const auto calls = fake.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "RefreshIdentity"), calls.end());
}

}  // namespace
}  // namespace tolva
