#pragma once
// The fixture of the online match hooks' tests: the dispatcher's fixture
// with the hooks' clock held still, moved only by the test.
#include <chrono>

#include "rex/sdk_flags.h"
#include "script/clock.h"
#include "script_fixture.h"
#include "testing/script_clock.h"

namespace tolva::testing {

class MatchTest : public ScriptTest {
 protected:
  MatchTest() { script::testing::HoldClock(); }
  ~MatchTest() override { script::testing::ReleaseClock(); }

  static void Advance(std::chrono::milliseconds by) { script::testing::AdvanceClock(by); }
  static void LiveOnline() { FLAGS_vastrel_live_storage_() = true; }
};

}  // namespace tolva::testing
