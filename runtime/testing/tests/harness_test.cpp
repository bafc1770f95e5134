/*
 * Builds engine structures in guest memory through `g`, then reads them back at the engine's
 * offsets. The later tests register host lambdas in `bodies` and call the `__imp__` routines
 * directly; a routine picks its lambda from the script frame or from a register, and records the
 * call. Guest values are big-endian, and guest addresses are plain 32-bit numbers, not host
 * pointers.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/guest_test.h"

REX_GUEST_IMPORT(sub_822DF9E0);
REX_GUEST_IMPORT(sub_822DF4D0);
REX_GUEST_IMPORT(sub_822B0E30);
REX_GUEST_IMPORT(sub_822DFBC8);
REX_GUEST_IMPORT(sub_8211AB00);
// Gives this address a routine that runs whatever a test registers for it in `bodies`.
TOLVA_FAKE_GUEST_BODY(8211AB00)

namespace tolva::testing {
namespace {

using Harness = GuestTest;

// For narrow entries only: text starts 8 bytes in and ends at a zero byte. A wide entry would read
// as empty, since the high byte of its big-endian 'W' is already zero.
std::string NarrowAt(const GuestBuilder& g, std::uint32_t entry) {
  std::string text;
  for (std::uint32_t at = entry + 8; g.Get<std::uint8_t>(at) != 0; ++at) text.push_back(g.Get<char>(at));
  return text;
}

TEST_F(Harness, NameTableHoldsNarrowAndWideEntriesAtTheEnginesAddress) {
  std::uint32_t actor = g.Name("Actor");
  // Asking for a known name gives its existing index, not a second entry.
  EXPECT_EQ(g.Name("Actor"), actor);
  std::uint32_t wide = g.WideName(u"Wé");
  std::uint32_t empty = g.EmptyNameSlot();

  // The engine's address holds a pointer to the table, which is itself an array of 4-byte entry
  // pointers; index i is therefore at table + 4 * i, and "None" has index 0.
  std::uint32_t table = g.Get<std::uint32_t>(kNameTableEntries);
  EXPECT_EQ(table, g.name_entries());
  EXPECT_EQ(g.Get<std::uint32_t>(kNameTableCount), g.name_count());
  EXPECT_EQ(NarrowAt(g, g.Get<std::uint32_t>(table)), "None");
  EXPECT_EQ(NarrowAt(g, g.Get<std::uint32_t>(table + 4 * actor)), "Actor");
  std::uint32_t wide_entry = g.Get<std::uint32_t>(table + 4 * wide);
  // The low bit of an entry's first word marks 16-bit text.
  EXPECT_EQ(g.Get<std::uint32_t>(wide_entry) & 1, 1u);
  EXPECT_EQ(g.Get<std::uint16_t>(wide_entry + 8), u'W');
  EXPECT_EQ(g.Get<std::uint16_t>(wide_entry + 10), 0x00E9);
  EXPECT_EQ(g.Get<std::uint16_t>(wide_entry + 12), 0);
  // An empty slot still takes up an index but has a null entry pointer, the case a name scan must
  // step over.
  EXPECT_EQ(g.Get<std::uint32_t>(table + 4 * empty), 0u);
}

TEST_F(Harness, ClassesFieldsAndFunctionsUseTheEngineLayout) {
  std::uint32_t base_class = g.Class("Actor");
  std::uint32_t cls = g.Class("Pawn", base_class);
  std::uint32_t first = g.Property(cls, {.name = "Health"});
  std::uint32_t flag = g.Property(cls, {.name = "bOn", .kind = "BoolProperty", .mask = 0x4});
  std::uint32_t byte = g.Property(cls, {.name = "Team", .kind = "ByteProperty", .element_size = 1});
  std::uint32_t next = g.Property(cls, {.name = "Armor"});
  std::uint32_t fn = g.Function(cls, {.name = "Fire",
                                      .params = {{.name = "A", .element_size = 1}, {.name = "B"}},
                                      .locals = {{.name = "C", .offset = 0x20}},
                                      .bytecode = {0x1D, 1, 2, 3, 4}});

  EXPECT_EQ(g.Get<std::uint32_t>(cls + kObjectClass), g.Kind("Class"));
  // The class named Class is its own class, so the chain of class pointers ends in a loop and not
  // in null.
  EXPECT_EQ(g.Get<std::uint32_t>(g.Kind("Class") + kObjectClass), g.Kind("Class"));
  EXPECT_EQ(g.Get<std::uint32_t>(cls + kStructSuper), base_class);
  std::vector<std::uint32_t> fields;
  // Children form a linked list in the order they were added, with the function after the
  // properties declared before it.
  for (std::uint32_t f = g.Get<std::uint32_t>(cls + kStructChildren); f; f = g.Get<std::uint32_t>(f + kFieldNext)) {
    fields.push_back(f);
  }
  EXPECT_EQ(fields, (std::vector<std::uint32_t>{first, flag, byte, next, fn}));
  EXPECT_EQ(g.Get<std::uint32_t>(flag + kObjectClass), g.Kind("BoolProperty"));
  EXPECT_EQ(g.Get<std::uint32_t>(flag + kBoolPropertyMask), 0x4u);
  // Properties given no offset start at 0x60 and take 4 bytes each. Team is one byte long, yet
  // Armor still lands at 0x6C and not at 0x69.
  EXPECT_EQ(g.Get<std::uint32_t>(first + kPropertyOffset), 0x60u);
  EXPECT_EQ(g.Get<std::uint32_t>(flag + kPropertyOffset), 0x64u);
  EXPECT_EQ(g.Get<std::uint32_t>(byte + kPropertyOffset), 0x68u);
  EXPECT_EQ(g.Get<std::uint32_t>(next + kPropertyOffset), 0x6Cu);
  EXPECT_EQ(g.Get<std::uint32_t>(byte + kPropertyElementSize), 1u);

  EXPECT_EQ(g.Get<std::uint32_t>(fn + kObjectClass), g.Kind("Function"));
  EXPECT_EQ(g.Get<std::uint32_t>(fn + kObjectOuter), cls);
  EXPECT_EQ(g.GetBytes(g.Bytecode(fn), 5), (std::vector<std::uint8_t>{0x1D, 1, 2, 3, 4}));
  // A function's children are its parameters followed by its locals, on the same kind of list as a
  // class's fields.
  std::uint32_t a = g.Get<std::uint32_t>(fn + kStructChildren);
  std::uint32_t b = g.Get<std::uint32_t>(a + kFieldNext);
  std::uint32_t c = g.Get<std::uint32_t>(b + kFieldNext);
  EXPECT_EQ(g.Get<std::uint64_t>(a + kPropertyFlags), kParameterFlag);
  EXPECT_EQ(g.Get<std::uint64_t>(b + kPropertyFlags), kParameterFlag);
  // The missing parameter flag is what tells a local from a parameter.
  EXPECT_EQ(g.Get<std::uint64_t>(c + kPropertyFlags), 0u);
  EXPECT_EQ(g.Get<std::uint32_t>(a + kPropertyOffset), 0u);
  // A is one byte, but B still starts at the next multiple of 4. C keeps the offset it was given.
  EXPECT_EQ(g.Get<std::uint32_t>(b + kPropertyOffset), 4u);
  EXPECT_EQ(g.Get<std::uint32_t>(c + kPropertyOffset), 0x20u);
}

TEST_F(Harness, ObjectsFramesStringsAndArraysLandAtGuestPointers) {
  std::uint32_t cls = g.Class("Pawn");
  std::uint32_t outer = g.Object(cls, "Outer");
  std::uint32_t object = g.Object(cls, "Pawn_0", outer);
  EXPECT_GE(object, 0x40000000u);
  EXPECT_LE(object, 0x9FFFFFFFu);
  EXPECT_EQ(g.Get<std::uint32_t>(object + kObjectOuter), outer);
  EXPECT_EQ(g.Get<std::uint32_t>(object + kObjectName), g.Name("Pawn_0"));
  EXPECT_EQ(g.Get<std::uint32_t>(object + kObjectClass), cls);

  std::uint32_t fn = g.Function(cls, {.name = "Tick"});
  ScriptCall call = g.Call(fn, object);
  // The call's registers carry the object in r3, the frame in r4 and the place for the result in
  // r5.
  EXPECT_EQ(call.ctx.r3.u32, object);
  EXPECT_EQ(call.ctx.r4.u32, call.frame);
  EXPECT_EQ(call.ctx.r5.u32, call.result);
  EXPECT_EQ(g.Get<std::uint32_t>(call.frame + kFrameFunction), fn);
  EXPECT_EQ(g.Get<std::uint32_t>(call.frame + kFrameObject), object);
  EXPECT_EQ(g.Get<std::uint32_t>(call.frame + kFrameCode), g.Bytecode(fn));
  EXPECT_EQ(g.Get<std::uint32_t>(call.frame + kFrameLocals), call.locals);
  EXPECT_NE(call.locals, 0u);

  std::uint32_t text = g.FString("Hi");
  std::uint32_t chars = g.Get<std::uint32_t>(text);
  // Count and capacity include the terminator: "Hi" has 2 characters and counts 3, or 6 bytes of
  // big-endian text.
  EXPECT_EQ(g.Get<std::uint32_t>(text + 4), 3u);
  EXPECT_EQ(g.Get<std::uint32_t>(text + 8), 3u);
  EXPECT_EQ(g.GetBytes(chars, 6), (std::vector<std::uint8_t>{0, 'H', 0, 'i', 0, 0}));

  // The array header sits inside the object, as a member would: data pointer first, then the count
  // 4 bytes later.
  std::uint32_t list = object + 0x80;
  const std::uint32_t members[] = {outer, object};
  g.WriteObjectArray(list, members);
  std::uint32_t data = g.Get<std::uint32_t>(list);
  EXPECT_EQ(g.Get<std::uint32_t>(list + 4), 2u);
  EXPECT_EQ(g.Get<std::uint32_t>(data), outer);
  EXPECT_EQ(g.Get<std::uint32_t>(data + 4), object);

  GuestBuilder other;
  EXPECT_NE(other.Class("Pawn"), cls);  // never the same address twice in a process
}

// A body registered for the frame's code address wins over one for its function, and a body with
// no key runs when neither matches. The order of the strings in `ran` shows which was chosen.
TEST_F(Harness, ScriptBodiesAreChosenByCodeThenFunctionAndMayReenter) {
  std::uint32_t cls = g.Class("Menu");
  std::uint32_t outer_fn = g.Function(cls, {.name = "Outer"});
  std::uint32_t inner_fn = g.Function(cls, {.name = "Inner"});
  std::uint32_t object = g.Object(cls, "Menu_0");
  ScriptCall call = g.Call(outer_fn, object);
  std::uint32_t patch = g.Alloc(8);

  std::vector<std::string> ran;
  bodies.On(kScriptBody, outer_fn, [&](PPCContext& ctx, std::uint8_t* base) {
    ran.push_back("outer");
    // Run another function on the same frame, as the kit's call primitives do.
    g.Put<std::uint32_t>(call.frame + kFrameFunction, inner_fn);
    g.Put<std::uint32_t>(call.frame + kFrameCode, g.Bytecode(inner_fn));
    __imp__sub_822DF9E0(ctx, base);
  });
  bodies.On(kScriptBody, inner_fn, [&](PPCContext&, std::uint8_t*) { ran.push_back("inner"); });
  bodies.On(kScriptBody, patch, [&](PPCContext&, std::uint8_t*) { ran.push_back("patch"); });
  bodies.On(kScriptBody, [&](PPCContext&, std::uint8_t*) { ran.push_back("any"); });

  __imp__sub_822DF9E0(call.ctx, base);
  // The outer body left the frame on the inner function, so it is set back here. With the code at
  // `patch`, the patch body must run although outer_fn has a body too.
  g.Put<std::uint32_t>(call.frame + kFrameFunction, outer_fn);
  g.Put<std::uint32_t>(call.frame + kFrameCode, patch);
  __imp__sub_822DF9E0(call.ctx, base);
  // Neither address is registered, which leaves only the body without a key.
  g.Put<std::uint32_t>(call.frame + kFrameFunction, 0x9FFF0000);
  g.Put<std::uint32_t>(call.frame + kFrameCode, 0x9FFF0004);
  __imp__sub_822DF9E0(call.ctx, base);
  EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner", "patch", "any"}));

  std::vector<BodyCall> calls = bodies.Calls(kScriptBody);
  ASSERT_EQ(calls.size(), 4u);
  // The record is taken on entry: it still names outer_fn although the body then rewrote the
  // frame. The nested call therefore comes second, at depth 2.
  EXPECT_EQ(calls[0].function, outer_fn);
  EXPECT_EQ(calls[0].object, object);
  EXPECT_EQ(calls[0].code, g.Bytecode(outer_fn));
  EXPECT_EQ(calls[0].locals, call.locals);
  EXPECT_EQ(calls[0].r5, call.result);
  EXPECT_EQ(calls[0].depth, 1);
  EXPECT_EQ(calls[1].function, inner_fn);
  EXPECT_EQ(calls[1].depth, 2);
  EXPECT_EQ(calls[2].code, patch);

  // Drops the registered bodies as well as the records.
  bodies.Reset();
  EXPECT_TRUE(bodies.Calls().empty());
  __imp__sub_822DF9E0(call.ctx, base);  // no body: nothing runs
  EXPECT_EQ(ran.size(), 4u);
}

// kCallFunction finds its body by r6 and kCallOnObject by r4, while a body registered without a
// key runs on any call to its routine.
TEST_F(Harness, OtherRoutinesAreKeyedByTheirFunctionRegister) {
  std::vector<std::string> ran;
  bodies.On(kCallFunction, 0x90001000, [&](PPCContext&, std::uint8_t*) { ran.push_back("called"); });
  bodies.On(kCallOnObject, 0x90002000, [&](PPCContext&, std::uint8_t*) { ran.push_back("on object"); });
  bodies.On(0x8211AB00, [&](PPCContext& ctx, std::uint8_t*) { ctx.r3.u64 = 7; });

  PPCContext ctx{};
  ctx.r6.u64 = 0x90001000;
  __imp__sub_822DF4D0(ctx, base);
  // No body has this key, so nothing runs, but the call is still recorded: two calls against one
  // "called".
  ctx.r6.u64 = 0x90001004;
  __imp__sub_822DF4D0(ctx, base);
  ctx.r4.u64 = 0x90002000;
  __imp__sub_822DFBC8(ctx, base);
  __imp__sub_8211AB00(ctx, base);
  EXPECT_EQ(ran, (std::vector<std::string>{"called", "on object"}));
  // The body writes to the caller's own context, which is how it returns a result.
  EXPECT_EQ(ctx.r3.u64, 7u);
  EXPECT_EQ(bodies.Calls(kCallFunction).size(), 2u);
  EXPECT_EQ(bodies.Calls(0x8211AB00).size(), 1u);
}

TEST_F(Harness, ArrayGrowthMovesTheElementsToLargerStorage) {
  std::uint32_t text = g.FString("abc");
  std::uint32_t old_chars = g.Get<std::uint32_t>(text);
  PPCContext ctx{};
  // r3 is the array, r4 the ten elements wanted and r5 the element size, 2 bytes for a character.
  ctx.r3.u64 = text;
  ctx.r4.u64 = 10;
  ctx.r5.u64 = 2;
  __imp__sub_822B0E30(ctx, base);
  std::uint32_t chars = g.Get<std::uint32_t>(text);
  EXPECT_NE(chars, old_chars);
  // The four characters of "abc" with its terminator make 8 bytes; the old storage must stay
  // readable for this comparison.
  EXPECT_EQ(g.GetBytes(chars, 8), g.GetBytes(old_chars, 8));
  EXPECT_EQ(g.Get<std::uint32_t>(text + 4), 4u);  // count and capacity are the caller's
  EXPECT_EQ(g.Get<std::uint32_t>(text + 8), 4u);
}

}  // namespace
}  // namespace tolva::testing
