/*
 * Logs a snapshot of the process's, the guest's and the GPU's memory from time to time, driven by
 * the presented frames. MemoryTraceOnFrame decides on each frame whether a reading is due: at the
 * start, after a long gap, on request or when the interval is over. TakeReading gathers the
 * figures, logs them, passes them to the requester and restarts the interval. Other threads leave
 * requests and UI figures behind in atomics and under a mutex.
 */
#include "debug/memory_trace.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>

#include "debug/debug_state.h"
#include "perf_stats.h"
#include "rex/logging.h"
#include "rex/system/graphics_system.h"
#include "rex/memory/memory.h"
#include "rex/system/kernel_state.h"
#include "rex/ui/immediate_drawer.h"

// Looked up again on each frame, so a change while the game runs takes effect with the next one.
REX_DEFINE_FLAG(bool, kitobj018, false, "Tolva/Debug",
                "Write the game's memory use to the log every kitobj018_interval seconds: the process footprint, "
                "the host allocator, Metal, the console's heaps and our menus' textures, to find what keeps growing",
                .lifecycle(::rex::cvar::Lifecycle::kHotReload));
REX_DEFINE_FLAG(std::int32_t, kitobj018_interval, 30, "Tolva/Debug",
                "Seconds between two readings of the memory trace (kitobj018), at least 5",
                .lifecycle(::rex::cvar::Lifecycle::kHotReload));

namespace tolva {

namespace detail {
// Has no lock: MemoryTraceOnFrame and TakeReading use it, so they must stay on one thread.
MemoryTraceSchedule g_trace;
// Raised after g_request is filled, so a frame does not need the mutex unless there is something
// to fetch.
std::atomic<bool> g_reading_requested{false};
std::mutex g_request_mutex;
MemoryTraceRequest g_request;
}  // namespace detail

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMiB = 1048576.0;
// A gap this long between two frames counts as a pause and gets a reading of its own.
constexpr auto kPause = std::chrono::seconds(2);

using detail::g_reading_requested;
using detail::g_request;
using detail::g_request_mutex;
using detail::g_trace;

// -1 means that no count was noted yet, which the log shows as "n/a" and not as zero textures.
std::atomic<std::int32_t> g_ui_textures{-1};
std::atomic<std::int32_t> g_ui_atlas_width{0};
std::atomic<std::int32_t> g_ui_atlas_height{0};

// Values below 5, also zero and negative ones, count as 5.
int IntervalSeconds() { return std::max<std::int32_t>(FLAGS_kitobj018_interval_storage_(), 5); }

double SecondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// 1572864 bytes give "1.5"; a figure that could not be had gives "n/a".
std::string MibText(std::optional<double> bytes) {
  return bytes ? fmt::format("{:.1f}", *bytes / kMiB) : std::string("n/a");
}

void TakeReading(Clock::time_point now, std::string label, const std::function<void(const MemoryReading&)>& done) {
  MemoryReading reading;
  reading.label = std::move(label);
  reading.seconds = SecondsOf(now - g_trace.start);
  double since_last = SecondsOf(now - g_trace.last_reading);
  // The average since the last reading: 1800 frames in 30 s give 60. The very first reading has
  // counted no frames and shows 0; the check avoids a division by zero when no time has passed.
  reading.fps = since_last > 0 ? static_cast<double>(g_trace.frames_since_reading) / since_last : 0;

  std::optional<double> footprint;
  if (auto use = ProcessMemoryUse()) footprint = static_cast<double>(use->used);
  struct mallinfo2 info = mallinfo2();
  // Blocks in use in the allocator's arenas plus those it mapped directly; large allocations would
  // be missing without the second part.
  std::optional<double> host_malloc = static_cast<double>(info.uordblks + info.hblkhd);
  std::optional<double> metal;  // no such figure on this platform
  // An unknown figure is left out of the map, so a receiver can tell it from a real 0.
  if (footprint) reading.mib["footprint"] = *footprint / kMiB;
  reading.mib["malloc"] = *host_malloc / kMiB;

  std::string guest = "n/a";
  rex::system::KernelState* kernel = rex::system::kernel_state();
  // There may be no kernel yet when the first frames come; the guest part then stays "n/a".
  rex::memory::Memory* memory = kernel ? kernel->memory() : nullptr;
  if (memory) {
    struct Named {
      const char* name;
      rex::memory::Heap* heap;
    };
    const Named heaps[] = {{"v00", memory->LookupHeap(0x00000000)},
                           {"v40", memory->LookupHeap(0x40000000)},
                           {"v80", memory->LookupHeap(0x80000000)},
                           {"v90", memory->LookupHeap(0x90000000)},
                           {"phys", memory->GetPhysicalHeap()}};
    guest.clear();
    for (const Named& entry : heaps) {
      std::optional<double> bytes;
      if (entry.heap) {
        // Counts reserved pages, not touched ones: 256 pages of 65536 bytes are 16 MiB. The cast
        // comes first so that the product is worked out in floating point and cannot wrap.
        bytes = static_cast<double>(entry.heap->reserved_page_count()) * entry.heap->page_size();
        reading.mib[entry.name] = *bytes / kMiB;
      }
      if (!guest.empty()) guest += ' ';
      guest += fmt::format("{}={}", entry.name, MibText(bytes));
    }
  }

  std::int32_t textures = g_ui_textures.load();
  std::string ui = textures < 0 ? std::string("n/a")
                                : fmt::format("{} atlas={}x{}", textures, g_ui_atlas_width.load(),
                                              g_ui_atlas_height.load());
  std::string gpu = "n/a";
  // Until the graphics side has published figures the GPU keys are absent from the reading, and
  // the log shows "n/a".
  if (const rex::system::GpuMemoryStats stats = rex::system::GetGpuMemoryStats(); stats.published) {
    auto mib = [](std::uint64_t bytes) { return static_cast<double>(bytes) / kMiB; };
    reading.mib["textures"] = mib(stats.texture_bytes);
    reading.mib["render_targets"] = mib(stats.render_target_bytes);
    reading.mib["shared_memory"] = mib(stats.shared_memory_bytes);
    reading.mib["edram"] = mib(stats.edram_bytes);
    reading.count["textures"] = stats.textures;
    reading.count["render_targets"] = stats.render_targets;
    reading.count["pipelines"] = stats.pipelines;
    reading.count["shaders"] = stats.shaders;
    auto text = [](std::uint64_t bytes) { return MibText(static_cast<double>(bytes)); };
    gpu = fmt::format("textures={}/{} render_targets={}/{} pipelines={} shaders={} shared={} edram={}",
                      text(stats.texture_bytes), stats.textures, text(stats.render_target_bytes),
                      stats.render_targets, stats.pipelines, stats.shaders, text(stats.shared_memory_bytes),
                      text(stats.edram_bytes));
  }

  rex::log::core()->info(
      "[Tolva memtrace] t={:.0f}s {}footprint={}MiB malloc={}MiB metal={}MiB fps={:.0f} guest(reserved MiB) {} "
      "ui_textures={} gpu(MiB/count) {}",
      reading.seconds, reading.label.empty() ? std::string() : "label=" + reading.label + " ", MibText(footprint),
      MibText(host_malloc), MibText(metal), reading.fps, guest, ui, gpu);
  // Runs on the thread that presents, within the frame, so a slow callback holds up that frame.
  if (done) done(reading);
  // Every reading, whatever its cause, restarts the interval and the frame count, so a requested
  // one puts off the next regular one.
  g_trace.last_reading = now;
  g_trace.frames_since_reading = 0;
}

}  // namespace

bool MemoryTraceOn() { return FLAGS_kitobj018_storage_(); }

void MemoryTraceOnFrame() { MemoryTraceOnFrame(Clock::now()); }

void MemoryTraceRequestReading(std::string label, std::function<void(const MemoryReading&)> done) {
  {
    std::lock_guard lock(g_request_mutex);
    // There is room for one request: a second one before the next frame replaces the first, whose
    // callback is then not called. While the trace is off the request waits.
    g_request.label = std::move(label);
    g_request.done = std::move(done);
  }
  g_reading_requested.store(true);
}

void MemoryTraceNoteUi() {
  if (!MemoryTraceOn()) return;
  g_ui_textures.store(rex::ui::ImmediateDrawer::LiveTextureCount());
  // Without an ImGui context or a built atlas the last known size is kept.
  if (ImGui::GetCurrentContext() != nullptr) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (atlas && atlas->TexWidth > 0 && atlas->TexHeight > 0) {
      g_ui_atlas_width.store(atlas->TexWidth);
      g_ui_atlas_height.store(atlas->TexHeight);
    }
  }
}

void MemoryTraceOnFrame(Clock::time_point now) {
  if (!MemoryTraceOn()) return;
  if (!g_trace.started) {
    g_trace.started = true;
    g_trace.start = now;
    g_trace.last_frame = now;
    rex::log::core()->info("[Tolva memtrace] started, a reading every {}s", IntervalSeconds());
    TakeReading(now, {}, nullptr);
    return;
  }
  Clock::duration gap = now - g_trace.last_frame;
  // Updated before any of the returns below, or the next frame would measure the same gap again.
  g_trace.last_frame = now;
  ++g_trace.frames_since_reading;
  // Also met when the trace is switched on again after being off for a while, as last_frame stood
  // still meanwhile. A waiting request is not used up here; the next frame serves it.
  if (gap >= kPause) {
    rex::log::core()->info("[Tolva memtrace] t={:.0f}s frames again after {:.1f}s without any (a map load or a pause)",
                           SecondsOf(now - g_trace.start), SecondsOf(gap));
    TakeReading(now, {}, nullptr);
    return;
  }
  // Takes the flag down in the same step as reading it, so one request gives one reading.
  if (g_reading_requested.exchange(false)) {
    std::string label;
    std::function<void(const MemoryReading&)> done;
    {
      std::lock_guard lock(g_request_mutex);
      label = g_request.label;
      // Taken out under the lock but called after it is released, so the callback may ask for
      // another reading. A moved-from function has no defined content, hence the reset.
      done = std::move(g_request.done);
      g_request.done = nullptr;
    }
    TakeReading(now, std::move(label), done);
    return;
  }
  if (now - g_trace.last_reading >= std::chrono::seconds(IntervalSeconds())) TakeReading(now, {}, nullptr);
}

}  // namespace tolva
