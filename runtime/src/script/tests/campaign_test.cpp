// The chosen campaign in the front end's selections, the difficulty saved
// with a checkpoint and the act list built again after the add-ons.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/hooks.h"
#include "script/reflection.h"
#include "script/state.h"
#include "script_fixture.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the campaign hooks through a fake menu call. They read the selection from the call's
// parameters, so a case fills those with Select and then passes call.frame.
class CampaignTest : public ScriptTest {
 protected:
  CampaignTest() {
    std::uint32_t cls = g.Class("UIScene_MainMenu");
    select = g.Function(cls, {.name = "HandleMenuSelection",
                              .params = {{.name = "ParentScreen", .kind = "ByteProperty", .element_size = 1},
                                         {.name = "SelectedOption"},
                                         {.name = "bIsSimulating", .kind = "BoolProperty", .mask = 1}}});
    call = g.Call(select, g.Object(cls, "Main"));
  }
  // The offsets follow from the parameter list in the constructor: the byte at 0, the option at 4
  // and the bool, mask 1, in the word at 8. A change to that list must be made here too.
  void Select(std::uint8_t screen, std::uint32_t option, bool simulated = false) {
    g.Put<std::uint8_t>(call.locals, screen);
    g.Put<std::uint32_t>(call.locals + 4, option);
    g.Put<std::uint32_t>(call.locals + 8, simulated ? 1 : 0);
  }
  std::uint32_t select = 0;
  ScriptCall call;
};

TEST_F(CampaignTest, NotesTheCampaignThePlayerChose) {
  struct Case {
    std::uint8_t screen;
    std::uint32_t option;
    bool simulated, dlc;
  };
  // The cases share g_dlc_campaign_chosen, so their order matters. Option 2 on screen 3 sets it;
  // the repeat, the simulated selection and the one on screen 1 leave it set; the last case clears
  // it. Two changes in five selections give the two log lines below.
  const Case cases[] = {
      {3, 2, false, true}, {3, 2, false, true}, {3, 1, true, true},
      {1, 1, false, true}, {3, 1, false, false},
  };
  for (const Case& c : cases) {
    Select(c.screen, c.option, c.simulated);
    script::NoteCampaignChoice(base, call.frame);
    EXPECT_EQ(script::g_dlc_campaign_chosen.load(), c.dlc) << int(c.screen) << c.option << c.simulated;
  }
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva campaign] Ashen Veil chosen", "[Tolva campaign] The main campaign chosen"));
}

TEST_F(CampaignTest, CountsTheRemovedEntriesAgainAndTellsTheQuitSelection) {
  struct Case {
    bool remove_unused;
    std::uint8_t screen;
    std::uint32_t option, want;
  };
  // The position is rewritten in the call's own locals. With the unused entries removed, 5 on
  // screen 4 becomes 7, while 3 lies ahead of the gap and stays 3. With the flag off, or on screen
  // 1, 5 stays 5.
  for (const Case& c : {Case{true, 4, 5, 7}, Case{true, 4, 3, 3}, Case{false, 4, 5, 5}, Case{true, 1, 5, 5}}) {
    ASSERT_TRUE(rex::cvar::SetFlagByName("menu_remove_unused", c.remove_unused ? "true" : "false"));
    Select(c.screen, c.option, true);
    script::CampaignStandardPosition(base, call.frame);
    EXPECT_EQ(g.Get<std::uint32_t>(call.locals + 4), c.want) << c.remove_unused << int(c.screen) << c.option;
  }

  struct Quit {
    std::uint8_t screen;
    std::uint32_t option;
    bool simulated, quit;
  };
  // Three conditions must hold together: screen 1, the option given as the third argument, here 6,
  // and a selection that is not simulated. Each later case breaks one of them.
  for (const Quit& q : {Quit{1, 6, false, true}, Quit{1, 6, true, false}, Quit{1, 5, false, false},
                        Quit{4, 6, false, false}}) {
    Select(q.screen, q.option, q.simulated);
    EXPECT_EQ(script::IsQuitSelection(base, call.frame, 6), q.quit) << int(q.screen) << q.option << q.simulated;
  }
  // This function has the right name but no parameters to read a selection from. The answer must
  // be false even for index 0, which a missing value taken as zero would match.
  ScriptCall bare = g.Call(g.Function(g.Class("UIScene_Other"), {.name = "HandleMenuSelection"}), call.object);
  EXPECT_FALSE(script::IsQuitSelection(base, bare.frame, 0));
}

TEST_F(CampaignTest, RunsThePlayersDifficultyUpdateBeforeACheckpoint) {
  std::uint32_t pc = g.Class("DunPC");
  std::uint32_t worker = g.Function(pc, {.name = "SaveCheckpointWorker"});
  ScriptCall save = g.Call(worker, g.Object(pc, "PC"));
  // Two calls without the function in the class must give one warning, not one for each
  // checkpoint.
  script::ApplyChosenDifficultyBeforeSave(save.ctx, base);
  script::ApplyChosenDifficultyBeforeSave(save.ctx, base);
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva campaign] DunPC.UpdateDifficultySetting not found; checkpoints keep the difficulty they have"));

  // Added after the two failed calls, so the next call has to look for the function again and not
  // rest on the earlier miss.
  std::uint32_t update = g.Function(pc, {.name = "UpdateDifficultySetting"});
  std::uint32_t ran_on = 0;
  bodies.On(kScriptBody, g.Bytecode(update), [&](PPCContext& ctx, std::uint8_t* b) {
    ran_on = script::LoadU32(b, ctx.r4.u32 + kFrameObject);
  });
  // The update is run from the save's own context. The arguments in r3 to r5 and the function in
  // the frame must come back as they were, or the save would go on with the update's values.
  PPCContext before = save.ctx;
  script::ApplyChosenDifficultyBeforeSave(save.ctx, base);
  EXPECT_EQ(ran_on, save.object);
  EXPECT_EQ(save.ctx.r3.u64, before.r3.u64);
  EXPECT_EQ(save.ctx.r4.u64, before.r4.u64);
  EXPECT_EQ(save.ctx.r5.u64, before.r5.u64);
  EXPECT_EQ(g.Get<std::uint32_t>(save.frame + kFrameFunction), worker);
}

TEST_F(CampaignTest, BuildsTheActListAgainWithThePageItWasBuiltFor) {
  std::uint32_t dlc_call = g.Function(g.Class("DunGameEngine"), {.name = "DLCEnumerationFinished"});
  ScriptCall finished = g.Call(dlc_call, g.Object(g.Class("DunGameEngine"), "Engine"));
  // The guest stack grows down, so r1 starts 8 bytes below the end of the block and leaves the
  // rest for the frame the rebuild makes under it.
  std::uint32_t stack = g.Alloc(0x400) + 0x3F8;
  finished.ctx.r1.u64 = stack;
  script::RebuildActList(finished.ctx, base);  // before any build
  EXPECT_TRUE(log.Contains("[Tolva DLC] The add-ons are installed before the act list is built: nothing to rebuild"));
  EXPECT_TRUE(bodies.Calls(kCallOnObject).empty());

  struct Case {
    const char* name;
    std::uint32_t page_size;
    std::uint16_t parms_size;
    bool rebuilt;
    std::uint32_t page_at = 0;
  };
  // The last two cases keep the parameter size of the good ones, so the refusal has to come from
  // the page's own offset: a word at 126 would end at 130, and 0x7FFFFFF0 is far outside. The
  // 200-byte case is refused for its size alone.
  const Case cases[] = {{"a byte page", 1, 8, true},
                        {"a word page", 4, 8, true},
                        {"too many parameters", 4, 200, false},
                        {"a word page past the block", 4, 8, false, 126},
                        {"a byte page past the block", 1, 8, false, 0x7FFFFFF0}};
  for (const Case& c : cases) {
    std::uint32_t widget_class = g.Class("UIWidget_ActList");
    std::uint32_t construct = g.Function(
        widget_class,
        {.name = "ConstructActList",
         .params = {{.name = "PageId", .kind = c.page_size == 1 ? "ByteProperty" : "IntProperty", .element_size = c.page_size}}});
    g.Put<std::uint16_t>(construct + 0x7E, c.parms_size);
    if (c.page_at != 0)
      g.Put<std::uint32_t>(g.Get<std::uint32_t>(construct + script::kStructChildren) + script::kPropertyOffset, c.page_at);
    std::uint32_t widget = g.Object(widget_class, "ActList");
    ScriptCall build = g.Call(construct, widget);
    if (c.page_size == 1) {
      g.Put<std::uint8_t>(build.locals, 3);
    } else {
      g.Put<std::uint32_t>(build.locals, 3);
    }
    // This call supplies the widget, function and page to remember. RebuildActList is later given
    // the engine's context, which names none of them.
    script::NoteActListBuild(build.ctx, base);
    bodies.Reset();
    std::vector<std::uint8_t> page;
    // The handler captures this pass's variables by reference, so it must not be called after the
    // pass ends; each pass sets its own.
    bodies.On(kCallOnObject, [&](PPCContext& ctx, std::uint8_t* b) {
      EXPECT_EQ(ctx.r3.u32, widget);
      EXPECT_EQ(ctx.r4.u32, construct);
      EXPECT_EQ(script::LoadU32(b, ctx.r1.u32), stack);  // the back chain
      page = g.GetBytes(ctx.r5.u32, 4);
    });
    PPCContext before = finished.ctx;
    script::RebuildActList(finished.ctx, base);
    EXPECT_EQ(!page.empty(), c.rebuilt) << c.name;
    if (c.rebuilt) {
      // Guest memory is big-endian: page 3 as a byte is the first byte of the block, as a word it
      // is the last of four. The zeros after the byte show that the rest of the block is cleared.
      const std::vector<std::uint8_t> want =
          c.page_size == 1 ? std::vector<std::uint8_t>{3, 0, 0, 0} : std::vector<std::uint8_t>{0, 0, 0, 3};
      EXPECT_EQ(page, want) << c.name;
    }
    EXPECT_EQ(finished.ctx.r1.u64, before.r1.u64) << c.name;
    EXPECT_EQ(finished.ctx.r4.u64, before.r4.u64) << c.name;
  }
  EXPECT_TRUE(log.Contains("[Tolva DLC] The act list (page 3) is built again with the installed add-ons"));
  EXPECT_TRUE(log.Contains("[Tolva DLC] ConstructActList's parameters are not as expected (200 bytes): the act list is not rebuilt"));
}

TEST_F(CampaignTest, AListWhoseWidgetChangedClassIsNotRebuilt) {
  std::uint32_t widget_class = g.Class("UIWidget_ActList");
  std::uint32_t construct = g.Function(widget_class, {.name = "ConstructActList", .params = {{.name = "PageId"}}});
  std::uint32_t widget = g.Object(widget_class, "ActList");
  ScriptCall build = g.Call(construct, widget);
  script::NoteActListBuild(build.ctx, base);
  // The remembered address still points to an object, but one of another class, as when its memory
  // is used again. Calling ConstructActList on it would run the function on the wrong kind of
  // object, so the class is compared first.
  g.Put<std::uint32_t>(widget + script::kObjectClass, g.Class("UIWidget_Other"));
  script::RebuildActList(build.ctx, base);
  EXPECT_TRUE(log.Contains("[Tolva DLC] The main menu that built the act list is gone: the list is not rebuilt"));
  EXPECT_TRUE(bodies.Calls(kCallOnObject).empty());
}

// A UI manager with three save slots (chapters 5, 32 and an empty one) and
// the GetLatestSaveSlotIndex that names it.
struct Saves {
  std::uint32_t function = 0, manager = 0, slots = 0;
  ScriptCall call;
};

// Each slot is 8 bytes, with the flag in its first word and the chapter at chapter_at. Passing 8
// declares ChapterNum just past the slot.
Saves MakeSaves(GuestBuilder& g, std::uint32_t chapter_at = 4) {
  std::uint32_t slot = g.Class("SaveSlotInfo");
  g.Property(slot, {.name = "bContainsData", .kind = "BoolProperty", .offset = 0, .mask = 0x1});
  g.Property(slot, {.name = "ChapterNum", .kind = "ByteProperty", .offset = chapter_at, .element_size = 1});
  std::uint32_t manager_class = g.Class("DunUIManager");
  std::uint32_t prop = g.Property(manager_class, {.name = "SaveSlotData", .kind = "StructProperty", .element_size = 8});
  g.Put<std::uint32_t>(prop + 0x40, 3);
  g.Put<std::uint32_t>(prop + 0x68, slot);
  Saves s;
  s.manager = g.Object(manager_class, "UIManager", 0, 0x400);
  s.slots = s.manager + g.Get<std::uint32_t>(prop + script::kPropertyOffset);
  // The third slot gets a chapter but no bContainsData bit, so it must count for neither campaign.
  const std::uint8_t chapters[] = {5, 32, 40};
  for (std::uint32_t i = 0; i < 3; ++i) {
    g.Put<std::uint32_t>(s.slots + 8 * i, i < 2 ? 1 : 0);
    // With chapter_at 8, the chapter of slot 0 would land in the flag word of slot 1, and that of
    // slot 2 past the whole array.
    if (chapter_at < 8) g.Put<std::uint8_t>(s.slots + 8 * i + chapter_at, chapters[i]);
  }
  std::uint32_t cls = g.Class("UIDataStore_Saves");
  s.function = g.Function(cls, {.name = "GetLatestSaveSlotIndex", .locals = {{.name = "UIManager", .kind = "ObjectProperty"}}});
  s.call = g.Call(s.function, g.Object(cls, "Store"));
  return s;
}

TEST_F(CampaignTest, ContinueSeesOnlyTheSavesOfTheChosenCampaign) {
  Saves s = MakeSaves(g);
  std::int32_t local = script::LocalOffset(base, s.function, "UIManager");
  ASSERT_GE(local, 0);
  g.Put<std::uint32_t>(s.call.locals + static_cast<std::uint32_t>(local), s.manager);
  std::vector<int> seen;  // the slots the game's search saw holding a save
  // Looks at the slots while the search runs, since that is when the other campaign's saves are
  // hidden. Bit 0 is bContainsData; a hidden slot has it cleared.
  bodies.On(kScriptBody, g.Bytecode(s.function), [&](PPCContext&, std::uint8_t* b) {
    seen.clear();
    for (std::uint32_t i = 0; i < 3; ++i) {
      if (script::LoadU32(b, s.slots + 8 * i) & 1) seen.push_back(static_cast<int>(i));
    }
  });
  struct Case {
    bool dlc;
    std::vector<int> seen;
  };
  // The first call only learns the layout.
  for (const Case& c : {Case{true, {0, 1}}, Case{true, {1}}, Case{false, {0}}}) {
    script::g_dlc_campaign_chosen.store(c.dlc);
    script::LatestSaveOfChosenCampaign(s.call.ctx, base, s.function);
    // Slot 0 holds chapter 5 and slot 1 chapter 32, so Ashen Veil leaves slot 1 and the main
    // campaign slot 0.
    EXPECT_EQ(seen, c.seen) << c.dlc;
    // The bits are put back after each search; otherwise a hidden save would go on looking empty.
    EXPECT_EQ(g.Get<std::uint32_t>(s.slots), 1u);
    EXPECT_EQ(g.Get<std::uint32_t>(s.slots + 8), 1u);
    EXPECT_EQ(s.call.ctx.r4.u32, s.call.frame);
  }
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva campaign] Continue looks at Ashen Veil's saves only (1 of the other campaign left out)",
                                       "[Tolva campaign] Continue looks at the main campaign's saves only (1 of the other campaign left out)"));
}

TEST_F(CampaignTest, ASlotLayoutOutsideTheSlotIsRefused) {
  Saves s = MakeSaves(g, 8);  // ChapterNum past the 8-byte slot
  std::int32_t local = script::LocalOffset(base, s.function, "UIManager");
  g.Put<std::uint32_t>(s.call.locals + static_cast<std::uint32_t>(local), s.manager);
  script::g_dlc_campaign_chosen.store(true);
  script::LatestSaveOfChosenCampaign(s.call.ctx, base, s.function);
  script::LatestSaveOfChosenCampaign(s.call.ctx, base, s.function);
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva campaign] The save slots' layout was not found; Continue picks the newest save of either campaign",
                                       "[Tolva campaign] The save slots' layout was not found; Continue picks the newest save of either campaign"));
  // A refused layout does not stop Continue: the game's own search still ran on both calls.
  EXPECT_EQ(bodies.Calls(kScriptBody).size(), 2u);
}

}  // namespace
}  // namespace tolva::testing
