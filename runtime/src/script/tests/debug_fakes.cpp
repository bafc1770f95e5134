/*
 * Builds the guest-side scene that the debug-script tests share and stands in for two services the
 * commands call, the menu definition and the scripted pad. The fixture's constructor first clears
 * the shared state, then declares classes and properties, reads back the property offsets and
 * creates the objects that use them. The fakes live in one static object, so what a test stores
 * there is what the code under test gets until the next fixture is built.
 */
#include <map>

#include "debug_fixture.h"
#include "script/hooks.h"
#include "script/state.h"

namespace tolva::testing {

DebugFakes& debug_fakes() {
  static DebugFakes fakes;
  return fakes;
}

DebugTest::DebugTest() {
  // The static object outlives each test, so screens, presses and an on_press that captured an
  // earlier fixture have to go before this one starts.
  debug_fakes() = {};
  debug_script::testing::ClearRegistry();
  debug_script::testing::SetActive(false);
  script::testing::ResetDebugMenu();
  script::testing::ResetDebugView();
  script::testing::ResetDebugNotes();
  script::testing::SetDebugMenuClock({});

  world_class = g.Class("WorldInfo");
  time_at = g.Property(world_class, {.name = "TimeSeconds", .kind = "FloatProperty"});
  // time_at holds the property object's address up to here; from now on it holds the offset read
  // from that object, which World adds to a world's address.
  time_at = g.Get<std::uint32_t>(time_at + kPropertyOffset);
  levels_at = g.Get<std::uint32_t>(
      g.Property(world_class, {.name = "StreamingLevels", .kind = "ArrayProperty", .element_size = 12}) +
      kPropertyOffset);
  game_at = g.Get<std::uint32_t>(g.Property(world_class, {.name = "Game", .kind = "ObjectProperty"}) +
                                 kPropertyOffset);
  travel = g.Function(world_class, {.name = "ServerTravel",
                                    .params = {{.name = "URL", .kind = "StrProperty", .element_size = 12},
                                               {.name = "bAbsolute", .kind = "BoolProperty", .mask = 1},
                                               {.name = "bShouldSkipGameNotify", .kind = "BoolProperty", .mask = 1}}});

  controller_class = g.Class("DunPC");
  auto at = [&](const char* name) {
    return g.Get<std::uint32_t>(g.Property(controller_class, {.name = name, .kind = "ObjectProperty"}) +
                                kPropertyOffset);
  };
  world_at = at("WorldInfo");
  pawn_at = at("Pawn");
  camera_at = at("PlayerCamera");
  hud_at = at("myHUD");
  player_at = at("Player");
  controller = g.Object(controller_class, "DunPC_0");
  input_class = g.Class("DunPlayerInput");
  input = g.Object(input_class, "DunPlayerInput_0", controller);
  std::uint32_t tick = g.Function(input_class, {.name = "PlayerInput"});
  call = g.Call(tick, input);
  // World writes through controller, world_at and time_at, so it can run only once all three are
  // set.
  world = World("DunStart");
}

DebugTest::~DebugTest() {
  debug_script::StopRun();
  debug_script::testing::SetActive(false);
  script::testing::SetDebugMenuClock({});
}

// The package is the only object here that carries the level's name, so the world must lie inside
// it. Each call also points the controller at the new world, while the member world keeps its
// value.
std::uint32_t DebugTest::World(const std::string& level, float time) {
  std::uint32_t package_class = g.Class("Package");
  std::uint32_t package = g.Object(package_class, level);
  std::uint32_t persistent = g.Object(g.Class("Level"), "PersistentLevel", package);
  std::uint32_t w = g.Object(world_class, "WorldInfo_0", persistent);
  g.Put<float>(w + time_at, time);
  g.Put<std::uint32_t>(controller + world_at, w);
  return w;
}

std::uint32_t DebugTest::Pawn(const std::string& cls_name, std::int32_t health) {
  // A class is declared once per name; a second pawn of that name reuses it and its Health at
  // 0x60.
  auto [it, made] = pawn_classes.try_emplace(cls_name, 0);
  if (made) {
    it->second = g.Class(cls_name);
    g.Property(it->second, {.name = "Health", .kind = "IntProperty", .offset = 0x60});
  }
  std::uint32_t pawn = g.Object(it->second, cls_name + "_0");
  g.Put<std::int32_t>(pawn + 0x60, health);
  return pawn;
}

}  // namespace tolva::testing

namespace tolva::menu {
std::vector<MenuScreen> MenuScreens() { return tolva::testing::debug_fakes().screens; }
}  // namespace tolva::menu

namespace tolva::input {
std::string QueueScriptedPadInput(const ScriptedPadInput& input) {
  auto& fakes = tolva::testing::debug_fakes();
  // A set reply refuses the press: nothing is recorded and on_press does not run.
  if (!fakes.pad_reply.empty()) return fakes.pad_reply;
  fakes.presses.push_back(input);
  if (fakes.on_press) fakes.on_press(input.buttons.at(0));
  return {};
}
}  // namespace tolva::input
