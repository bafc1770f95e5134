/*
 * Runs guest script code by lending the interpreter the frame the guest is already in: the frame's
 * words are saved, overwritten, and put back once the interpreter returns. RunInstead does the
 * swap, RunInsteadWithResult adds a change of r5 around it, and RunOnObject adds the object in r3
 * and in the frame. LocalsArea supplies zeroed memory for the parameters and locals such a run
 * needs.
 */
#include "script/calls.h"

#include <cstring>

namespace tolva::script {
namespace {

constexpr std::uint32_t kResultBufferSize = 16;

// Where RunInsteadWithResult sends results; only ever written.
std::uint32_t ResultBuffer() {
  static const std::uint32_t buffer = GuestHeapAlloc(kResultBufferSize);
  return buffer;
}

}  // namespace

void RunInstead(PPCContext& ctx, std::uint8_t* base, std::uint32_t function, std::uint32_t locals) {
  // The frame address is kept in a host variable because the interpreter may leave another value
  // in r4, and the restore below still needs it.
  std::uint32_t frame = ctx.r4.u32;
  std::uint32_t saved_function = LoadU32(base, frame + kFrameFunction);
  std::uint32_t saved_code = LoadU32(base, frame + kFrameCode);
  std::uint32_t saved_locals = LoadU32(base, frame + kFrameLocals);

  StoreU32(base, frame + kFrameFunction, function);
  StoreU32(base, frame + kFrameCode, LoadU32(base, function + kStructBytecode));
  if (locals != 0) StoreU32(base, frame + kFrameLocals, locals);

  __imp__sub_822DF9E0(ctx, base);

  StoreU32(base, frame + kFrameFunction, saved_function);
  StoreU32(base, frame + kFrameCode, saved_code);
  StoreU32(base, frame + kFrameLocals, saved_locals);
}

void RunInsteadWithResult(PPCContext& ctx, std::uint8_t* base, std::uint32_t function,
                          std::uint32_t locals) {
  std::uint64_t saved_r5 = ctx.r5.u64;
  ctx.r5.u64 = ResultBuffer();
  RunInstead(ctx, base, function, locals);
  ctx.r5.u64 = saved_r5;
}

void RunOnObject(PPCContext& ctx, std::uint8_t* base, std::uint32_t object, std::uint32_t function,
                 std::uint32_t locals) {
  std::uint64_t saved_r3 = ctx.r3.u64;
  std::uint32_t frame = ctx.r4.u32;
  std::uint32_t saved_object = LoadU32(base, frame + kFrameObject);

  StoreU32(base, frame + kFrameObject, object);
  ctx.r3.u64 = object;
  RunInsteadWithResult(ctx, base, function, locals);

  // r4 goes back here because RunInstead leaves it as the interpreter left it.
  ctx.r4.u64 = frame;
  ctx.r3.u64 = saved_r3;
  StoreU32(base, frame + kFrameObject, saved_object);
}

void RunCode(PPCContext& ctx, std::uint8_t* base, std::uint32_t code) {
  std::uint32_t frame = ctx.r4.u32;
  std::uint32_t saved_code = LoadU32(base, frame + kFrameCode);
  StoreU32(base, frame + kFrameCode, code);
  __imp__sub_822DF9E0(ctx, base);
  StoreU32(base, frame + kFrameCode, saved_code);
}

std::uint32_t LocalsArea::Take(std::uint8_t* base) {
  std::uint32_t address = address_.load();
  if (address == 0) {
    address = GuestHeapAlloc(size_);
    if (address == 0) return 0;
    address_.store(address);
  }
  // The block is reused, so values from the last call would otherwise show up as this call's
  // parameters.
  std::memset(base + address, 0, size_);
  return address;
}

}  // namespace tolva::script
