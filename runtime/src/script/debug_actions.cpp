// The debug-script commands that act on the game: travel to a campaign
// chapter or a match, back to the main menu, checks of the level, pawn and
// screens, the debug camera, checkpoints and calls of guest functions. Game
// actions run on the guest thread inside player 1's PlayerInput call; the
// commands run on the debug-script runtime's thread.
#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include "debug/debug_script.h"
#include "input/input.h"
#include "log/log.h"
#include "rex/logging.h"
#include "script/calls.h"
#include "script/debug.h"
#include "script/debug_modes.h"
#include "script/debug_state.h"
#include "script/hooks.h"
#include "script/reflection.h"
#include "script/script.h"
#include "script/state.h"

namespace tolva::script {

// The view command writes g_view on the debug-script runtime's thread and ApplyDebugView copies it
// out, so both hold this mutex while they touch the fields.
std::mutex detail::g_view_mutex;
DebugView detail::g_view;

namespace {

namespace ds = tolva::debug_script;

// Sizes in bytes of the guest blocks taken below. Two of them are also limits: DebugServerTravel
// refuses bytecode longer than kTravelCodeSize, and Call refuses a function whose parameters
// exceed kCallLocals.
constexpr std::uint32_t kTravelCodeSize = 1024;
constexpr std::uint32_t kMainMenuLocals = 64;
constexpr std::uint32_t kCheckpointLocals = 256;
constexpr std::uint32_t kCallLocals = 512;
constexpr std::uint32_t kMainMenuFlagAt = 4;
constexpr std::uint32_t kFunctionParamsSize = 0x7E;  // 16-bit size of a function's parameter block

// Guest bytecode tokens.
constexpr std::uint8_t kFinalFunction = 0x1C;
// DebugServerTravel strings these tokens together into a small script of its own, so their order
// there matters as much as their values.
constexpr std::uint8_t kStringConst = 0x1F;
constexpr std::uint8_t kFalse = 0x28;
constexpr std::uint8_t kEndFunctionParms = 0x16;
constexpr std::uint8_t kReturn = 0x04;
constexpr std::uint8_t kNothing = 0x0B;
constexpr std::uint8_t kEndOfScript = 0x53;

// Guest angles count 65536 to a full turn, so 90 degrees is 16384 units. View multiplies by this
// and PrintView divides by it.
constexpr double kUnitsPerDegree = 65536.0 / 360.0;
// Byte offsets from the start of the camera's CameraCache: three floats of location at 4, 8 and
// 12, three 32-bit angles at 16, 20 and 24, then the field of view at 28. PrintView reads and
// ApplyDebugView writes through the same offsets, so they must change together.
constexpr std::uint32_t kCacheLocation = 4;
constexpr std::uint32_t kCacheRotation = 16;
constexpr std::uint32_t kCacheFov = 28;

constexpr const char* kNoGuestMemory = "no guest memory for the call";

// Each user has an area of its own. Take gives a guest address, and its callers treat 0 as having
// no memory and stop before they change anything in the guest.
LocalsArea g_travel_code{kTravelCodeSize};
LocalsArea g_main_menu_locals{kMainMenuLocals};
LocalsArea g_checkpoint_locals{kCheckpointLocals};
LocalsArea g_call_locals{kCallLocals};

using detail::g_view;
using detail::g_view_mutex;

constexpr LogPrefix kDebugScript{"[Tolva debug script]"};

// The pointer is the DebugScriptFrame that RunDebugScriptFrame keeps on its stack, so an action
// must not hold on to it after returning.
const DebugScriptFrame& FrameOf(void* frame) { return *static_cast<const DebugScriptFrame*>(frame); }

// r3 holds the PlayerInput object while game actions run. DebugServerTravel changes it for a
// moment and puts it back, which keeps this lookup right for an action that follows in the same
// frame.
std::uint32_t ControllerOf(const DebugScriptFrame& frame) {
  return DebugFrameController(frame.base, frame.ctx->r3.u32);
}

std::uint32_t WorldOf(const DebugScriptFrame& frame) { return DebugFrameWorld(frame.base, ControllerOf(frame)); }

std::string Level(const DebugScriptFrame& frame) { return DebugLevelName(frame.base, WorldOf(frame)); }

// The text goes into the JSON results without quotes, as a number with one decimal.
std::string Seconds() { return fmt::format("{:.1f}", ds::Seconds()); }

// Only `text` is lowered, so `word` has to be given in lower case or it can't match.
bool IsWord(const std::string& text, const char* word) { return Lower(text) == word; }

Error Travel(const Args& args, void* frame) {
  if (args.positional.empty()) return "travel needs a URL";
  return DebugServerTravel(FrameOf(frame), args.positional[0] + DebugExtraOptions(args));
}

// With chapter=3 and the word checkpoint, the URL is
// "DunGame_P?game=dungamecontent.DunGameSP?chapter=3?loadcheckpoint", followed by any extra
// options. The chapter is passed on as text and isn't checked to be a number.
Error Campaign(const Args& args, void* frame) {
  std::string chapter = args.Get("chapter", "");
  if (chapter.empty()) return "campaign needs chapter=<N>";
  if (Error e = DebugFromMainMenu(FrameOf(frame), "campaign"); !e.empty()) return e;
  std::string url = "DunGame_P?game=dungamecontent.DunGameSP?chapter=" + chapter;
  for (const std::string& word : args.positional) {
    if (IsWord(word, "checkpoint")) {
      url += "?loadcheckpoint";
      break;
    }
  }
  return DebugServerTravel(FrameOf(frame), url + DebugExtraOptions(args));
}

// Versus, survival and hunt: `fixed` is the mode of the last two.
Error Match(const Args& args, void* frame, const char* fixed) {
  std::string map = args.Get("map", "");
  if (map.empty()) return "a map is needed: map=MP_Marrowgate";
  if (Error e = DebugFromMainMenu(FrameOf(frame), fixed != nullptr ? fixed : "versus"); !e.empty()) return e;
  // A fixed mode wins over any mode= argument. Otherwise the argument is lowered before the
  // lookup, and tdm is used when it is absent.
  std::string mode = fixed != nullptr ? fixed : Lower(args.Get("mode", "tdm"));
  std::string_view game = DebugModeClass(mode);
  // An empty class means the mode isn't known; stopping here keeps a URL with an empty game= from
  // being sent.
  if (game.empty()) return "unknown mode '" + mode + "'";
  std::string url = map + "?game=" + std::string(game);
  std::string bots = args.Get("bots", "");
  // Bots are added only when asked for: map=MP_Marrowgate bots=4 gives "MP_Marrowgate?game=", the
  // mode's class, then "?NumBots=4". This holds for all three commands that come through here.
  if (!bots.empty()) url += "?NumBots=" + bots;
  return DebugServerTravel(FrameOf(frame), url + DebugExtraOptions(args));
}

Error MainMenu(const Args&, void* frame_ptr) {
  const DebugScriptFrame& frame = FrameOf(frame_ptr);
  std::uint32_t controller = ControllerOf(frame);
  std::uint32_t function = FindControllerFunction(frame.base, controller, "ReturnToMainMenu");
  if (function == 0) return "the controller has no ReturnToMainMenu";
  std::uint32_t locals = g_main_menu_locals.Take(frame.base);
  if (locals == 0) return kNoGuestMemory;
  // The flag must be in the parameter block before RunOnObject, since the function takes its
  // arguments from there.
  StoreU32(frame.base, locals + kMainMenuFlagAt, 1);
  // The expected level is named before the guest function runs, in the same order as in
  // DebugServerTravel, and only once nothing above can fail any more.
  ds::ExpectLevel("DunStart");
  RunOnObject(*frame.ctx, frame.base, controller, function, locals);
  return {};
}

// Passes if the name is the current map, or a streamed level that is both loaded and visible.
// Names are compared whole, without regard to case. A streamed level in the wrong state gets its
// own message, so a script's log tells "not loaded" from "not shown" and from "not there at all".
Error ExpectLevel(const Args& args, void* frame_ptr) {
  if (args.positional.empty()) return "expect_level needs a level name";
  const DebugScriptFrame& frame = FrameOf(frame_ptr);
  std::string wanted = Lower(args.positional[0]);
  std::uint32_t world = WorldOf(frame);
  std::string level = DebugLevelName(frame.base, world);
  if (Lower(level) == wanted) return {};
  std::string shown;
  for (const DebugStreamedLevel& entry : DebugStreamedLevels(frame.base, world)) {
    if (Lower(entry.name) == wanted) {
      if (entry.loaded && entry.visible) return {};
      return "'" + entry.name + (entry.loaded ? "' is streamed but not shown" : "' is streamed but not loaded");
    }
    // Collects the levels on show only for the error text; it is dropped when a later entry
    // matches.
    if (entry.loaded && entry.visible) shown += (shown.empty() ? "" : ", ") + entry.name;
  }
  return fmt::format("'{}' is not among the levels shown (in '{}': {})", args.positional[0], level,
                     shown.empty() ? "none" : shown);
}

// Needs a living pawn: health of 0 or below counts as dead. The optional class is matched as a
// part of the class name in any case, so class=pawn accepts each class with "pawn" somewhere in
// its name.
Error ExpectPawn(const Args& args, void* frame_ptr) {
  const DebugScriptFrame& frame = FrameOf(frame_ptr);
  DebugPawn p = DebugPlayerPawn(frame.base, ControllerOf(frame));
  if (p.pawn == 0) return "player 1 has no pawn";
  if (p.health <= 0) return fmt::format("player 1's pawn ({}) is dead (health {})", p.cls, p.health);
  std::string cls = args.Get("class", "");
  if (!cls.empty() && Lower(p.cls).find(Lower(cls)) == std::string::npos) {
    return fmt::format("player 1's pawn is {}, not {}", p.cls, cls);
  }
  Info(kDebugScript, "Player 1 is {} (health {})", p.cls, p.health);
  return {};
}

Error ListLevels(const Args&, void* frame_ptr) {
  const DebugScriptFrame& frame = FrameOf(frame_ptr);
  std::string entries;
  for (const DebugStreamedLevel& entry : DebugStreamedLevels(frame.base, WorldOf(frame))) {
    if (!entries.empty()) entries += ", ";
    // Doubled braces are fmt's escape for a single one, and fmt prints a bool as true or false,
    // which JSON takes as it is. Levels that aren't loaded go into the result too, but not into
    // the log below.
    entries += fmt::format("{{\"name\": \"{}\", \"loaded\": {}, \"visible\": {}}}", ds::JsonEscape(entry.name),
                           entry.loaded, entry.visible);
    if (entry.loaded) Info(kDebugScript, "Streamed level {} ({})", entry.name, entry.visible ? "shown" : "hidden");
  }
  ds::AddResult("level_lists", fmt::format("{{\"seconds\": {}, \"map\": \"{}\", \"levels\": [{}]}}", Seconds(),
                                           ds::JsonEscape(Level(frame)), entries));
  return {};
}

std::vector<DebugScene> Scenes(const DebugScriptFrame& frame) {
  return DebugActiveScenes(frame.base, ControllerOf(frame));
}

Error ListScreens(const Args&, void* frame_ptr) {
  std::vector<DebugScene> scenes = Scenes(FrameOf(frame_ptr));
  std::string entries;
  for (const DebugScene& scene : scenes) {
    if (!entries.empty()) entries += ", ";
    entries += fmt::format("{{\"name\": \"{}\", \"class\": \"{}\"}}", ds::JsonEscape(scene.name),
                           ds::JsonEscape(scene.cls));
  }
  Info(kDebugScript, "Screens open (top last): {}", DebugScenesText(scenes));
  ds::AddResult("screens", fmt::format("{{\"seconds\": {}, \"screens\": [{}]}}", Seconds(), entries));
  return {};
}

// By default only the top screen counts, which is the last in the list. With "anywhere" a match at
// any depth passes. No open screen is a failure either way.
Error ExpectScreen(const Args& args, void* frame_ptr) {
  if (args.positional.empty()) return "expect_screen needs a screen name";
  const std::string& wanted = args.positional[0];
  bool anywhere = false;
  // Starts at 1 because word 0 is the screen's name, so a screen called "anywhere" can still be
  // asked for.
  for (std::size_t i = 1; i < args.positional.size(); ++i) anywhere |= IsWord(args.positional[i], "anywhere");
  std::vector<DebugScene> scenes = Scenes(FrameOf(frame_ptr));
  if (anywhere) {
    for (const DebugScene& scene : scenes) {
      if (DebugSceneMatches(scene, wanted)) return {};
    }
    return fmt::format("no screen open is '{}' (open: {})", wanted, DebugScenesText(scenes));
  }
  if (!scenes.empty() && DebugSceneMatches(scenes.back(), wanted)) return {};
  return fmt::format("the screen on top is not '{}' (open, top last: {})", wanted, DebugScenesText(scenes));
}

Error AcceptFirstRun(const Args&, void* frame_ptr) {
  std::vector<DebugScene> scenes = Scenes(FrameOf(frame_ptr));
  // Another screen on top, or none, is a success, so a script can run this whether or not the
  // calibration shows up.
  if (scenes.empty() || !DebugSceneMatches(scenes.back(), "VideoOptions")) return {};
  Info(kDebugScript, "First run: accepting the brightness calibration");
  // This only queues a press of A for 0.2 seconds and returns the queue's error. It doesn't wait
  // for the screen to close, so a script that depends on that has to wait or check for itself.
  return tolva::input::QueueScriptedPadInput({.buttons = {"a"}, .hold_seconds = 0.2});
}

// Takes no frame, because it changes only host state: the values are kept here and ApplyDebugView
// writes them into the guest camera. The detail is in g_view under the mutex, with g_view_on as a
// separate flag beside it.
Error View(const Args& args) {
  if (!args.positional.empty() && IsWord(args.positional[0], "off")) {
    {
      std::lock_guard lock(g_view_mutex);
      g_view.on = false;
    }
    g_view_on.store(false);
    return {};
  }
  // All five are checked before anything is stored, so a refused command leaves the view in use as
  // it was. Roll and fov may be left out.
  for (const char* key : {"x", "y", "z", "pitch", "yaw"}) {
    if (args.Get(key, "").empty()) return std::string("view needs ") + key + "= (print_view gives a point of view to copy)";
  }
  {
    std::lock_guard lock(g_view_mutex);
    g_view.location[0] = static_cast<float>(args.GetNumber("x", 0));
    g_view.location[1] = static_cast<float>(args.GetNumber("y", 0));
    g_view.location[2] = static_cast<float>(args.GetNumber("z", 0));
    // Degrees become the nearest whole guest unit: pitch=45 gives 8192 and yaw=-90 gives -16384.
    g_view.rotation[0] = static_cast<std::int32_t>(std::lround(args.GetNumber("pitch", 0) * kUnitsPerDegree));
    g_view.rotation[1] = static_cast<std::int32_t>(std::lround(args.GetNumber("yaw", 0) * kUnitsPerDegree));
    g_view.rotation[2] = static_cast<std::int32_t>(std::lround(args.GetNumber("roll", 0) * kUnitsPerDegree));
    g_view.fov = static_cast<float>(args.GetNumber("fov", 0));
    g_view.on = true;
  }
  // Set only after the fields are complete, so code that sees the flag and then takes the lock
  // finds the new view and not the one before it.
  g_view_on.store(true);
  return {};
}

Error PrintView(const Args& args, void* frame_ptr) {
  const DebugScriptFrame& frame = FrameOf(frame_ptr);
  std::uint32_t camera = DebugProperty(frame.base, ControllerOf(frame), "PlayerCamera");
  // A missing camera and a camera class without CameraCache both end as a negative offset, so one
  // check covers the two before the offset is used as unsigned.
  std::int32_t off = camera == 0 ? -1 : ClassPropertyOffset(frame.base, ClassOf(frame.base, camera), "CameraCache");
  if (off < 0) return "player 1 has no camera";
  std::uint32_t cache = camera + static_cast<std::uint32_t>(off);
  auto degrees = [&](std::uint32_t at) {
    // The word is made signed before the division. 0xFFFFC000 is then -16384 and prints as -90.00;
    // left unsigned it would come out near 23.6 million degrees.
    return static_cast<std::int32_t>(LoadU32(frame.base, cache + at)) / kUnitsPerDegree;
  };
  std::string view = fmt::format(
      "x={:.1f} y={:.1f} z={:.1f} pitch={:.2f} yaw={:.2f} roll={:.2f} fov={:.1f}",
      LoadF32(frame.base, cache + kCacheLocation), LoadF32(frame.base, cache + kCacheLocation + 4),
      LoadF32(frame.base, cache + kCacheLocation + 8), degrees(kCacheRotation), degrees(kCacheRotation + 4),
      degrees(kCacheRotation + 8), LoadF32(frame.base, cache + kCacheFov));
  Info(kDebugScript, "View: view {}", view);
  std::string name = args.positional.empty() ? std::string() : args.positional[0];
  // The text can be pasted back as a view command. Angles keep two decimals, and one unit is about
  // 0.0055 degrees, so a copied angle can be a unit off. The view text holds only fixed keys and
  // numbers, so it needs no JSON escaping, unlike the name and the map.
  ds::AddResult("views", fmt::format("{{\"seconds\": {}, \"name\": \"{}\", \"map\": \"{}\", \"view\": \"view {}\"}}",
                                     Seconds(), ds::JsonEscape(name), ds::JsonEscape(Level(frame)), view));
  return {};
}

Error SaveCheckpoint(const Args&, void* frame_ptr) {
  const DebugScriptFrame& frame = FrameOf(frame_ptr);
  std::uint32_t controller = ControllerOf(frame);
  // Looked up by name on the controller at each call, so a controller class without the function
  // gives an error here instead of a run with function 0.
  std::uint32_t function = FindControllerFunction(frame.base, controller, "SaveCheckpoint");
  if (function == 0) return "the controller has no SaveCheckpoint (not in the campaign?)";
  std::uint32_t locals = g_checkpoint_locals.Take(frame.base);
  if (locals == 0) return kNoGuestMemory;
  Info(kDebugScript, "Saving a checkpoint (DunPC.SaveCheckpoint)");
  RunOnObject(*frame.ctx, frame.base, controller, function, locals);
  return {};
}

Error Call(const Args& args, void* frame_ptr) {
  if (args.positional.empty()) return "call needs a function name";
  const DebugScriptFrame& frame = FrameOf(frame_ptr);
  // Lowered here because DebugTarget compares with lower-case words only. The error below shows
  // the lowered word.
  std::string on = Lower(args.Get("on", "controller"));
  std::uint32_t target = DebugTarget(frame.base, frame.ctx->r3.u32, on);
  if (target == 0) return "no " + on + " to call it on";
  std::string cls = DebugClassName(frame.base, target);
  const std::string& name = args.positional[0];
  // The search goes through the target's own class and what it inherits, so a function declared in
  // a parent class can be called too.
  std::uint32_t function = FindInheritedFunction(frame.base, ClassOf(frame.base, target), name.c_str());
  if (function == 0) return cls + " has no " + name;
  std::uint32_t params = rex::memory::Load<std::uint16_t>(frame.base, function + kFunctionParamsSize);
  // The block is a fixed 512 bytes, and a function with more parameters would reach past its end.
  // Exactly 512 is accepted. No arguments are written into the block, since the command has no way
  // to give them.
  if (params > kCallLocals) {
    return fmt::format("{}.{} takes {} bytes of parameters, more than call can give", cls, name, params);
  }
  std::uint32_t locals = g_call_locals.Take(frame.base);
  if (locals == 0) return kNoGuestMemory;
  Info(kDebugScript, "{}.{}()", cls, name);
  RunOnObject(*frame.ctx, frame.base, target, function, locals);
  return {};
}

}  // namespace

// "Foo=1?Bar=2" becomes "?Foo=1?Bar=2", and text that already starts with '?' is kept. Empty stays
// empty, so callers can append the result without a check.
std::string DebugExtraOptions(const Args& args) {
  std::string options = args.Get("options", "");
  if (!options.empty() && options[0] != '?') options.insert(options.begin(), '?');
  return options;
}

// Returns an empty error in the main menu's level, DunStart, and otherwise a message that starts
// with `what`, the command's name for the reader.
Error DebugFromMainMenu(const DebugScriptFrame& frame, const char* what) {
  std::string level = Level(frame);
  if (Lower(level) == "dunstart") return {};
  return fmt::format("{} starts from the main menu, and the game is in '{}': go back first (main_menu, wait_loaded)",
                     what, level);
}

// Calls the WorldInfo's ServerTravel by writing a short piece of guest bytecode and running it,
// with the URL as a literal inside the code. No guest string has to be made for the argument.
// Every check that can fail comes before the first change to guest memory or registers.
Error DebugServerTravel(const DebugScriptFrame& frame, const std::string& url) {
  std::uint8_t* base = frame.base;
  PPCContext& ctx = *frame.ctx;
  std::uint32_t world = WorldOf(frame);
  if (world == 0) return "no WorldInfo on player 1's controller";
  std::uint32_t function = FindInheritedFunction(base, ClassOf(base, world), "ServerTravel");
  if (function == 0) return "WorldInfo has no ServerTravel";

  std::vector<std::uint8_t> code = {kFinalFunction, 0, 0, 0, 0};
  // The function's address follows the four zero bytes, highest byte first: 0x82A01234 is pushed
  // as 82 A0 12 34.
  for (int shift = 24; shift >= 0; shift -= 8) code.push_back(static_cast<std::uint8_t>(function >> shift));
  code.push_back(kStringConst);
  code.insert(code.end(), url.begin(), url.end());
  // The literal has no length, so this zero is what ends it.
  code.push_back(0);
  for (const char* param : {"bAbsolute", "bShouldSkipGameNotify"}) {
    // An argument is given only for a parameter the function has. One too many or too few would
    // put the tokens out of step with the parameter list.
    if (ParamOffset(base, function, param) >= 0) code.push_back(kFalse);
  }
  code.insert(code.end(), {kEndFunctionParms, kReturn, kNothing, kEndOfScript});
  // Everything but the URL takes at most 17 bytes, so with both flags present a URL of 1007
  // characters just fits.
  if (code.size() > kTravelCodeSize) return "the URL is too long";
  std::uint32_t buffer = g_travel_code.Take(base);
  if (buffer == 0) return kNoGuestMemory;

  Info(kDebugScript, "ServerTravel '{}' from '{}'", url, DebugLevelName(base, world));
  // The level is the part before the first '?': "MP_Marrowgate?game=..." gives "MP_Marrowgate".
  // Without a '?', find returns npos and substr keeps the whole URL.
  ds::ExpectLevel(url.substr(0, url.find('?')));

  std::copy(code.begin(), code.end(), base + buffer);
  // The code borrows the script frame of the PlayerInput call that is under way. Its object and r3
  // are pointed at the world so that ServerTravel runs on it, and both are put back afterwards
  // because that call still goes on with them. r4 is kept in a local and set again, as RunCode may
  // leave another value there.
  std::uint64_t saved_r3 = ctx.r3.u64;
  std::uint32_t script_frame = ctx.r4.u32;
  std::uint32_t saved_object = LoadU32(base, script_frame + kFrameObject);
  StoreU32(base, script_frame + kFrameObject, world);
  ctx.r3.u64 = world;
  RunCode(ctx, base, buffer);
  ctx.r4.u64 = script_frame;
  StoreU32(base, script_frame + kFrameObject, saved_object);
  ctx.r3.u64 = saved_r3;
  return {};
}

// `on` must be in lower case. An unknown word and an object that isn't there both give 0.
// DebugProperty returns 0 for object 0, so a missing controller or world carries through the
// nested lookup for "game".
std::uint32_t DebugTarget(std::uint8_t* base, std::uint32_t input, const std::string& on) {
  std::uint32_t controller = DebugFrameController(base, input);
  if (on == "controller") return controller;
  if (on == "hud") return DebugProperty(base, controller, "myHUD");
  if (on == "pawn") return DebugProperty(base, controller, "Pawn");
  if (on == "world") return DebugProperty(base, controller, "WorldInfo");
  if (on == "game") return DebugProperty(base, DebugProperty(base, controller, "WorldInfo"), "Game");
  if (on == "input") return input;
  return 0;
}

// Expects the PlayerInput object in r3. The level and the player are noted before OnGameFrame, so
// the actions it runs meet this frame's state and not the last one's.
void RunDebugScriptFrame(PPCContext& ctx, std::uint8_t* base) {
  if (!ds::Active()) return;
  std::uint32_t controller = DebugFrameController(base, ctx.r3.u32);
  std::uint32_t world = DebugFrameWorld(base, controller);
  NoteDebugScriptLevel(base, world);
  NoteDebugScriptPlayer(base, controller, world);
  DebugScriptFrame frame{&ctx, base};
  ds::OnGameFrame(&frame);
}

void ApplyDebugView(std::uint8_t* base, std::uint32_t camera) {
  std::int32_t off = ClassPropertyOffset(base, ClassOf(base, camera), "CameraCache");
  if (off < 0) return;
  DebugView view;
  {
    std::lock_guard lock(g_view_mutex);
    // Copied under the lock and used after it, so the guest writes below work from one whole view
    // and don't hold up a view command.
    view = g_view;
  }
  // Checked again here because View clears g_view.on before it clears g_view_on, and a call can
  // fall between the two.
  if (!view.on) return;
  std::uint32_t cache = camera + static_cast<std::uint32_t>(off);
  for (std::uint32_t i = 0; i < 3; ++i) {
    StoreFloat(base, cache + kCacheLocation + i * 4, view.location[i]);
    // The cast keeps the bits of a negative angle, and PrintView's cast back to signed undoes it.
    StoreU32(base, cache + kCacheRotation + i * 4, static_cast<std::uint32_t>(view.rotation[i]));
  }
  // With fov left out it is 0, and the game's own field of view stays.
  if (view.fov > 1.0f) StoreFloat(base, cache + kCacheFov, view.fov);
}

// Game actions are handed a frame and run on the guest thread; plain commands get only their
// arguments and run on the runtime's thread. A handler that reads or calls the guest through a
// frame has to be registered as a game action.
void RegisterDebugScriptActions() {
  using ds::RegisterCommand;
  using ds::RegisterGameAction;
  RegisterGameAction("travel", "travel <URL>", Travel);
  RegisterGameAction("campaign", "campaign chapter=<N> [checkpoint] [options=<?Key=Value...>]", Campaign);
  RegisterGameAction("versus",
                     "versus map=<MP_...> [mode=tdm|koth|wingman|ctl|annex|warzone|execution|newb] [bots=<N>] "
                     "[options=<?Key=Value...>]",
                     [](const Args& args, void* frame) { return Match(args, frame, nullptr); });
  RegisterGameAction("survival", "survival map=<MP_...> [options=<?Key=Value...>]",
                     [](const Args& args, void* frame) { return Match(args, frame, "survival"); });
  RegisterGameAction("hunt", "hunt map=<MP_...> [options=<?Key=Value...>]",
                     [](const Args& args, void* frame) { return Match(args, frame, "hunt"); });
  RegisterGameAction("main_menu", "main_menu", MainMenu);
  RegisterGameAction("expect_level", "expect_level <streamed level>", ExpectLevel);
  RegisterGameAction("expect_pawn", "expect_pawn [class=<part of its class name>]", ExpectPawn);
  RegisterGameAction("list_levels", "list_levels", ListLevels);
  RegisterGameAction("list_screens", "list_screens", ListScreens);
  RegisterGameAction("expect_screen", "expect_screen <part of its name or class> [anywhere]", ExpectScreen);
  RegisterGameAction("accept_first_run", "accept_first_run", AcceptFirstRun);
  // The menu command waits, up to its timeout, for the menu to follow. As a game action that wait
  // would hold up the guest thread and with it the menu.
  RegisterCommand("menu", "menu <Label> [timeout=5]", DebugMenuSelect);
  RegisterCommand("menu_back", "menu_back", DebugMenuBack);
  RegisterCommand("list_menu", "list_menu", DebugListMenu);
  RegisterCommand("expect_menu", "expect_menu <part of the screen's identifier>", DebugExpectMenu);
  RegisterCommand("view", "view off | view x= y= z= pitch= yaw= [roll=0] [fov=]", View);
  RegisterGameAction("print_view", "print_view [name]", PrintView);
  RegisterGameAction("save_checkpoint", "save_checkpoint", SaveCheckpoint);
  RegisterGameAction("call", "call <Function> [on=controller|pawn|hud|world|game|input]", Call);
}

}  // namespace tolva::script
