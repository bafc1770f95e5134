#pragma once
// Running guest script code from inside a hook, on the script frame of the
// call the guest is handling (r4). Used only while the guest is inside a
// script call: from the script-call dispatcher and the hooks it runs.
#include <atomic>
#include <cstdint>

#include "rex/memory/endian.h"
#include "rex/ppc/context.h"
#include "script/reflection.h"

REX_GUEST_IMPORT(sub_822DF9E0);  // the guest script interpreter's generated body

namespace tolva::script {

// Runs `function`'s bytecode in the current frame; its result goes through r5
// into the handled call's result slot. With `locals` 0 the frame keeps the
// handled call's locals. The frame's function, code and locals words are put
// back; r3 and r4 stay as the guest code left them.
void RunInstead(PPCContext& ctx, std::uint8_t* base, std::uint32_t function, std::uint32_t locals);
// The same with the result sent to a private buffer, so the handled call's
// result stays the hook's to decide.
void RunInsteadWithResult(PPCContext& ctx, std::uint8_t* base, std::uint32_t function,
                          std::uint32_t locals);
// RunInsteadWithResult on `object`; r3, r4 and the frame's object word are put back.
void RunOnObject(PPCContext& ctx, std::uint8_t* base, std::uint32_t object, std::uint32_t function,
                 std::uint32_t locals);
// Runs the bytecode at `code` with the frame's function and locals unchanged.
void RunCode(PPCContext& ctx, std::uint8_t* base, std::uint32_t code);

// A block of the guest system heap (SystemHeapAlloc(size, 32, 1) on the
// kernel state's memory); 0 when there is no kernel state or no room.
std::uint32_t GuestHeapAlloc(std::uint32_t size);

// The parameters and locals of the function one call site runs: allocated on
// the site's first use, kept for the run, cleared for every call. Keep one
// per call site in a static.
class LocalsArea {
 public:
  explicit constexpr LocalsArea(std::uint32_t size = 64) : size_(size) {}

  // The cleared area, or 0 when the guest heap had no room (the site then
  // gives up its action; a later call tries again).
  std::uint32_t Take(std::uint8_t* base);
  std::uint32_t size() const { return size_; }

 private:
  std::uint32_t size_;
  std::atomic<std::uint32_t> address_{0};
};

// Writes `value` big-endian at parameter `name` of `function` in `locals`;
// false, with nothing written, when the function has no such parameter.
template <typename T>
bool SetParam(std::uint8_t* base, std::uint32_t function, std::uint32_t locals, const char* name,
              T value) {
  std::int32_t offset = ParamOffset(base, function, name);
  if (offset < 0) return false;
  rex::memory::Store<T>(base, locals + static_cast<std::uint32_t>(offset), value);
  return true;
}

}  // namespace tolva::script
