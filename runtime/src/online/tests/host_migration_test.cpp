#include "online/host_migration.h"

#include <gtest/gtest.h>

#include "rex/cvar.h"
#include "rex/testing/log_capture.h"
#include "testing/guest_test.h"

TOLVA_FAKE_GUEST_BODY(826E83B8)
// The script hooks' option, here without them.
REX_DEFINE_FLAG(bool, kitobj059, true, "Tolva/Online", "Host migration");

namespace tolva::online {
namespace {

class HostMigration : public tolva::testing::GuestTest {};

TEST_F(HostMigration, OnlyTheTicksCallOnAnObjectReadyToTravelIsDropped) {
  struct Case {
    bool migration;
    std::uint8_t progress;      // the object's byte
    std::uint64_t r4;           // only its low byte counts
    std::uint64_t lr;           // only its low 32 bits count
    bool dropped;
  };
  const Case cases[] = {
      {true, 5, 2, 0x8257D358, true},
      {true, 5, 0xFFFFFF02, 0xFFFFFFFF8257D358ull, true},
      {false, 5, 2, 0x8257D358, false},
      {true, 5, 2, 0x8257D35C, false},  // another caller
      {true, 5, 3, 0x8257D358, false},  // another progress value
      {true, 4, 2, 0x8257D358, false},  // not ready to travel
      {true, 6, 2, 0x8257D358, false},
  };
  const std::uint32_t object = g.Alloc(0x800);
  for (const Case& c : cases) {
    FLAGS_kitobj059_storage_() = c.migration;
    g.Put<std::uint8_t>(object + kHostMigrationProgress, c.progress);
    PPCContext ctx{};
    ctx.r3.u64 = object;
    ctx.r4.u64 = c.r4;
    ctx.lr.u64 = c.lr;
    bodies.Reset();
    rex::testing::ScopedLogCapture log;
    sub_826E83B8(ctx, base);
    EXPECT_EQ(bodies.Calls(0x826E83B8).size(), c.dropped ? 0u : 1u) << int(c.progress) << " " << c.lr;
    EXPECT_EQ(log.Contains("Host migration: the new host keeps its travel countdown"), c.dropped);
    EXPECT_EQ(ctx.r4.u64, c.r4);
  }
  FLAGS_kitobj059_storage_() = true;
}

}  // namespace
}  // namespace tolva::online
