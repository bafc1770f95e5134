/*
 * Checks the text and the log lines of the script trace on functions, objects and frames built in
 * fake guest memory. The first two tests call DescribeCall directly on a built frame; the other
 * two go through Dispatch with the trace flags set and compare the captured log texts in order.
 * Parameter values are written into a frame's locals before the call, and where a test needs a
 * return value, a fake script body writes it to the result address.
 */
#include <string>

#include <gmock/gmock.h>

#include "script/trace.h"
#include "script_fixture.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using TraceTest = ScriptTest;

// The variable Local follows the parameters and must not show up in the text, because the walk
// ends at the first field without the parameter flag.
TEST_F(TraceTest, DescribesEachParameterByItsKind) {
  std::uint32_t cls = g.Class("DunGame");
  std::uint32_t target = g.Object(cls, "Target_3");
  std::uint32_t fn = g.Function(cls, {.name = "Travel",
                                      .params = {{.name = "A", .kind = "IntProperty"},
                                                 {.name = "B", .kind = "NameProperty"},
                                                 {.name = "C", .kind = "ByteProperty", .element_size = 1},
                                                 {.name = "D", .kind = "BoolProperty", .mask = 1},
                                                 {.name = "E", .kind = "FloatProperty"},
                                                 {.name = "F", .kind = "ObjectProperty"},
                                                 {.name = "G", .kind = "ClassProperty"},
                                                 {.name = "H", .kind = "StrProperty", .element_size = 12},
                                                 {.name = "I", .kind = "StrProperty", .element_size = 12},
                                                 {.name = "J", .kind = "StructProperty"}},
                                      .locals = {{.name = "Local"}}});
  ScriptCall call = g.Call(fn, target);
  std::uint32_t at = call.locals;
  g.Put<std::int32_t>(at + 0, -3);
  g.Put<std::uint32_t>(at + 4, g.Name("N"));
  g.Put<std::uint8_t>(at + 8, 200);
  g.Put<std::uint32_t>(at + 12, 0x10);  // another bit than its mask: still true
  g.Put<float>(at + 16, 1.5f);
  g.Put<std::uint32_t>(at + 20, target);
  g.Put<std::uint32_t>(at + 24, 0);
  // The 300 characters are cut to the first 200, with no mark for the rest.
  g.WriteFString(at + 28, std::u16string(300, u'x'));
  // The unit 0xE9 is outside ASCII and prints as one question mark.
  g.WriteFString(at + 40, u"h\u00e9!");
  g.Put<std::uint32_t>(at + 52, 0xABCD);
  EXPECT_EQ(script::DescribeCall(base, call.frame, 0),
            "DunGame.Travel(A=-3, B='N', C=200, D=true, E=1.500000, F=Target_3, G=None, H=\"" +
                std::string(200, 'x') + "\", I=\"h?!\", J=0x0000ABCD)");
}

TEST_F(TraceTest, ShowsTheReturnValueFromTheResultWhenGivenOne) {
  std::uint32_t cls = g.Class("DunGame");
  std::uint32_t fn = g.Function(cls, {.name = "Count", .params = {{.name = "ReturnValue"}}});
  std::uint32_t empty = g.Function(cls, {.name = "Nothing"});
  ScriptCall call = g.Call(fn, g.Object(cls, "Game"));
  // The locals and the result hold different numbers, so the printed one tells where ReturnValue
  // was read: 1 from the locals when result is 0, 2 from the result address.
  g.Put<std::uint32_t>(call.locals, 1);
  g.Put<std::uint32_t>(call.result, 2);
  EXPECT_EQ(script::DescribeCall(base, call.frame, 0), "DunGame.Count(ReturnValue=1)");
  EXPECT_EQ(script::DescribeCall(base, call.frame, call.result), "DunGame.Count(ReturnValue=2)");
  ScriptCall none = g.Call(empty, 0);
  EXPECT_EQ(script::DescribeCall(base, none.frame, 0), "DunGame.Nothing()");
  // Without a function there is no name and no field chain to walk, which leaves the bare dot and
  // empty parentheses.
  g.Put<std::uint32_t>(none.frame + kFrameFunction, 0);
  EXPECT_EQ(script::DescribeCall(base, none.frame, 0), ".()");
}

TEST_F(TraceTest, LogsAFunctionOnceByNameAndListedFunctionsWithEveryCall) {
  std::uint32_t menu = g.Class("UIScene_MainMenu");
  std::uint32_t select = g.Function(menu, {.name = "HandleMenuSelection", .params = {{.name = "Index"}, {.name = "ReturnValue"}}});
  std::uint32_t tick = g.Function(menu, {.name = "Tick"});
  ScriptCall selection = g.Call(select, g.Object(menu, "Main"));
  ScriptCall ticking = g.Call(tick, g.Object(menu, "Main"));
  g.Put<std::uint32_t>(selection.locals, 2);
  // Both functions run through this one fake body, so the frame in r4 tells them apart. It writes
  // the result address only; ReturnValue in the locals stays 0.
  bodies.On(kScriptBody, [&](PPCContext& ctx, std::uint8_t*) {
    if (ctx.r4.u32 == selection.frame) g.Put<std::uint32_t>(selection.result, 1);
  });

  // Off: nothing, whatever the list holds.
  ASSERT_TRUE(rex::cvar::SetFlagByName("script_trace_args", "HandleMenuSelection,Tick"));
  // The flag is tested before a function is marked as seen, so this call does not use up the one
  // event line of Tick that is expected below.
  Dispatch(ticking);
  EXPECT_THAT(log.texts(), IsEmpty());

  ASSERT_TRUE(rex::cvar::SetFlagByName("script_trace", "true"));
  ASSERT_TRUE(rex::cvar::SetFlagByName("script_trace_args", "HandleMenuSelection"));
  Dispatch(ticking);
  Dispatch(ticking);
  Dispatch(selection);
  Dispatch(selection);
  // Tick ran twice but has one event line, and no call lines since it left the list. For the
  // selection, the call line reads ReturnValue from the locals, 0 both times, and the return line
  // reads it from the result address, 1 after the body.
  EXPECT_THAT(log.texts(),
              ElementsAre("[Tolva script] UIScene_MainMenu.Tick (event)",
                          "[Tolva script] UIScene_MainMenu.HandleMenuSelection (event)",
                          "[Tolva script] call UIScene_MainMenu.HandleMenuSelection(Index=2, ReturnValue=0)",
                          "[Tolva script] return UIScene_MainMenu.HandleMenuSelection(Index=2, ReturnValue=1)",
                          "[Tolva script] call UIScene_MainMenu.HandleMenuSelection(Index=2, ReturnValue=0)",
                          "[Tolva script] return UIScene_MainMenu.HandleMenuSelection(Index=2, ReturnValue=1)"));
}

TEST_F(TraceTest, AnEmptyListElementMatchesOnlyAFunctionWithoutName) {
  std::uint32_t cls = g.Class("DunGame");
  std::uint32_t named = g.Function(cls, {.name = "Named"});
  std::uint32_t unnamed = g.Function(cls, {.name = "Unnamed"});
  g.Put<std::uint32_t>(unnamed + kObjectName, g.EmptyNameSlot());
  ScriptCall a = g.Call(named, 0);
  ScriptCall b = g.Call(unnamed, 0);
  ASSERT_TRUE(rex::cvar::SetFlagByName("script_trace", "true"));
  // The two adjacent commas make an empty element. It equals the empty name of the second function
  // but not Named, which gets its event line only.
  ASSERT_TRUE(rex::cvar::SetFlagByName("script_trace_args", "Other,,More"));
  Dispatch(a);
  Dispatch(b);
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva script] DunGame.Named (event)", "[Tolva script] DunGame. (event)",
                                       "[Tolva script] call DunGame.()", "[Tolva script] return DunGame.()"));
}

}  // namespace
}  // namespace tolva::testing
