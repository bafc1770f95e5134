// Add-on script classes may call a parent version of a function that the
// base game's classes lack; the engine then reaches its call routine with no
// function. Such a call runs the nearest function of that name further up
// the class chain, or is stepped over with a zero result.
#include <mutex>
#include <string>
#include <unordered_map>

#include "dlc/dlc.h"
#include "dlc/guest_names.h"
#include "guest/guest_read.h"
#include "log/log.h"
#include "rex/logging.h"

namespace tolva::dlc {

namespace {

constexpr std::uint32_t kFrameNode = 0x10;
constexpr std::uint32_t kFrameCode = 0x18;
constexpr std::uint32_t kObjectOuter = 0x28;
constexpr std::uint32_t kObjectClass = 0x34;
constexpr std::uint32_t kFieldNext = 0x3C;
constexpr std::uint32_t kStructSuper = 0x40;
constexpr std::uint32_t kStructChildren = 0x44;

constexpr std::uint8_t kExLocalVariable = 0x00;
constexpr std::uint8_t kExInstanceVariable = 0x01;
constexpr std::uint8_t kExEndFunctionParms = 0x16;
constexpr std::uint32_t kVariableTokenSize = 9;
constexpr int kMaxArguments = 16;
// Guest chains are outside input: a cycle must not hang the game thread.
constexpr int kMaxChain = 4096;

using guest::IsGuestPointer;
using guest::LoadU32;
using guest::StoreU32;

std::mutex g_mutex;
std::unordered_map<std::uint32_t, std::uint32_t> g_resolved;

}  // namespace

std::uint32_t FindFunction(const std::uint8_t* base, std::uint32_t cls, const std::string& name) {
  int steps = 0;
  for (std::uint32_t c = cls; IsGuestPointer(c) && steps < kMaxChain; c = LoadU32(base, c + kStructSuper), ++steps)
    for (std::uint32_t f = LoadU32(base, c + kStructChildren); IsGuestPointer(f) && steps < kMaxChain;
         f = LoadU32(base, f + kFieldNext), ++steps)
      if (ObjectName(base, f) == name && ObjectName(base, LoadU32(base, f + kObjectClass)) == "Function") return f;
  return 0;
}

bool HandleMissingSuper(PPCContext& ctx, std::uint8_t* base) {
  const std::uint32_t frame = ctx.r4.u32;
  if (!IsGuestPointer(frame)) return false;
  const std::uint32_t caller = LoadU32(base, frame + kFrameNode);
  if (!IsGuestPointer(caller)) return false;

  std::uint32_t parent = 0;
  {
    std::lock_guard lock(g_mutex);
    if (auto it = g_resolved.find(caller); it != g_resolved.end()) {
      parent = it->second;
    } else {
      const std::uint32_t cls = LoadU32(base, caller + kObjectOuter);
      const std::string name = ObjectName(base, caller);
      parent = IsGuestPointer(cls) ? FindFunction(base, LoadU32(base, cls + kStructSuper), name) : 0;
      g_resolved.emplace(caller, parent);
      const std::string runs =
          parent ? "runs " + ObjectName(base, LoadU32(base, parent + kObjectOuter)) + "." + ObjectName(base, parent)
                 : std::string("skipped");
      Log(spdlog::level::info, "[Tolva DLC] {}.{} calls a parent function the game lacks: {}", ObjectName(base, cls),
          name, runs);
    }
  }
  if (parent != 0) {
    ctx.r6.u64 = parent;
    return false;
  }

  const std::uint32_t code = LoadU32(base, frame + kFrameCode);
  if (IsGuestPointer(code)) {
    for (int i = 0; i < kMaxArguments; ++i) {
      const std::uint32_t at = code + static_cast<std::uint32_t>(i) * kVariableTokenSize;
      if (!IsGuestPointer(at)) break;
      const std::uint8_t token = base[at];
      if (token == kExEndFunctionParms) {
        StoreU32(base, frame + kFrameCode, at + 1);
        if (IsGuestPointer(ctx.r5.u32)) StoreU32(base, ctx.r5.u32, 0);
        return true;
      }
      if (token != kExLocalVariable && token != kExInstanceVariable) break;
    }
  }
  Log(spdlog::level::err, "[Tolva DLC] cannot skip the arguments of a call with no function from {}",
      ObjectName(base, caller));
  return false;
}

}  // namespace tolva::dlc
