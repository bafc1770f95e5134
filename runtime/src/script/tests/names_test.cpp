/*
 * Checks how the dispatcher looks up the watched names in the guest's name table. Calls() drives
 * the dispatcher's entry, which scans on the first call and then on every 1024th after it while
 * names are missing. Each scan goes on into names added since, and NameIndex gives -1 until a name
 * is found. The results outlive a test, so the fixture clears them before and after.
 */
#include <future>
#include <thread>

#include "fakes.h"
#include "script/dispatcher.h"
#include "script/watched_names.h"
#include "testing/guest_test.h"
#include "testing/script_state.h"

namespace tolva::script {
namespace {

using tolva::testing::GuestTest;

class NameScanTest : public GuestTest {
 protected:
  NameScanTest() {
    testing::ResetNames();
    tolva::testing::fakes().Reset();
  }
  ~NameScanTest() override { testing::ResetNames(); }

  // One dispatcher call of a function nobody watches.
  void Calls(int n) {
    std::uint32_t cls = g.Class("Actor");
    tolva::testing::ScriptCall call = g.Call(g.Function(cls, {.name = "Tick"}), g.Object(cls, "Actor_0"));
    for (int i = 0; i < n; ++i) sub_822DF9E0(call.ctx, base);
  }
};

TEST_F(NameScanTest, FindsNamesOnTheFirstCallThenEvery1024thWhileSomeAreMissing) {
  std::uint32_t tick = g.Name("PlayerTick");
  Calls(1);
  EXPECT_EQ(NameIndex(kPlayerTick), static_cast<int>(tick));
  EXPECT_EQ(NameIndex(kPlayerInput), -1);
  EXPECT_EQ(testing::NamesScanned(), g.name_count());

  // A package loads later: its names are found at the 1025th call, not before.
  std::uint32_t scanned = testing::NamesScanned();
  std::uint32_t input = g.Name("PlayerInput");
  Calls(1023);
  EXPECT_EQ(NameIndex(kPlayerInput), -1);
  EXPECT_EQ(testing::NamesScanned(), scanned);
  Calls(1);
  EXPECT_EQ(NameIndex(kPlayerInput), static_cast<int>(input));
  EXPECT_EQ(testing::NamesScanned(), g.name_count());
  // PlayerTick and PlayerInput are the two found.
  EXPECT_EQ(testing::NamesMissing(), static_cast<int>(kWatchedNameCount) - 2);
}

TEST_F(NameScanTest, SkipsTheScanWhileAnotherThreadHoldsItsLock) {
  g.Name("PlayerTick");
  std::promise<void> held;
  std::promise<void> release;
  std::thread other([&] {
    auto lock = testing::HoldScanLock();
    held.set_value();
    release.get_future().wait();
  });
  // Without this wait the call below could scan before the other thread has the lock.
  held.get_future().wait();
  Calls(1);  // the first call: its scan is skipped, not waited for
  EXPECT_EQ(NameIndex(kPlayerTick), -1);
  EXPECT_EQ(testing::NamesScanned(), 0u);
  release.set_value();
  other.join();

  // Calls 2 to 1024: a skipped scan is not made up for early, even with the lock free again.
  Calls(1023);
  EXPECT_EQ(NameIndex(kPlayerTick), -1);
  Calls(1);
  EXPECT_NE(NameIndex(kPlayerTick), -1);
}

TEST_F(NameScanTest, StopsScanningOnceEveryNameIsFound) {
  for (const char* name : kWatchedNames) g.Name(name);
  Calls(1);
  EXPECT_EQ(testing::NamesMissing(), 0);
  // Checks both directions: from watched name to index to text, and from index back to watched
  // name.
  for (std::uint32_t n = 0; n < kWatchedNameCount; ++n) {
    auto name = static_cast<WatchedName>(n);
    EXPECT_EQ(NameText(base, static_cast<std::uint32_t>(NameIndex(name))), kWatchedNames[n]);
    EXPECT_EQ(WatchedNameOf(static_cast<std::uint32_t>(NameIndex(name))), name);
  }
  // kWatchedNameCount is the answer for a name nobody watches.
  EXPECT_EQ(WatchedNameOf(g.Name("Unwatched")), kWatchedNameCount);
  std::uint32_t scanned = testing::NamesScanned();
  g.Name("LoadedLater");
  // Calls 2 to 2049 would include two scans, at 1025 and 2049.
  Calls(2048);
  EXPECT_EQ(testing::NamesScanned(), scanned);
}

TEST_F(NameScanTest, MatchesWholeNamesOnly) {
  // One letter more and one letter less than PlayerTick: neither may match as a prefix.
  g.Name("PlayerTickX");
  g.Name("PlayerTic");
  std::uint32_t wide = g.WideName(u"PlayerTick");  // the same text stored wide
  Calls(1);
  EXPECT_EQ(NameIndex(kPlayerTick), static_cast<int>(wide));
}

}  // namespace
}  // namespace tolva::script
