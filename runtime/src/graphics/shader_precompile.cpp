/*
 * Holds the game thread still, waits on a watcher thread until the stored shaders and pipelines
 * are made, then asks the program to close. Both constructors fill in io_ before Start suspends
 * the thread and launches Watch, which polls the progress and prints each change as a line. The
 * destructor sets stop_ and joins the watcher; a watcher stopped that way returns without resuming
 * the thread or calling close_.
 */
#include "shader_precompile.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <limits>

#include <fmt/format.h>

#include "rex/logging.h"
#include "rex/runtime.h"
#include "rex/system/xthread.h"

REX_DEFINE_FLAG(bool, kitobj046_only, false, "Tolva/Graphics",
                "Make the stored shaders and pipelines of earlier runs and close, without running the game (the "
                "launcher's Prepare shaders)",
                .lifecycle(::rex::cvar::Lifecycle::kHotReload));

namespace tolva {
namespace {

constexpr std::chrono::milliseconds kPoll{200};
// How long the watcher waits while total_queued stays 0 before it takes it that there is nothing
// to make: 8 s, or about 40 polls.
constexpr std::int64_t kNothingQueuedNs = 8'000'000'000;

// Resumed after a signal for the rest of the time.
void SleepFully(std::chrono::nanoseconds duration) {
  // nanosleep wants the nanosecond part below one second, so the duration is split: 200 ms becomes
  // 0 s and 200,000,000 ns.
  timespec rest{static_cast<time_t>(duration.count() / 1'000'000'000),
                static_cast<long>(duration.count() % 1'000'000'000)};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void PrintFlushed(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  // A piped stdout is fully buffered, so without the flush the reader would see the progress late
  // and in bursts.
  std::fflush(stdout);
}

}  // namespace

bool ShaderPrecompile::Requested() { return FLAGS_kitobj046_only_storage_(); }

ShaderPrecompile::ShaderPrecompile(rex::Runtime* runtime, rex::system::XThread* thread,
                                   std::function<void()> close)
    : thread_(thread), close_(std::move(close)) {
  rex::system::IGraphicsSystem* graphics = runtime ? runtime->graphics_system() : nullptr;
  io_.progress = [graphics] {
    return graphics ? graphics->GetShaderCompilation() : rex::system::IGraphicsSystem::ShaderCompilation{};
  };
  io_.sleep = SleepFully;
  io_.clock = SteadyNs;
  io_.print = PrintFlushed;
  Start();
}

ShaderPrecompile::ShaderPrecompile(Io io, rex::system::XThread* thread, std::function<void()> close)
    : io_(std::move(io)), thread_(thread), close_(std::move(close)) {
  Start();
}

void ShaderPrecompile::Start() {
  if (thread_) thread_->Suspend();
  rex::log::core()->info("[Tolva shaders] Preparing the stored shaders and pipelines, without running the game");
  // Last step, since Watch uses io_ and close_ from its first moment on.
  watcher_ = std::thread([this] { Watch(); });
}

ShaderPrecompile::~ShaderPrecompile() {
  stop_.exchange(true);
  // Joins the watcher, so the object must not be destroyed from within close_, which runs on that
  // same thread.
  if (watcher_.joinable()) watcher_.join();
  close_ = nullptr;
}

void ShaderPrecompile::Watch() {
  const std::int64_t start = io_.clock();
  // A count that no real progress reaches, so the first poll prints its line even at 0 0.
  constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t printed_done = kNone, printed_queued = kNone;
  if (stop_) return;
  rex::system::IGraphicsSystem::ShaderCompilation progress;
  for (;;) {
    io_.sleep(kPoll);
    progress = io_.progress();
    if (progress.total_done != printed_done || progress.total_queued != printed_queued) {
      io_.print(fmt::format("TOLVA_SHADERS {} {}\n", progress.total_done, progress.total_queued));
      printed_done = progress.total_done;
      printed_queued = progress.total_queued;
    }
    // total_queued must be above 0 because queued is also 0 before the first pipeline arrives; 40
    // queued in total with 0 left ends the loop.
    const bool finished = (progress.total_queued > 0 && progress.queued == 0) ||
                          (progress.total_queued == 0 && io_.clock() - start >= kNothingQueuedNs);
    if (finished) break;
    if (stop_) return;
  }
  if (stop_) return;
  io_.print(fmt::format("TOLVA_SHADERS_DONE {}\n", progress.total_done));
  rex::log::core()->info("[Tolva shaders] {} pipelines prepared, {:.1f} s after the storage was loaded",
                         progress.total_done, static_cast<double>(io_.clock() - start) / 1e9);
  // Pairs with the Suspend in Start.
  if (thread_) thread_->Resume();
  if (close_) close_();
}

}  // namespace tolva
