/*
 * Checks the primitives that let a hook run another script function or piece of bytecode from
 * inside a call it is handling. They borrow the handled call's frame: its function, object, code
 * and locals words are swapped, the interpreter body runs, and the words are put back. Test bodies
 * registered under kScriptBody record what the interpreter would see in the meantime. The last
 * tests cover the guest memory that such calls take their parameters from: LocalsArea, SetParam
 * and GuestHeapAlloc.
 */
#include "script/calls.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/guest_space.h"
#include "testing/guest_test.h"

namespace tolva::script {
namespace {

using tolva::testing::kScriptBody;
using tolva::testing::ScriptCall;

// What the interpreter saw while it ran.
struct Seen {
  std::uint32_t function = 0, object = 0, code = 0, locals = 0;
  // Kept at full width, since the upper halves must survive as well.
  std::uint64_t r3 = 0, r5 = 0;
};

// `handled` on `scene` is the call whose frame is borrowed, `other` is the function run in its
// place, and `target` is a second object for runs that change the object too.
class ScriptCalls : public tolva::testing::GuestTest {
 protected:
  ScriptCalls() {
    cls = g.Class("UIScene_FrontEnd");
    handled = g.Function(cls, {.name = "Callback_DialogItemPress"});
    other = g.Function(cls, {.name = "TransitionToLIVEParty"});
    scene = g.Object(cls, "UIScene_FrontEnd_0");
    target = g.Object(cls, "UIScene_FrontEnd_1");
    call = g.Call(handled, scene);
    call.ctx.r3.u64 |= 0xABCD'0000'0000'0000;  // all 64 bits count when restored
    call.ctx.r5.u64 |= 0x1234'0000'0000'0000;
  }

  // The interpreter records its view of the frame, writes a result through
  // r5 and leaves r3 and r4 changed, as guest code may.
  void Interpret(std::uint32_t key, std::vector<Seen>& seen) {
    // The key is the function that runs, or the bytecode address for RunCode, which leaves the
    // function word alone.
    bodies.On(kScriptBody, key, [&seen](PPCContext& ctx, std::uint8_t* base) {
      std::uint32_t frame = ctx.r4.u32;
      seen.push_back({LoadU32(base, frame + kFrameFunction), LoadU32(base, frame + kFrameObject),
                      LoadU32(base, frame + kFrameCode), LoadU32(base, frame + kFrameLocals), ctx.r3.u64,
                      ctx.r5.u64});
      // The marker lands wherever r5 points: in the handled call's own result slot, or in the
      // private buffer when the primitive has swapped r5.
      StoreU32(base, ctx.r5.u32, 0x600D);
      ctx.r3.u64 = 0x3333;
      ctx.r4.u64 = 0x4444;
    });
  }

  std::uint32_t Word(std::uint32_t offset) const { return g.Get<std::uint32_t>(call.frame + offset); }

  // These are the four words a primitive may swap; a wrong one would make the handled call
  // continue in another function, object or locals area.
  void ExpectFrameAsBuilt() const {
    EXPECT_EQ(Word(kFrameFunction), handled);
    EXPECT_EQ(Word(kFrameObject), scene);
    EXPECT_EQ(Word(kFrameCode), g.Bytecode(handled));
    EXPECT_EQ(Word(kFrameLocals), call.locals);
  }

  std::uint32_t cls, handled, other, scene, target;
  ScriptCall call;
};

TEST_F(ScriptCalls, EachPrimitiveRunsOnTheBorrowedFrameAndPutsItBack) {
  std::uint32_t own_locals = g.Alloc(64);
  std::uint32_t code = g.Alloc(16);
  // Taken with the upper halves set by the constructor, so restoring just 32 bits would fail the
  // comparison.
  const std::uint64_t r3 = call.ctx.r3.u64, r4 = call.ctx.r4.u64, r5 = call.ctx.r5.u64;
  struct Case {
    const char* what;
    std::function<void(PPCContext&)> run;
    std::uint32_t key;
    Seen want;            // r5 0 stands for "the private result buffer"
    // The interpreter leaves 0x3333 and 0x4444 behind. RunOnObject gives the caller its old r3 and
    // r4 back; the other primitives let the changed values through.
    std::uint64_t r3_after, r4_after;
    // True where the callee's result becomes the handled call's result, false where it must not
    // overwrite it.
    bool result_slot_written;
  };
  // Passing 0 for the locals means that the handled call's locals are kept. RunOnObject also puts
  // the target in r3, to match the object word of the frame.
  std::vector<Case> cases = {
      {"RunInstead keeps the handled call's locals", [&](PPCContext& ctx) { RunInstead(ctx, base, other, 0); },
       other, {other, scene, g.Bytecode(other), call.locals, r3, r5}, 0x3333, 0x4444, true},
      {"RunInstead with locals of its own", [&](PPCContext& ctx) { RunInstead(ctx, base, other, own_locals); },
       other, {other, scene, g.Bytecode(other), own_locals, r3, r5}, 0x3333, 0x4444, true},
      {"RunInsteadWithResult", [&](PPCContext& ctx) { RunInsteadWithResult(ctx, base, other, own_locals); },
       other, {other, scene, g.Bytecode(other), own_locals, r3, 0}, 0x3333, 0x4444, false},
      {"RunOnObject", [&](PPCContext& ctx) { RunOnObject(ctx, base, target, other, own_locals); },
       other, {other, target, g.Bytecode(other), own_locals, target, 0}, r3, r4, false},
      {"RunCode", [&](PPCContext& ctx) { RunCode(ctx, base, code); },
       code, {handled, scene, code, call.locals, r3, r5}, 0x3333, 0x4444, true},
  };
  std::uint32_t buffer = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bodies.Reset();
    std::vector<Seen> seen;
    Interpret(c.key, seen);
    // Registers are copied for each case, but the frame in guest memory is shared, so a case that
    // failed to restore it would spoil the next.
    PPCContext ctx = call.ctx;
    g.Put<std::uint32_t>(call.result, 0);

    c.run(ctx);

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].function, c.want.function);
    EXPECT_EQ(seen[0].object, c.want.object);
    EXPECT_EQ(seen[0].code, c.want.code);
    EXPECT_EQ(seen[0].locals, c.want.locals);
    EXPECT_EQ(seen[0].r3, c.want.r3);
    if (c.want.r5 == 0) {
      // One private buffer from the system heap for every call.
      if (buffer == 0) buffer = static_cast<std::uint32_t>(seen[0].r5);
      EXPECT_EQ(seen[0].r5, buffer);
      EXPECT_GE(buffer, 0x40000000u);
      EXPECT_LE(buffer, 0x7FFFFFFFu);
      EXPECT_EQ(buffer % 32, 0u);
    } else {
      EXPECT_EQ(seen[0].r5, c.want.r5);
    }

    ExpectFrameAsBuilt();
    EXPECT_EQ(ctx.r3.u64, c.r3_after);
    EXPECT_EQ(ctx.r4.u64, c.r4_after);
    // r5 comes back in every case, also after a run that pointed it at the private buffer.
    EXPECT_EQ(ctx.r5.u64, r5);
    EXPECT_EQ(g.Get<std::uint32_t>(call.result), c.result_slot_written ? 0x600Du : 0u);
  }
}

// The inner run borrows the frame while the outer one still has it, so each must save the words it
// found and not those of the original call. Otherwise `other` would continue as `handled`.
TEST_F(ScriptCalls, NestedRunsEachRestoreTheirOwnFrameWords) {
  std::uint32_t inner = g.Function(cls, {.name = "Inner"});
  std::uint32_t inner_locals = g.Alloc(64);
  std::vector<std::string> trace;
  bodies.On(kScriptBody, other, [&](PPCContext& ctx, std::uint8_t* b) {
    trace.push_back("other");
    RunOnObject(ctx, b, target, inner, inner_locals);
    // Back in the outer run: its own words are in the frame again.
    EXPECT_EQ(LoadU32(b, call.frame + kFrameFunction), other);
    EXPECT_EQ(LoadU32(b, call.frame + kFrameObject), scene);
    EXPECT_EQ(ctx.r3.u32, scene);
  });
  bodies.On(kScriptBody, inner, [&](PPCContext& ctx, std::uint8_t* b) {
    trace.push_back("inner");
    EXPECT_EQ(LoadU32(b, ctx.r4.u32 + kFrameObject), target);
    EXPECT_EQ(LoadU32(b, ctx.r4.u32 + kFrameLocals), inner_locals);
  });

  PPCContext ctx = call.ctx;
  RunInstead(ctx, base, other, 0);
  EXPECT_EQ(trace, (std::vector<std::string>{"other", "inner"}));
  ExpectFrameAsBuilt();
  // The last body recorded is the inner run, two levels deep.
  EXPECT_EQ(bodies.Calls(kScriptBody).back().depth, 2);
}

// SetParam finds a parameter by name and writes it at its offset. It refuses names that are
// missing or belong to a plain local.
TEST_F(ScriptCalls, LocalsAreasAreTakenOnceAndClearedForEveryCall) {
  std::uint32_t fire = g.Function(cls, {.name = "Fire",
                                        .params = {{.name = "Idx"}, {.name = "Slot", .kind = "ByteProperty",
                                                                     .element_size = 1}},
                                        .locals = {{.name = "Temp"}}});
  LocalsArea area(128);
  std::uint32_t locals = area.Take(base);
  ASSERT_NE(locals, 0u);
  EXPECT_EQ(locals % 32, 0u);
  EXPECT_GE(locals, 0x40000000u);

  EXPECT_TRUE(SetParam<std::uint32_t>(base, fire, locals, "Idx", 0x01020304));
  EXPECT_TRUE(SetParam<std::uint8_t>(base, fire, locals, "Slot", 9));
  EXPECT_FALSE(SetParam<std::uint32_t>(base, fire, locals, "Temp", 0xFFFFFFFF));
  EXPECT_FALSE(SetParam<std::uint32_t>(base, fire, locals, "Missing", 0xFFFFFFFF));
  // Guest memory is big-endian: 0x01020304 at offset 0 reads 1, 2, 3, 4, and the one-byte Slot
  // puts 9 at offset 4. The zeros after it show that the refused writes left nothing.
  EXPECT_EQ(g.GetBytes(locals, 12), (std::vector<std::uint8_t>{1, 2, 3, 4, 9, 0, 0, 0, 0, 0, 0, 0}));

  // Dirties the last word of the 128 bytes, so the second Take must clear the area to its end,
  // while handing out the same address.
  g.Put<std::uint32_t>(locals + 124, 0xFFFFFFFF);
  EXPECT_EQ(area.Take(base), locals);
  EXPECT_EQ(g.GetBytes(locals, 128), std::vector<std::uint8_t>(128, 0));
}

// A failure gives 0 and is not remembered. Once the heap works again, Take allocates, and from
// then on keeps that address.
TEST_F(ScriptCalls, AFailedAllocationGivesNoAreaAndALaterCallTriesAgain) {
  LocalsArea area;
  {
    tolva::testing::FailingSystemHeap no_heap;
    EXPECT_EQ(area.Take(base), 0u);
    EXPECT_EQ(GuestHeapAlloc(16), 0u);
  }
  std::uint32_t locals = area.Take(base);
  EXPECT_NE(locals, 0u);
  EXPECT_EQ(area.Take(base), locals);
}

}  // namespace
}  // namespace tolva::script
