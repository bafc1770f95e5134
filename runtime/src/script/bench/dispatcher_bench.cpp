// The cost the dispatcher and the call hook add to a script call that no
// step watches, once every watched name is known: the path every script
// call of the game takes.
#include <benchmark/benchmark.h>

#include "script/calls.h"
#include "script/dispatcher.h"
#include "script/watched_names.h"
#include "fakes.h"
#include "testing/guest_bodies.h"
#include "testing/guest_builder.h"

namespace {

struct Guest {
  Guest() {
    tolva::testing::fakes().recording = false;
    for (const char* name : tolva::script::kWatchedNames) g.Name(name);
    std::uint32_t cls = g.Class("DunPawn");
    call = g.Call(g.Function(cls, {.name = "Tick"}), g.Object(cls, "Pawn_0"));
    call.ctx.r6.u64 = g.Function(cls, {.name = "Touch"});
    PPCContext ctx = call.ctx;
    sub_822DF9E0(ctx, g.base());  // finds the names
  }
  tolva::testing::GuestBuilder g;
  tolva::testing::ScriptCall call;
};

Guest& TheGuest() {
  static Guest guest;
  return guest;
}

// The harness keeps every fake body call; forget them now and then.
void Forget(std::uint64_t& n) {
  if ((++n & 4095) == 0) tolva::testing::GuestBodies::Get().Reset();
}

void BM_UnwatchedScriptBody(benchmark::State& state) {
  Guest& guest = TheGuest();
  std::uint64_t n = 0;
  for (auto _ : state) {
    Forget(n);
    PPCContext ctx = guest.call.ctx;
    sub_822DF9E0(ctx, guest.g.base());
    benchmark::DoNotOptimize(ctx.r3.u64);
  }
}
BENCHMARK(BM_UnwatchedScriptBody);

void BM_UnwatchedScriptCall(benchmark::State& state) {
  Guest& guest = TheGuest();
  std::uint64_t n = 0;
  for (auto _ : state) {
    Forget(n);
    PPCContext ctx = guest.call.ctx;
    sub_822DF4D0(ctx, guest.g.base());
    benchmark::DoNotOptimize(ctx.r3.u64);
  }
}
BENCHMARK(BM_UnwatchedScriptCall);

// The fake generated body alone, to set the two above against.
void BM_FakeBodyAlone(benchmark::State& state) {
  Guest& guest = TheGuest();
  std::uint64_t n = 0;
  for (auto _ : state) {
    Forget(n);
    PPCContext ctx = guest.call.ctx;
    __imp__sub_822DF9E0(ctx, guest.g.base());
    benchmark::DoNotOptimize(ctx.r3.u64);
  }
}
BENCHMARK(BM_FakeBodyAlone);

}  // namespace

BENCHMARK_MAIN();
