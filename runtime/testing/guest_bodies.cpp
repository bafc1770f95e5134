/*
 * Every routine defined at the end of the code forwards to Run, which snapshots the argument
 * registers, looks up a body by routine and key, and calls it with no lock held. One mutex guards
 * both the body map and the call log, so a running body may itself use On, Reset, Calls or another
 * fake routine. Nesting depth is kept apart from both, per thread.
 */
#include "testing/guest_bodies.h"

#include <algorithm>

#include "rex/memory/endian.h"
#include "testing/guest_builder.h"
#include "testing/guest_space.h"

namespace tolva::testing {
namespace {

thread_local int t_depth = 0;

std::uint32_t Word(const std::uint8_t* base, std::uint32_t address) {
  return rex::memory::Load<std::uint32_t>(base, address);
}

// The engine's array growth: new storage for r4 elements of r5 bytes, the
// old elements copied; the count and capacity words are the caller's.
void GrowArray(PPCContext& ctx, std::uint8_t* base) {
  std::uint32_t array = ctx.r3.u32;
  std::uint32_t wanted = ctx.r4.u32;
  std::uint32_t element_size = ctx.r5.u32;
  std::uint32_t old_data = Word(base, array);
  // The smaller of the old count and the wanted one: going from 3 elements to 8 copies 3, and
  // going from 8 to 3 also copies 3, so the copy never runs past the new block.
  std::uint32_t kept = std::min(Word(base, array + 4), wanted);
  std::uint32_t data = GuestMemory().LookupHeap(0x90000000)->Alloc(wanted * element_size, 16);
  if (data != 0 && old_data != 0) {
    std::copy_n(base + old_data, kept * element_size, base + data);
  }
  rex::memory::Store<std::uint32_t>(base, array, data);
}

}  // namespace

GuestBodies& GuestBodies::Get() {
  static GuestBodies bodies;
  return bodies;
}

void GuestBodies::On(std::uint32_t routine, std::uint32_t key, Body body) {
  std::lock_guard lock(mutex_);
  bodies_[{routine, key}] = std::move(body);
}

void GuestBodies::Reset() {
  std::lock_guard lock(mutex_);
  bodies_.clear();
  calls_.clear();
}

std::vector<BodyCall> GuestBodies::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<BodyCall> GuestBodies::Calls(std::uint32_t routine) const {
  std::vector<BodyCall> out;
  // Calls() takes the lock and returns a copy, so this function must not lock as well: the mutex
  // is not recursive.
  for (const BodyCall& call : Calls()) {
    if (call.routine == routine) out.push_back(call);
  }
  return out;
}

void GuestBodies::Run(std::uint32_t routine, PPCContext& ctx, std::uint8_t* base) {
  BodyCall call{routine, ctx.r3.u64, ctx.r4.u64, ctx.r5.u64, ctx.r6.u64};
  std::vector<std::uint32_t> keys;
  if (routine == kScriptBody) {
    std::uint32_t frame = ctx.r4.u32;
    call.function = Word(base, frame + kFrameFunction);
    call.object = Word(base, frame + kFrameObject);
    call.code = Word(base, frame + kFrameCode);
    call.locals = Word(base, frame + kFrameLocals);
    // Order is priority: a body given for this exact code address wins over one given for the
    // whole function.
    keys = {call.code, call.function};
  } else if (routine == kCallFunction) {
    keys = {ctx.r6.u32};
  } else if (routine == kCallOnObject) {
    keys = {ctx.r4.u32};
  }
  // Key 0 goes last, so the catch-all body is found only after the specific keys have missed.
  keys.push_back(0);
  call.depth = t_depth + 1;

  Body body;
  {
    std::lock_guard lock(mutex_);
    // Logged before the body runs, so an outer call stands ahead of the nested calls it makes, and
    // a call that finds no body is logged too.
    calls_.push_back(call);
    for (std::uint32_t key : keys) {
      if (auto it = bodies_.find({routine, key}); it != bodies_.end()) {
        // A copy, because the body may call On or Reset and so destroy the stored function while
        // it is still running.
        body = it->second;
        break;
      }
    }
  }
  ++t_depth;
  if (body) {
    body(ctx, base);
  } else if (routine == kGrowArray) {
    // The built-in growth is only a default; a body registered for this routine replaces it
    // entirely.
    GrowArray(ctx, base);
  }
  --t_depth;
}

}  // namespace tolva::testing

TOLVA_FAKE_GUEST_BODY(822DF9E0)
TOLVA_FAKE_GUEST_BODY(822DF4D0)
TOLVA_FAKE_GUEST_BODY(82319958)
TOLVA_FAKE_GUEST_BODY(822B0E30)
TOLVA_FAKE_GUEST_BODY(822DFBC8)
