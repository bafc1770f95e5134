// A scripted run of the dispatcher as the game program would make it: flags
// from the command line, logging into the file that --log_file names, then
// a few script calls of a main menu, with fake bodies for the game's code.
#include <cstdio>

#include "rex/cvar.h"
#include "rex/logging.h"
#include "rex/sdk_flags.h"
#include "script/dispatcher.h"
#include "testing/guest_bodies.h"
#include "testing/guest_builder.h"

int main(int argc, char** argv) {
  rex::cvar::Init(argc, argv);
  const std::string& log_file = FLAGS_log_file_storage_();
  if (log_file.empty()) {
    std::fprintf(stderr, "usage: %s --log_file=PATH [flags]\n", argv[0]);
    return 2;
  }
  rex::InitLogging(rex::BuildLogConfig(log_file.c_str(), FLAGS_log_level_storage_(), {}));

  tolva::testing::GuestBuilder g;
  std::uint32_t menu = g.Class("UIScene_MainMenu");
  std::uint32_t select = g.Function(menu, {.name = "HandleMenuSelection",
                                           .params = {{.name = "Index"}, {.name = "ReturnValue", .kind = "BoolProperty", .mask = 1}}});
  std::uint32_t tick = g.Function(menu, {.name = "Tick", .params = {{.name = "DeltaTime", .kind = "FloatProperty"}}});
  std::uint32_t scene = g.Object(menu, "UIScene_MainMenu_0");
  tolva::testing::ScriptCall selection = g.Call(select, scene);
  tolva::testing::ScriptCall ticking = g.Call(tick, scene);
  g.Put<std::uint32_t>(selection.locals, 2);
  g.Put<float>(ticking.locals, 0.016f);

  // The game's HandleMenuSelection answers true after a tick of its own.
  tolva::testing::GuestBodies::Get().On(tolva::testing::kScriptBody, [&](PPCContext& ctx, std::uint8_t* base) {
    if (ctx.r4.u32 != selection.frame) return;
    PPCContext nested = ticking.ctx;
    sub_822DF9E0(nested, base);
    g.Put<std::uint32_t>(selection.result, 1);
  });
  for (int frame = 0; frame < 3; ++frame) {
    PPCContext ctx = ticking.ctx;
    sub_822DF9E0(ctx, g.base());
  }
  PPCContext ctx = selection.ctx;
  sub_822DF9E0(ctx, g.base());
  rex::FlushLogging();
  return 0;
}
