#pragma once
// The performance overlay: a panel in a corner of the game picture with the
// frame rate and, at higher levels, frame time, CPU, GPU and memory use, a
// graph of frame times, the average rate and the 1% low; optionally the room's
// latency. It also keeps the record of presented frames that the present hook
// stamps.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "perf_stats.h"
#include "rex/cvar.h"
#include "rex/ppc/context.h"
#include "rex/system/xam/vastrel.h"
#include "rex/ui/imgui_dialog.h"
#include "rex/ui/overlay_dialogs.h"

REX_DECLARE_FLAG(std::string, performance_overlay);
REX_DECLARE_FLAG(bool, latency_overlay);
REX_DECLARE_FLAG(std::string, performance_overlay_position);

namespace tolva {

inline constexpr std::size_t kFrameHistory = 2048;
inline constexpr std::int64_t kMs = 1'000'000;  // nanoseconds
inline constexpr std::int64_t kShowInterval = 250 * kMs;
inline constexpr std::int64_t kNoFrames = 1500 * kMs;
inline constexpr std::int64_t kAverageWindow = 500 * kMs;
inline constexpr std::int64_t kStatsWindow = 10'000 * kMs;
inline constexpr std::int64_t kGraphWindow = 5'000 * kMs;

// The monotonic clock in nanoseconds.
std::int64_t MonotonicNs();

// The frame record. Stamps are taken only while timing is on; switching it on
// empties the record.
void StartFrameTiming();
void StopFrameTiming();
bool FrameTiming();
void StampPresentedFrame(std::int64_t now_ns);
// Frames per second over at most the last 500 ms; 0 without frames of late.
int FrameRate(std::int64_t now_ns);
// Frame times in ms, oldest first, of the stamps within `window` of the newest.
void RecentFrameTimes(std::int64_t now_ns, std::int64_t window_ns, std::vector<float>& out);

// Every frame the present hook stamps, for the debug overlay's guest line:
// the count, and the rate over the last half second (0 without frames of late).
void StampGuestFrame(std::int64_t now_ns);
rex::ui::FrameStats GuestFrameStats(std::int64_t now_ns);

// The present hook's work before the game's own present: the stamp, the
// memory trace and the debug-script runtime; then `game_present`.
void RunPresentHook(PPCContext& ctx, std::uint8_t* base, void (*game_present)(PPCContext&, std::uint8_t*));

float PerfOverlayTopLeftHeight();
float PerfOverlayTopRightHeight();

enum class OverlayLevel { kOff, kFps, kDetailed, kAdvanced };
enum class Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };
OverlayLevel ParseOverlayLevel(std::string_view text);
Corner ParseCorner(std::string_view text);

struct AverageAndLow {
  int average_fps = 0;
  int low_fps = 0;
};
// Reorders `times` (a partial selection of the slowest).
AverageAndLow ComputeAverageAndLow(std::vector<float>& times);

int TargetFrameRate(double frame_rate_limit);
ImU32 FrameRateColour(int fps, int target);
ImU32 PingColour(int milliseconds);

std::string FrameTimeText(int fps);  // empty while fps is 0
std::string PercentText(std::optional<float> value);
std::string MemoryText(std::optional<MemoryUse> memory);
std::string CountText(int value);
std::string PingText(const rex::system::xam::vastrel::Latency& latency);
std::string PingPathText(const rex::system::xam::vastrel::Latency& latency);

// What one drawn panel shows.
struct PanelFigures {
  OverlayLevel level = OverlayLevel::kOff;
  bool ping = false;
  int fps = 0;
  int target_fps = 60;
  std::optional<float> cpu, gpu;
  std::optional<MemoryUse> memory;
  int average_fps = 0, low_fps = 0;
  rex::system::xam::vastrel::Latency latency;
};

struct PanelText {
  ImVec2 pos;
  float size = 0;
  bool number_font = false;
  ImU32 colour = 0;
  std::string text;
  float letter_spacing = 0;  // labels are drawn letter by letter
};
struct PanelLine {
  ImVec2 from, to;
  ImU32 colour = 0;
};
struct PanelLayout {
  float unit = 0;
  ImVec2 min, max;  // the panel
  std::vector<PanelText> texts;
  std::vector<PanelLine> lines;  // separators
  std::optional<std::pair<ImVec2, ImVec2>> graph;
  float top_left_height = 0, top_right_height = 0;
};
// Width of `text` at `size` in the number or the text font, in pixels.
using TextWidth = std::function<float(std::string_view text, float size, bool number_font)>;
PanelLayout LayoutPanel(const PanelFigures& figures, Corner corner, ImVec2 display, const TextWidth& width);
// The graph's polyline: newest frame at the right.
std::vector<ImVec2> GraphPoints(ImVec2 min, ImVec2 max, float unit, const std::vector<float>& times,
                                float top_ms);

class PerfOverlay final : public rex::ui::ImGuiDialog {
 public:
  using FontSlot = ImFont**;
  PerfOverlay(rex::ui::ImGuiDrawer* drawer, FontSlot number_font, FontSlot text_font);
  ~PerfOverlay() override;

  void OnDraw(ImGuiIO& io) override;

  // Tests: the clock (nanoseconds) and what the last draw laid out.
  void SetClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }
  const std::optional<PanelLayout>& last_layout() const { return last_layout_; }
  const PanelFigures& shown() const { return figures_; }

 private:
  ImFont* Font(FontSlot slot) const;

  FontSlot number_font_;
  FontSlot text_font_;
  int shown_fps_ = 0;
  std::int64_t shown_at_ = 0;
  bool shown_once_ = false;
  bool was_reading_ = false;
  CpuUsage cpu_usage_;
  std::optional<float> shown_cpu_, shown_gpu_;
  float gpu_sum_ = 0;
  int gpu_samples_ = 0;
  std::optional<MemoryUse> shown_memory_;
  int shown_average_fps_ = 0, shown_low_fps_ = 0;
  std::vector<float> graph_times_, stats_times_;

  std::function<std::int64_t()> clock_;
  PanelFigures figures_;
  std::optional<PanelLayout> last_layout_;
};

}  // namespace tolva

// Replaces the game's frame-present function at guest address `sub` with the
// present hook; the recompilation set-up names the address.
#define TOLVA_DEFINE_PRESENT_HOOK(sub)                                  \
  REX_GUEST_IMPORT(sub);                                                \
  REX_GUEST_FUNCTION(sub) { ::tolva::RunPresentHook(ctx, base, __imp__##sub); }
