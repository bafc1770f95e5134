#pragma once
// Fake generated bodies: the harness defines the `__imp__sub_...` routines
// that the kit calls directly, and each call runs the body the test gave for
// it, or does nothing. Bodies may call back into the kit's hooks; the
// registry holds no lock while a body runs.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "rex/ppc/context.h"

namespace tolva::testing {

// The guest routines whose bodies the harness defines, with what chooses a body.
inline constexpr std::uint32_t kScriptBody = 0x822DF9E0;   // the frame's code word, then its function word
inline constexpr std::uint32_t kCallFunction = 0x822DF4D0; // r6, the called function
inline constexpr std::uint32_t kFatalError = 0x82319958;
inline constexpr std::uint32_t kGrowArray = 0x822B0E30;    // default: reallocates r3's elements
inline constexpr std::uint32_t kCallOnObject = 0x822DFBC8; // r4, the function

using Body = std::function<void(PPCContext& ctx, std::uint8_t* base)>;

// One call of a fake body, as it was entered.
struct BodyCall {
  std::uint32_t routine = 0;
  std::uint64_t r3 = 0, r4 = 0, r5 = 0, r6 = 0;
  // The script frame at r4 (its function, object, code and locals words).
  std::uint32_t function = 0, object = 0, code = 0, locals = 0;
  int depth = 0;  // 1 for an outermost call, 2 for one made from inside a body, ...
};

class GuestBodies {
 public:
  static GuestBodies& Get();

  // Runs `body` for calls of `routine` whose key is `key`; key 0 serves every
  // call that no keyed body takes. A later body for the same key replaces it.
  void On(std::uint32_t routine, std::uint32_t key, Body body);
  void On(std::uint32_t routine, Body body) { On(routine, 0, std::move(body)); }
  // Forgets every body and every recorded call.
  void Reset();

  std::vector<BodyCall> Calls() const;
  std::vector<BodyCall> Calls(std::uint32_t routine) const;

  // What the `__imp__` definitions call.
  void Run(std::uint32_t routine, PPCContext& ctx, std::uint8_t* base);

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::uint32_t, std::uint32_t>, Body> bodies_;
  std::vector<BodyCall> calls_;
};

}  // namespace tolva::testing

// Defines a fake `__imp__sub_X` for another routine a test needs; its bodies
// are keyed 0 only. The five routines above are already defined.
#define TOLVA_FAKE_GUEST_BODY(address)                                              \
  extern "C" void __imp__sub_##address(PPCContext& ctx, std::uint8_t* base) {       \
    ::tolva::testing::GuestBodies::Get().Run(0x##address, ctx, base);              \
  }
