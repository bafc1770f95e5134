/*
 * Checks what HandleMissingSuper does when a guest function calls a parent function that may not
 * exist, and how ObjectName reads an object's name. The fixture builds three classes in guest
 * memory. Call lays out bytecode, a frame and registers, then runs the hook. The tests read back
 * what the hook left: r6 holds the function to run instead, while a true return means the call was
 * skipped and the frame's code moved past its arguments. The log capture lives as long as the
 * fixture, so line counts add up over the calls of one test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "dlc/dlc.h"
#include "dlc/guest_names.h"
#include "rex/testing/log_capture.h"
#include "testing/guest_test.h"

namespace tolva::dlc {
namespace {

using testing::kFrameCode;

class MissingSuper : public testing::GuestTest {
 protected:
  // Base declares Foo; Mid has a property named Foo; Child's Foo calls its parent's.
  MissingSuper() {
    base_class = g.Class("BaseClass");
    mid = g.Class("MidClass", base_class);
    child = g.Class("ChildClass", mid);
    g.Property(mid, {.name = "Foo"});
  }

  // Runs the hook for a parent call from `caller` whose arguments are `tokens`.
  bool Call(std::uint32_t caller, std::vector<std::uint8_t> tokens, std::uint32_t result = 0) {
    // Each run gets a new code block and frame, so a code pointer moved by an earlier run cannot
    // carry over. The longest input here, sixteen variables and the closing 0x16, takes 16 * 9 + 1
    // = 145 of the 256 bytes.
    code = g.Alloc(256);
    g.PutBytes(code, tokens);
    frame = g.Frame(caller, 0, 0, code);
    ctx = {};
    ctx.r4.u64 = frame;
    ctx.r5.u64 = result;
    // Zeroed so that a function found in r6 afterwards must have been put there by the hook.
    ctx.r6.u64 = 0;
    return HandleMissingSuper(ctx, base);
  }

  int Lines(std::string_view part) {
    auto texts = log.texts();
    return static_cast<int>(std::ranges::count_if(texts, [&](const std::string& t) { return t.contains(part); }));
  }

  rex::testing::ScopedLogCapture log;
  std::uint32_t base_class = 0, mid = 0, child = 0, code = 0, frame = 0;
  PPCContext ctx{};
};

std::vector<std::uint8_t> Variable(std::uint8_t token) {
  std::vector<std::uint8_t> bytes(9, 0xAA);
  bytes[0] = token;
  return bytes;
}

TEST_F(MissingSuper, RunsTheFunctionOfThatNameFurtherUpOnceResolved) {
  const std::uint32_t found = g.Function(base_class, {.name = "Foo"});
  const std::uint32_t caller = g.Function(child, {.name = "Foo"});
  // The second round has to give the same function again without a second log line.
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(Call(caller, {0x16}));
    EXPECT_EQ(ctx.r6.u64, found);
    EXPECT_EQ(g.Get<std::uint32_t>(frame + kFrameCode), code);
  }
  EXPECT_EQ(Lines("[Tolva DLC] ChildClass.Foo calls a parent function the game lacks: runs BaseClass.Foo"), 1);
  EXPECT_EQ(FindFunction(base, child, "Foo"), caller);  // the class itself is searched when asked
}

TEST_F(MissingSuper, StepsOverPlainArgumentsWithAZeroResult) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> tokens;
    bool skipped;
    std::uint32_t advance;  // where the frame's code ends, from the start
  };
  // The two variables take 9 bytes each and the closing 0x16 one more, hence the advance of 19
  // below.
  std::vector<std::uint8_t> two = Variable(0x00);
  auto instance = Variable(0x01);
  two.insert(two.end(), instance.begin(), instance.end());
  two.push_back(0x16);
  std::vector<std::uint8_t> sixteen;
  for (int i = 0; i < 16; ++i) {
    auto v = Variable(0x00);
    sixteen.insert(sixteen.end(), v.begin(), v.end());
  }
  sixteen.push_back(0x16);
  // The leading variable could be stepped over, but the token after it cannot, so the code pointer
  // has to stay at the start instead of halfway.
  auto constant = Variable(0x00);
  constant.push_back(0x1D);  // an int constant
  const Case cases[] = {
      {"two variables", two, true, 19},
      {"no arguments", {0x16}, true, 1},
      {"a constant", constant, false, 0},
      {"sixteen variables", sixteen, false, 0},
  };
  int failures = 0;
  for (const auto& c : cases) {
    const std::uint32_t caller = g.Function(child, {.name = std::string("Bar") + c.what});
    const std::uint32_t result = g.Alloc(16);
    // A non-zero marker shows whether the hook cleared the slot or left it.
    g.Put<std::uint32_t>(result, 0xDEADBEEF);
    EXPECT_EQ(Call(caller, c.tokens, result), c.skipped) << c.what;
    EXPECT_EQ(ctx.r6.u64, 0u) << c.what;
    EXPECT_EQ(g.Get<std::uint32_t>(frame + kFrameCode), code + c.advance) << c.what;
    EXPECT_EQ(g.Get<std::uint32_t>(result), c.skipped ? 0u : 0xDEADBEEF) << c.what;
    if (!c.skipped) {
      ++failures;
      // The text stops at "Bar", which begins the name of each caller in this loop, so the count
      // covers the earlier failed cases too.
      EXPECT_EQ(Lines("[Tolva DLC] cannot skip the arguments of a call with no function from Bar"), failures) << c.what;
    }
  }
  EXPECT_EQ(Lines("calls a parent function the game lacks: skipped"), 4);

  // A failed skip is not remembered: it logs again.
  const std::uint32_t caller = g.Function(child, {.name = "Again"});
  EXPECT_FALSE(Call(caller, constant));
  EXPECT_FALSE(Call(caller, constant));
  EXPECT_EQ(Lines("cannot skip the arguments of a call with no function from Again"), 2);
  // The line naming the missing call appears once even though both skips failed.
  EXPECT_EQ(Lines("ChildClass.Again calls"), 1);
  // A result slot outside guest memory is left alone.
  EXPECT_TRUE(Call(caller, {0x16}, 0x10));
}

TEST_F(MissingSuper, LeavesCallsAloneOutsideGuestMemory) {
  ctx = {};
  ctx.r4.u64 = 0x1000;
  EXPECT_FALSE(HandleMissingSuper(ctx, base));
  // A readable frame without a caller must leave r6 at zero and log nothing.
  frame = g.Frame(0, 0, 0, 0);
  g.Put<std::uint32_t>(frame + 0x10, 0);
  ctx.r4.u64 = frame;
  EXPECT_FALSE(HandleMissingSuper(ctx, base));
  EXPECT_EQ(ctx.r6.u64, 0u);
  EXPECT_TRUE(log.texts().empty());

  // Bytecode that is no guest address is not followed.
  const std::uint32_t caller = g.Function(child, {.name = "Lost"});
  frame = g.Frame(caller, 0, 0, 0x10);
  ctx.r4.u64 = frame;
  EXPECT_FALSE(HandleMissingSuper(ctx, base));
  EXPECT_EQ(Lines("cannot skip the arguments of a call with no function from Lost"), 1);
}

TEST_F(MissingSuper, ReadsNarrowAndWideNamesAndRefusesBadEntries) {
  const std::uint32_t narrow = g.Object(base_class, "Narrow");
  EXPECT_EQ(ObjectName(base, narrow), "Narrow");
  const std::uint32_t wide = g.Object(base_class, "x");
  // The word at 0x2C is the object's index into the guest name table, so changing it renames the
  // object.
  g.Put<std::uint32_t>(wide + 0x2C, g.WideName(u"Wide\u00E9"));
  // Past ASCII a wide name reads as the script hooks read it, so logs stay UTF-8.
  EXPECT_EQ(ObjectName(base, wide), "Wide?");
  const std::uint32_t empty = g.Object(base_class, "y");
  g.Put<std::uint32_t>(empty + 0x2C, g.EmptyNameSlot());
  EXPECT_EQ(ObjectName(base, empty), "");
  // An index beyond the table gives an empty name instead of a read outside it.
  g.Put<std::uint32_t>(empty + 0x2C, g.name_count() + 5);
  EXPECT_EQ(ObjectName(base, empty), "");
  EXPECT_EQ(ObjectName(base, 0x100), "");
  const std::uint32_t long_name = g.Object(base_class, std::string(200, 'n'));
  EXPECT_EQ(ObjectName(base, long_name), std::string(128, 'n'));
}

}  // namespace
}  // namespace tolva::dlc
