// The cost the dispatcher and the call hook add to a script call that no
// step watches, once every watched name is known: the path every script
// call of the game takes. After the benchmarks, a counting allocator counts
// what one tick allocates (player 1's input tick and a thousand unwatched
// calls), and interleaved rounds give the cost per unwatched call over the
// body alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "script/calls.h"
#include "script/dispatcher.h"
#include "script/state.h"
#include "script/watched_names.h"
#include "fakes.h"
#include "testing/guest_bodies.h"
#include "testing/guest_builder.h"

REX_GUEST_IMPORT(sub_822DF4D0);

// Every allocation of the program passes here.
std::atomic<std::uint64_t> g_allocations{0};

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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

    // Player 1 in a match: the engine's input tick, its controller and world.
    std::uint32_t input = g.Class("PlayerInput");
    for (const char* name : {"aMouseX", "aMouseY", "MouseSensitivity"})
      g.Property(input, {.name = name, .kind = "FloatProperty"});
    std::uint32_t pc = g.Class("DunPlayerController_MP");
    g.Property(pc, {.name = "Player", .kind = "ObjectProperty"});
    g.Property(pc, {.name = "WorldInfo", .kind = "ObjectProperty"});
    std::uint32_t world_class = g.Class("WorldInfo");
    g.Property(world_class, {.name = "Pauser", .kind = "ObjectProperty"});
    std::uint32_t controller = g.Object(pc, "DunPlayerController_MP_0");
    g.Put<std::uint32_t>(controller + 0x64, g.Object(world_class, "World"));
    tick = g.Call(g.Function(input, {.name = "PlayerInput", .params = {{.name = "DeltaTime", .kind = "FloatProperty"}}}),
                  g.Object(input, "PlayerInput_0", controller));
    g.Put<float>(tick.locals, 1.0f / 60);
  }
  tolva::testing::GuestBuilder g;
  tolva::testing::ScriptCall call;
  tolva::testing::ScriptCall tick;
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

constexpr int kCallsPerTick = 1000;

// Player 1's input tick, then script calls no step watches, each through the
// call hook and the dispatcher as the game makes them.
void Tick(Guest& guest) {
  PPCContext ctx = guest.tick.ctx;
  sub_822DF9E0(ctx, guest.g.base());
  for (int i = 0; i < kCallsPerTick; ++i) {
    ctx = guest.call.ctx;
    sub_822DF4D0(ctx, guest.g.base());
    ctx = guest.call.ctx;
    sub_822DF9E0(ctx, guest.g.base());
  }
  benchmark::DoNotOptimize(ctx.r3.u64);
}

void BM_Tick(benchmark::State& state) {
  Guest& guest = TheGuest();
  std::uint64_t n = 0;
  for (auto _ : state) {
    Forget(n);
    Tick(guest);
  }
}
BENCHMARK(BM_Tick);

// Nanoseconds per call of `body` over `calls` calls.
template <class Body>
double PerCall(int calls, Body body) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) body();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / calls;
}

void Report() {
  Guest& guest = TheGuest();
  tolva::testing::GuestBodies::Get().Reset();
  Tick(guest);  // the first tick looks its names and offsets up
  if (tolva::script::g_player_controllers[0].load() == 0) {
    std::fprintf(stderr, "tolva_dispatcher_bench: the tick did not reach player 1's tracking\n");
    std::exit(1);
  }
  // The fake bodies note their calls, which allocates; what the same bodies
  // allocate called bare is set against the tick's count.
  constexpr int kTicks = 20;
  auto count = [&](auto run) {
    tolva::testing::GuestBodies::Get().Reset();
    const std::uint64_t before = g_allocations.load();
    for (int i = 0; i < kTicks; ++i) run();
    return static_cast<double>(g_allocations.load() - before) / kTicks;
  };
  count([&] { Tick(guest); });  // the fakes' list of calls grows to its size once
  const double tick = count([&] { Tick(guest); });
  const double bodies = count([&] {
    PPCContext ctx = guest.tick.ctx;
    __imp__sub_822DF9E0(ctx, guest.g.base());
    for (int i = 0; i < kCallsPerTick; ++i) {
      ctx = guest.call.ctx;
      __imp__sub_822DF4D0(ctx, guest.g.base());
      ctx = guest.call.ctx;
      __imp__sub_822DF9E0(ctx, guest.g.base());
    }
  });
  std::printf("\nallocations per tick (player 1's input tick and %d unwatched calls through the call hook and the dispatcher): %.2f, of them the fake bodies' "
              "own %.2f: the hooks' %.2f\n",
              kCallsPerTick, tick, bodies, tick - bodies);
  if (tick != bodies) {
    std::fprintf(stderr, "tolva_dispatcher_bench: the per-tick path allocates\n");
    std::exit(1);
  }

  // The same call through the hook and as the bare body, round by round.
  std::vector<double> extra;
  for (int round = 0; round < 31; ++round) {
    tolva::testing::GuestBodies::Get().Reset();
    auto through = [&] {
      PPCContext ctx = guest.call.ctx;
      sub_822DF9E0(ctx, guest.g.base());
      benchmark::DoNotOptimize(ctx.r3.u64);
    };
    auto alone = [&] {
      PPCContext ctx = guest.call.ctx;
      __imp__sub_822DF9E0(ctx, guest.g.base());
      benchmark::DoNotOptimize(ctx.r3.u64);
    };
    const double hooked = PerCall(2000, through);
    tolva::testing::GuestBodies::Get().Reset();
    extra.push_back(hooked - PerCall(2000, alone));
  }
  std::sort(extra.begin(), extra.end());
  std::printf("dispatcher's cost per unwatched call over the body alone: %.1f ns (median of %zu interleaved "
              "rounds of 2000 calls)\n",
              extra[extra.size() / 2], extra.size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Report();
  return 0;
}
