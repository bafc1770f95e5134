// Where the game is, for the debug-script commands: the level, its streamed
// levels, player 1's pawn and the open screens, all read from guest memory
// and never written. The two per-frame observers tell the debug-script
// runtime when the world changes and report player 1's deaths and new pawns.
#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "debug/debug_script.h"
#include "rex/logging.h"
#include "script/debug.h"
#include "script/debug_state.h"
#include "script/hooks.h"
#include "script/reflection.h"

namespace tolva::script {

// Answers questions about the running game by following links between guest objects, finding each
// property's offset by name in the object's class. The path runs from player input to controller
// to WorldInfo, and from there to the level name and the streamed levels. The two observers
// compare each frame with what g_probe_notes kept from the one before. The list of opened movies
// has its own mutex and stands in when the scene client gives no open scenes.
detail::ProbeNotes detail::g_probe_notes;
std::mutex detail::g_movies_mutex;
std::vector<std::uint32_t> detail::g_open_movies;

namespace {

namespace ds = tolva::debug_script;

constexpr int kMaxOuterSteps = 16;
constexpr std::uint32_t kMaxStreamedLevels = 512;
constexpr std::uint32_t kMaxActiveScenes = 64;
constexpr std::size_t kMaxOpenMovies = 32;
constexpr int kMaxMovieClasses = 16;
// Offset of the element count within a guest array; the word at offset 0 is the address of its
// data.
constexpr std::uint32_t kArrayCount = 4;
constexpr std::uint32_t kLastNoPawn = 0xFFFF;

bool InGuestRange(std::uint32_t address) {
  return address >= kGuestPointerFirst && address <= kGuestPointerLast;
}

using detail::g_movies_mutex;
using detail::g_open_movies;
using detail::g_probe_notes;

}  // namespace

// Gives 0 for a null object, a property the class lacks and a stored zero alike. Because 0 in
// gives 0 out, lookups can be chained and tested once at the end.
std::uint32_t DebugProperty(const std::uint8_t* base, std::uint32_t object, const char* name) {
  if (object == 0) return 0;
  std::int32_t offset = ClassPropertyOffset(base, ClassOf(base, object), name);
  return offset < 0 ? 0 : LoadU32(base, object + static_cast<std::uint32_t>(offset));
}

std::string DebugClassName(const std::uint8_t* base, std::uint32_t object) {
  return ObjectName(base, ClassOf(base, object));
}

std::uint32_t DebugFrameController(const std::uint8_t* base, std::uint32_t input) {
  return input == 0 ? 0 : LoadU32(base, input + kObjectOuter);
}

std::uint32_t DebugFrameWorld(const std::uint8_t* base, std::uint32_t controller) {
  return DebugProperty(base, controller, "WorldInfo");
}

std::string DebugLevelName(const std::uint8_t* base, std::uint32_t world) {
  if (world == 0) return {};
  std::uint32_t object = world;
  // Climbs to the outermost object, whose name is the level's. The step limit ends the climb if
  // bad links form a circle.
  for (int step = 0; step < kMaxOuterSteps; ++step) {
    std::uint32_t outer = LoadU32(base, object + kObjectOuter);
    if (outer == 0) break;
    object = outer;
  }
  return ObjectName(base, object);
}

void NoteDebugScriptLevel(const std::uint8_t* base, std::uint32_t world) {
  if (world == 0) return;
  detail::LevelNote& note = g_probe_notes.level;
  std::uint32_t cls = ClassOf(base, world);
  // The offset is looked up by name only when the world's class changes, which spares the search
  // on the other frames.
  if (cls != note.time_class) {
    note.time_class = cls;
    note.time_offset = ClassPropertyOffset(base, cls, "TimeSeconds");
  }
  // Without TimeSeconds the time stays 0 and only a changed address counts as a new world. With
  // it, a drop from 95.0 to 0.5 raises the id at an unchanged address, while a drop of less than
  // 0.001 does not.
  float time = note.time_offset < 0 ? 0.0f : LoadF32(base, world + static_cast<std::uint32_t>(note.time_offset));
  // A clock that went back means a new world loaded at the same address.
  if (world != note.world || time + 0.001f < note.time) ++note.id;
  note.world = world;
  note.time = time;
  ds::NoteWorld(note.id, DebugLevelName(base, world));
}

// Keeps "no such object or field" (nullopt) apart from a real false, so the caller picks the
// default.
std::optional<bool> DebugBool(const std::uint8_t* base, std::uint32_t object, const char* name) {
  if (object == 0) return std::nullopt;
  int value = GetBoolField(base, object, name);
  if (value < 0) return std::nullopt;
  return value == 1;
}

std::vector<DebugStreamedLevel> DebugStreamedLevels(const std::uint8_t* base, std::uint32_t world) {
  std::vector<DebugStreamedLevel> levels;
  if (world == 0) return levels;
  std::int32_t at = ClassPropertyOffset(base, ClassOf(base, world), "StreamingLevels");
  if (at < 0) return levels;
  std::uint32_t array = world + static_cast<std::uint32_t>(at);
  std::uint32_t data = LoadU32(base, array);
  // The cap keeps a nonsense count in guest memory from turning into an endless run of reads.
  std::uint32_t count = std::min(LoadU32(base, array + kArrayCount), kMaxStreamedLevels);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t entry = LoadU32(base, data + i * 4);
    if (entry < kFirstObjectAddress) continue;
    DebugStreamedLevel level;
    std::int32_t name_at = ClassPropertyOffset(base, ClassOf(base, entry), "PackageName");
    level.name = name_at < 0 ? "?" : NameText(base, LoadU32(base, entry + static_cast<std::uint32_t>(name_at)));
    level.loaded = DebugProperty(base, entry, "LoadedLevel") != 0;
    level.visible = DebugBool(base, entry, "bIsVisible").value_or(false);
    levels.push_back(std::move(level));
  }
  return levels;
}

DebugPawn DebugPlayerPawn(const std::uint8_t* base, std::uint32_t controller) {
  std::uint32_t pawn = DebugProperty(base, controller, "Pawn");
  // Small values are no object addresses, so they count as having no pawn, just as 0 does.
  if (pawn <= kLastNoPawn) return {};
  std::optional<int> health = GetIntField(base, pawn, "Health");
  return {pawn, health.value_or(0), DebugClassName(base, pawn)};
}

bool IsVehicleOrTurret(const std::string& cls) {
  std::string lower = Lower(cls);
  return lower.find("vehicle") != std::string::npos || lower.find("turret") != std::string::npos;
}

// Climbs the superclass links, so classes derived from GFxMoviePlayer count too. Each address is
// range-checked before it is read, because the objects asked about may be long gone.
bool IsMovie(const std::uint8_t* base, std::uint32_t object) {
  if (!InGuestRange(object)) return false;
  std::uint32_t cls = ClassOf(base, object);
  for (int i = 0; i < kMaxMovieClasses && InGuestRange(cls); ++i) {
    if (ObjectName(base, cls) == "GFxMoviePlayer") return true;
    cls = LoadU32(base, cls + kStructSuper);
  }
  return false;
}

void NoteMovieCall(std::uint8_t* base, std::uint32_t object, bool opened) {
  if (opened && !IsMovie(base, object)) return;
  std::lock_guard lock(g_movies_mutex);
  // Removed first in either case, so a movie that opens again moves to the newest end and is not
  // listed twice.
  std::erase(g_open_movies, object);
  if (!opened) return;
  g_open_movies.push_back(object);
  if (g_open_movies.size() > kMaxOpenMovies) g_open_movies.erase(g_open_movies.begin());
}

std::vector<DebugScene> DebugActiveScenes(const std::uint8_t* base, std::uint32_t controller) {
  std::vector<DebugScene> scenes;
  std::uint32_t client = controller;
  // A missing link anywhere in the chain leaves `client` at 0 and leads to the movie list below.
  for (const char* step : {"Player", "ViewportClient", "UIController", "SceneClient"}) {
    client = DebugProperty(base, client, step);
  }
  if (client != 0) {
    std::int32_t at = ClassPropertyOffset(base, ClassOf(base, client), "ActiveScenes");
    std::uint32_t array = client + static_cast<std::uint32_t>(at);
    std::uint32_t count = at < 0 ? 0 : LoadU32(base, array + kArrayCount);
    // A count above the limit is taken as bad data and the list is skipped whole, not cut short as
    // for streamed levels.
    if (count <= kMaxActiveScenes) {
      std::uint32_t data = LoadU32(base, array);
      for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t scene = LoadU32(base, data + i * 4);
        if (scene != 0) scenes.push_back({ObjectName(base, scene), DebugClassName(base, scene)});
      }
    }
  }
  if (!scenes.empty()) return scenes;

  // No scene client's list (a movie-only screen): the movies the guest opened.
  std::lock_guard lock(g_movies_mutex);
  // An address noted earlier may no longer hold a movie, so the list is pruned before any names
  // are read from it.
  std::erase_if(g_open_movies, [&](std::uint32_t movie) { return !IsMovie(base, movie); });
  for (std::uint32_t movie : g_open_movies) scenes.push_back({ObjectName(base, movie), DebugClassName(base, movie)});
  return scenes;
}

bool DebugSceneMatches(const DebugScene& scene, const std::string& wanted) {
  std::string lower = Lower(wanted);
  return Lower(scene.name).find(lower) != std::string::npos || Lower(scene.cls).find(lower) != std::string::npos;
}

std::string DebugScenesText(const std::vector<DebugScene>& scenes) {
  if (scenes.empty()) return "none";
  std::string text;
  for (const DebugScene& scene : scenes) {
    if (!text.empty()) text += ", ";
    text += fmt::format("{} ({})", scene.name, scene.cls);
  }
  return text;
}

void NoteDebugScriptPlayer(const std::uint8_t* base, std::uint32_t controller, std::uint32_t world) {
  detail::PlayerNote& note = g_probe_notes.player;
  DebugPawn p = DebugPlayerPawn(base, controller);
  bool gone = p.pawn == 0 || p.health < 1;
  // During travel or in a new world the notes start over and nothing is reported, since a changed
  // pawn there is no respawn.
  if (ds::TravelPending() || world != note.alive_world) {
    note = {gone ? 0 : p.pawn, gone ? std::string() : p.cls, world, false};
    return;
  }
  const char* what = nullptr;
  // A death needs the very pawn last noted alive, and the flag keeps the frames that follow from
  // reporting it again.
  if (p.pawn != 0 && p.pawn == note.alive_pawn && p.health < 1 && !note.died_reported) {
    what = "died";
    note.died_reported = true;
  } else if (!gone && note.alive_pawn != 0 && p.pawn != note.alive_pawn && !IsVehicleOrTurret(p.cls) &&
             !IsVehicleOrTurret(note.alive_cls)) {
    what = "new pawn";  // getting into a vehicle or turret is none
  }
  if (what != nullptr) {
    std::string level = DebugLevelName(base, world);
    if (spdlog::logger* log = rex::log::core()) {
      log->info("[Tolva debug script] Player 1 {} in '{}' (health {})", what, level, p.health);
    }
    ds::AddResult("deaths", fmt::format("{{\"seconds\": {:.1f}, \"map\": \"{}\", \"what\": \"{}\"}}", ds::Seconds(),
                                        ds::JsonEscape(level), what));
  }
  // A dead or missing pawn leaves alive_pawn as it was. So pawn A with health 0 reports "died",
  // frames without a pawn report nothing, and a living pawn B then differs from A and reports "new
  // pawn".
  if (!gone) {
    if (p.pawn != note.alive_pawn) note.died_reported = false;
    note.alive_pawn = p.pawn;
    note.alive_cls = p.cls;
  }
}

}  // namespace tolva::script
