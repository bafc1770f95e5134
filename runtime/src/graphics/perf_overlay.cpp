/*
 * Times the game's presented frames and draws the performance panel. RunPresentHook stamps each
 * present into two rings: one for this panel, filled only while g_timing is set, and one for the
 * debug overlay's statistics. OnDraw sets g_timing from the overlay option, refreshes the shown
 * figures at intervals, has LayoutPanel place them and draws the result. Layout, colours, texts
 * and averages are free functions that work from their arguments alone, without a window or a
 * clock. Each ring has its own mutex.
 */
#include "perf_overlay.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include "debug/debug_script.h"
#include "debug/memory_trace.h"
#include "game_area.h"
#include "menu/option_table.h"
#include "rex/logging.h"

// The words accepted here have to match those of ParseOverlayLevel, which takes any other text as
// off.
REX_DEFINE_FLAG(std::string, performance_overlay, "off", "Tolva/Graphics",
                "Performance overlay: off, fps for the game's frame rate in a corner, detailed to add the game's "
                "CPU and GPU use, or advanced to add its memory use, a graph of frame times, the average frame "
                "rate and the 1% low",
                .lifecycle(::rex::cvar::Lifecycle::kHotReload)
                .validate("off, fps, detailed or advanced", [](std::string_view text) {
                  return text == "off" || text == "fps" || text == "detailed" || text == "advanced";
                }));
REX_DEFINE_FLAG(bool, latency_overlay, false, "Network",
                "Show the latency in the performance overlay's corner: in an Vastrel room a member's round trip "
                "to the host, direct or through the relay (a matchmade match's host shows its mean round trip to "
                "the others); 0 ms for a private room's host, which runs the game, and for a game in no room",
                .lifecycle(::rex::cvar::Lifecycle::kHotReload));
// ParseCorner knows three of these words and gives the top right corner, the default, for the
// rest.
REX_DEFINE_FLAG(std::string, performance_overlay_position, "top_right", "Tolva/Graphics",
                "Corner of the performance overlay: top_left, top_right, bottom_left or bottom_right",
                .lifecycle(::rex::cvar::Lifecycle::kHotReload)
                .validate("top_left, top_right, bottom_left or bottom_right", [](std::string_view text) {
                  return text == "top_left" || text == "top_right" || text == "bottom_left" || text == "bottom_right";
                }));

namespace tolva {
namespace {

// A ring of times in nanoseconds: g_next_frame is the slot written next, and g_frame_count grows
// up to kFrameHistory and stays there. g_frames_mutex guards all three.
std::array<std::int64_t, kFrameHistory> g_frames{};
std::size_t g_next_frame = 0;
std::size_t g_frame_count = 0;
std::mutex g_frames_mutex;
// Atomic, so that the present hook can test it without taking the mutex.
std::atomic<bool> g_timing{false};
// Every presented frame, for the debug overlay: the count and the latest stamps.
constexpr std::size_t kGuestStamps = 64;
std::mutex g_guest_mutex;
std::array<std::int64_t, kGuestStamps> g_guest_stamps{};
// Counts on without wrapping to the ring's size; the slot is this number modulo kGuestStamps.
std::uint64_t g_guest_frames = 0;
float g_top_left_height = 0;
float g_top_right_height = 0;

// ImGui's default packing puts alpha first, then blue, green and red: 0xFF1CB8FF is opaque with
// red FF, green B8 and blue 1C.
constexpr ImU32 kRed = 0xFF8888FF;
constexpr ImU32 kAmber = 0xFF1CB8FF;
constexpr ImU32 kGreen = 0xFF6ABF8F;
constexpr ImU32 kLightText = 0xFFDAE6EC;
constexpr ImU32 kDimText = 0xFF909CA2;
constexpr ImU32 kLabelGrey = 0xFF60696D;
constexpr ImU32 kBorder = 0xFF423B36;
constexpr ImU32 kPanelFill = 0xD6191614;
constexpr ImU32 kGraphFill = 0x5A000000;
constexpr ImU32 kGraphOutline = 0xFF2F2A26;

// Stamp i back from the newest (0 = newest); the mutex is held.
std::int64_t StampBack(std::size_t i) {
  // Adding kFrameHistory first keeps the unsigned sum from going below zero: with g_next_frame at
  // 0, the newest stamp is in the last slot.
  return g_frames[(g_next_frame + kFrameHistory - 1 - i) % kFrameHistory];
}

int RoundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

std::int64_t MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void StartFrameTiming() {
  {
    std::lock_guard lock(g_frames_mutex);
    // Old stamps are dropped, or the pause while timing was off would count as one long frame. The
    // write position can stay, as StampBack counts back from wherever it is.
    g_frame_count = 0;
  }
  g_timing = true;
}

void StopFrameTiming() { g_timing = false; }
bool FrameTiming() { return g_timing; }

void StampPresentedFrame(std::int64_t now_ns) {
  if (!g_timing) return;
  std::lock_guard lock(g_frames_mutex);
  g_frames[g_next_frame] = now_ns;
  g_next_frame = (g_next_frame + 1) % kFrameHistory;
  g_frame_count = std::min(g_frame_count + 1, kFrameHistory);
}

// Counts the intervals back from the newest stamp and divides them by the time they span: 30
// intervals over 0.5 s give 60. Measuring from the newest stamp and not from `now` keeps the
// figure from sagging between two frames.
int FrameRate(std::int64_t now_ns) {
  std::lock_guard lock(g_frames_mutex);
  if (g_frame_count < 2) return 0;
  const std::int64_t newest = StampBack(0);
  // When the newest stamp is too old the game has stopped presenting, and 0 is shown instead of a
  // stale rate.
  if (now_ns - newest > kNoFrames) return 0;
  std::size_t k = 0;
  std::int64_t oldest = newest;
  for (std::size_t i = 1; i < g_frame_count; ++i) {
    const std::int64_t stamp = StampBack(i);
    if (newest - stamp > kAverageWindow) break;
    oldest = stamp;
    // Counts intervals, one fewer than the stamps used.
    ++k;
  }
  const std::int64_t span = newest - oldest;
  // Two stamps in one clock tick would divide by zero.
  if (k == 0 || span <= 0) return 0;
  return RoundHalfAway(static_cast<double>(k) / (static_cast<double>(span) / 1e9));
}

// Fills `out` with frame times in milliseconds, oldest first: stamps at 0, 16 and 50 ms give 16
// and 34. It is left empty with fewer than two stamps or once the frames have stopped.
void RecentFrameTimes(std::int64_t now_ns, std::int64_t window_ns, std::vector<float>& out) {
  out.clear();
  std::lock_guard lock(g_frames_mutex);
  if (g_frame_count < 2) return;
  const std::int64_t newest = StampBack(0);
  if (now_ns - newest > kNoFrames) return;
  // Counts stamps, the newest included, so the loop below yields one time fewer.
  std::size_t taken = 1;
  while (taken < g_frame_count && newest - StampBack(taken) <= window_ns) ++taken;
  for (std::size_t i = taken - 1; i > 0; --i) {
    out.push_back(static_cast<float>(static_cast<double>(StampBack(i - 1) - StampBack(i)) / 1e6));
  }
}

void StampGuestFrame(std::int64_t now_ns) {
  std::lock_guard lock(g_guest_mutex);
  g_guest_stamps[g_guest_frames++ % kGuestStamps] = now_ns;
}

rex::ui::FrameStats GuestFrameStats(std::int64_t now_ns) {
  std::lock_guard lock(g_guest_mutex);
  rex::ui::FrameStats stats;
  // Set before the early returns, so the count is right even when there is no rate to give.
  stats.frame_count = g_guest_frames;
  if (g_guest_frames < 2) return stats;
  const std::int64_t newest = g_guest_stamps[(g_guest_frames - 1) % kGuestStamps];
  if (now_ns - newest > kNoFrames) return stats;
  // Over the stamps of the last half second.
  std::uint64_t back = 1;
  std::int64_t oldest = newest;
  while (back < std::min<std::uint64_t>(g_guest_frames, kGuestStamps)) {
    const std::int64_t stamp = g_guest_stamps[(g_guest_frames - 1 - back) % kGuestStamps];
    if (newest - stamp > kAverageWindow) break;
    oldest = stamp;
    ++back;
  }
  // Stamps that share a clock tick span nothing, and a single one has no interval; both would
  // break the divisions below.
  if (newest <= oldest) return stats;
  // `back` counts stamps, so there is one interval fewer: 11 stamps over 200 ms give 20 ms a frame
  // and 50 frames per second.
  stats.frame_time_ms = static_cast<double>(newest - oldest) / 1e6 / static_cast<double>(back - 1);
  stats.frames_per_second = 1000.0 / stats.frame_time_ms;
  return stats;
}

// Does the work due on each frame, then calls the game's own present. One clock reading serves
// both rings, so their figures rest on the same moment, taken before the present begins.
void RunPresentHook(PPCContext& ctx, std::uint8_t* base, void (*game_present)(PPCContext&, std::uint8_t*)) {
  const std::int64_t now = MonotonicNs();
  StampGuestFrame(now);
  if (g_timing) StampPresentedFrame(now);
  MemoryTraceOnFrame();
  debug_script::OnPresentedFrame();
  game_present(ctx, base);
}

float PerfOverlayTopLeftHeight() { return g_top_left_height; }
float PerfOverlayTopRightHeight() { return g_top_right_height; }

OverlayLevel ParseOverlayLevel(std::string_view text) {
  if (text == "fps") return OverlayLevel::kFps;
  if (text == "detailed") return OverlayLevel::kDetailed;
  if (text == "advanced") return OverlayLevel::kAdvanced;
  return OverlayLevel::kOff;
}

Corner ParseCorner(std::string_view text) {
  if (text == "top_left") return Corner::kTopLeft;
  if (text == "bottom_left") return Corner::kBottomLeft;
  if (text == "bottom_right") return Corner::kBottomRight;
  return Corner::kTopRight;
}

// Reorders `times`, so the caller must not rely on their order afterwards. The rates come from
// summed times and not from a mean of rates: 99 frames of 10 ms and one of 50 ms take 1040 ms,
// which gives an average of 96 and a low of 20.
AverageAndLow ComputeAverageAndLow(std::vector<float>& times) {
  AverageAndLow out;
  const std::size_t n = times.size();
  if (n == 0) return out;
  double total = 0;
  for (float t : times) total += t;
  // One hundredth of the frames, rounded up: 100 times give 1, 101 give 2 and 250 give 3.
  const std::size_t slowest = std::max<std::size_t>(1, (n + 99) / 100);
  // Brings the longest times to the front in no set order, which is enough for a sum and cheaper
  // than a full sort.
  std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(slowest - 1), times.end(),
                   std::greater<float>());
  double slow_sum = 0;
  for (std::size_t i = 0; i < slowest; ++i) slow_sum += times[i];
  if (total > 0) out.average_fps = RoundHalfAway(1000.0 * static_cast<double>(n) / total);
  if (slow_sum > 0) out.low_fps = RoundHalfAway(1000.0 * static_cast<double>(slowest) / slow_sum);
  return out;
}

// The rate that the colours and the graph's scale are judged by. A limit of 0 or less, or of 150
// or more, is judged as 60; others lose their fraction, so 59.94 becomes 59.
int TargetFrameRate(double limit) {
  if (limit <= 0 || limit >= 150) return 60;
  return static_cast<int>(limit);
}

// The bounds scale with the target: at 60, red is below 50 and green starts at 58; at 30 they are
// 25 and 29.
ImU32 FrameRateColour(int fps, int target) {
  const double f = fps;
  if (f < target * 25.0 / 30.0) return kRed;
  if (f < target * 29.0 / 30.0) return kAmber;
  return kGreen;
}

ImU32 PingColour(int ms) {
  if (ms < 60) return kGreen;
  if (ms < 120) return kAmber;
  return kRed;
}

// Empty at 0, which has no frame time; LayoutPanel then leaves out both the text and its gap.
std::string FrameTimeText(int fps) { return fps == 0 ? std::string() : fmt::format("({:.1f} ms)", 1000.0 / fps); }

std::string PercentText(std::optional<float> value) {
  return value ? fmt::format("{}%", RoundHalfAway(*value)) : std::string("N/A");
}

std::string MemoryText(std::optional<MemoryUse> memory) {
  if (!memory) return "N/A";
  constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
  // The total is rounded to a whole number, so 15.6 shows as 16.
  return fmt::format("{:.1f} / {} GB", static_cast<double>(memory->used) / kGiB,
                     RoundHalfAway(static_cast<double>(memory->total) / kGiB));
}

std::string CountText(int value) { return value <= 0 ? std::string("-") : std::to_string(value); }

// An unknown latency reads the same as a real 0 ms; PingPathText tells more.
std::string PingText(const rex::system::xam::vastrel::Latency& latency) {
  return latency.known ? fmt::format("{} ms", latency.milliseconds) : std::string("0 ms");
}

std::string PingPathText(const rex::system::xam::vastrel::Latency& latency) {
  // Tested before `known`, so a host is named even when there is no latency to show.
  if (latency.host) return "HOST";
  if (!latency.known) return {};
  return latency.direct ? "DIRECT" : "RELAY";
}

// Works in two passes and draws nothing. The first measures the content, which fixes the panel's
// size and so its place in the corner; the second puts the texts, lines and graph inside. Both
// passes have to use the same sizes and gaps, or the contents will not fit the panel.
PanelLayout LayoutPanel(const PanelFigures& f, Corner corner, ImVec2 display, const TextWidth& width) {
  PanelLayout out;
  const GameArea area = GameAreaOf(display);
  // Sizes below are multiples of this unit: in an area 1080 pixels high it is 1.5, and the digits
  // are 45 pixels tall.
  const float u = area.unit;
  out.unit = u;
  const float digits = 30 * u, value = 12 * u, label = 11 * u, spacing = 2 * u, gap = 6 * u;
  const float inset_x = 12 * u, inset_y = 6 * u, column_gap = 14 * u, margin = 16 * u;

  auto label_width = [&](std::string_view text) {
    float w = 0;
    // Measured one character at a time because OnDraw draws labels that way. Spacing goes between
    // characters only, so "FPS" has two.
    for (char c : text) w += width(std::string_view(&c, 1), label, false);
    return w + spacing * static_cast<float>(text.empty() ? 0 : text.size() - 1);
  };
  auto text_width = [&](std::string_view text, float size, bool number) { return width(text, size, number); };
  // Top of a text of `size` whose baseline meets that of a row of height `row` at `top`.
  auto baseline_top = [](float top, float row, float size) { return top + 0.8f * (row - size); };

  const bool on = f.level != OverlayLevel::kOff;
  const bool detailed = f.level == OverlayLevel::kDetailed || f.level == OverlayLevel::kAdvanced;
  const bool advanced = f.level == OverlayLevel::kAdvanced;
  const std::string fps_text = std::to_string(f.fps);
  const std::string frame_time = FrameTimeText(f.fps);
  const std::string cpu = PercentText(f.cpu), gpu = PercentText(f.gpu), ram = MemoryText(f.memory);
  const std::string ping = PingText(f.latency), path = PingPathText(f.latency);

  // Content width.
  float content = 0;
  if (on) {
    float w = text_width(fps_text, digits, true) + gap + label_width("FPS");
    if (!frame_time.empty()) w += gap + text_width(frame_time, value, false);
    content = std::max(content, w);
  }
  if (detailed && !advanced) {
    content = std::max(content, label_width("CPU") + gap + text_width(cpu, value, false) + column_gap +
                                    label_width("GPU") + gap + text_width(gpu, value, false));
  }
  if (f.ping) {
    float w = label_width("PING") + gap + text_width(ping, value, false);
    if (!path.empty()) w += gap + text_width(path, value, false);
    content = std::max(content, w);
  }
  // A least width for the advanced level, so that the rows with a name at one end and a figure at
  // the other, and the graph, have room.
  if (advanced) content = std::max(content, 180 * u);

  float content_h = 0;
  if (on) content_h += digits;
  // Matches the steps of y below. For the advanced level, 12 units lead to the rows, three rows
  // take 48, then come a gap of 6, the graph's 40, a gap of 6 and the last row's 12, which makes
  // 124 and leaves 4 spare. The short row takes 12 units of space and 12 of text.
  if (detailed) content_h += advanced ? 128 * u : 24 * u;
  // Alone in the panel, the ping row needs no separator and no space above it.
  if (f.ping) content_h += on ? 24 * u : 12 * u;
  const float panel_w = content + 2 * inset_x;
  const float panel_h = content_h + 2 * inset_y;

  const bool left = corner == Corner::kTopLeft || corner == Corner::kBottomLeft;
  const bool top = corner == Corner::kTopLeft || corner == Corner::kTopRight;
  out.min.x = left ? area.min.x + margin : area.min.x + area.size.x - margin - panel_w;
  out.min.y = top ? area.min.y + margin : area.min.y + area.size.y - margin - panel_h;
  out.max = {out.min.x + panel_w, out.min.y + panel_h};
  // Given in units from the top of the game area, the margin included, so it does not depend on
  // the display's size. A panel in a bottom corner sets neither height.
  if (corner == Corner::kTopLeft) out.top_left_height = (out.max.y - area.min.y) / u;
  if (corner == Corner::kTopRight) out.top_right_height = (out.max.y - area.min.y) / u;

  const float x0 = out.min.x + inset_x, x1 = out.max.x - inset_x;
  float y = out.min.y + inset_y;
  auto add = [&](float x, float ty, float size, bool number, ImU32 colour, std::string text, float ls = 0) {
    out.texts.push_back({ImVec2{x, ty}, size, number, colour, std::move(text), ls});
  };
  auto add_label = [&](float x, float ty, ImU32 colour, std::string text) {
    add(x, ty, label, false, colour, std::move(text), spacing);
  };
  auto separator = [&](float sy) { out.lines.push_back({ImVec2{x0, sy}, ImVec2{x1, sy}, kBorder}); };

  if (on) {
    float x = x0;
    add(x, y, digits, true, FrameRateColour(f.fps, f.target_fps), fps_text);
    x += text_width(fps_text, digits, true) + gap;
    // A label of 11 units beside digits of 30 starts 0.8 * 19 = 15.2 units lower, which lines up
    // their baselines.
    add_label(x, baseline_top(y, digits, label), kLightText, "FPS");
    x += label_width("FPS") + gap;
    if (!frame_time.empty()) add(x, baseline_top(y, digits, value), value, false, kDimText, frame_time);
    y += digits;
  }
  if (detailed && !advanced) {
    separator(y + gap);
    const float row = y + 2 * gap;
    float x = x0;
    add_label(x, baseline_top(row, value, label), kLabelGrey, "CPU");
    x += label_width("CPU") + gap;
    add(x, row, value, false, kLightText, cpu);
    x += text_width(cpu, value, false) + column_gap;
    add_label(x, baseline_top(row, value, label), kLabelGrey, "GPU");
    x += label_width("GPU") + gap;
    add(x, row, value, false, kLightText, gpu);
    y += 24 * u;
  }
  if (advanced) {
    separator(y + gap);
    float row = y + 2 * gap;
    const std::pair<const char*, const std::string*> figures[] = {{"CPU", &cpu}, {"GPU", &gpu}, {"RAM", &ram}};
    for (const auto& [name, text] : figures) {
      add_label(x0, baseline_top(row, value, label), kLabelGrey, name);
      // Placed from the right edge by its own width, so the figures end in one column.
      add(x1 - text_width(*text, value, false), row, value, false, kLightText, *text);
      row += 16 * u;
    }
    const float graph_top = row + gap;
    out.graph = std::make_pair(ImVec2{x0, graph_top}, ImVec2{x1, graph_top + 40 * u});
    const float stats = graph_top + 40 * u + gap;
    const std::string average = CountText(f.average_fps), low = CountText(f.low_fps);
    add_label(x0, baseline_top(stats, value, label), kLabelGrey, "AVG");
    add(x0 + label_width("AVG") + gap, stats, value, false, kLightText, average);
    // The right-hand pair is placed from the edge inwards: the figure's width decides where its
    // label has to end.
    const float low_value_x = x1 - text_width(low, value, false);
    add(low_value_x, stats, value, false, kLightText, low);
    add_label(low_value_x - gap - label_width("1% LOW"), baseline_top(stats, value, label), kLabelGrey, "1% LOW");
    y += 128 * u;
  }
  if (f.ping) {
    if (on) separator(y + gap);
    const float row = on ? y + 2 * gap : y;
    float x = x0;
    add_label(x, baseline_top(row, value, label), kLabelGrey, "PING");
    x += label_width("PING") + gap;
    // An unknown latency takes the colour of 0 ms, in line with the text shown for it.
    add(x, row, value, false, PingColour(f.latency.known ? f.latency.milliseconds : 0), ping);
    x += text_width(ping, value, false) + gap;
    if (!path.empty()) add(x, row, value, false, kDimText, path);
  }
  return out;
}

// Turns frame times into a line whose right end is the newest frame. The full width stands for
// 5000 ms, and a point's distance from the right is the summed time of the frames after it: for
// times of 20 and 30, the 30 sits at the right edge and the 20 sits 30 / 5000 of the width further
// left.
std::vector<ImVec2> GraphPoints(ImVec2 min, ImVec2 max, float unit, const std::vector<float>& times, float top_ms) {
  std::vector<ImVec2> points;
  if (times.size() < 2 || top_ms <= 0) return points;
  const float left = min.x + 2 * unit, right = max.x - 2 * unit;
  const float top = min.y + 2 * unit, bottom = max.y - 2 * unit;
  const float w = right - left, h = bottom - top;
  double newer = 0;
  // Testing before the decrement lets the unsigned index reach 0 without wrapping.
  for (std::size_t i = times.size(); i-- > 0;) {
    // Times that add up to more than 5000 ms would run past the left edge, so they are held there.
    const float x = std::max(left, right - w * static_cast<float>(newer / 5000.0));
    // A longer frame is cut off at the top edge and stays inside the graph.
    const float t = std::min(times[i], top_ms);
    points.push_back({x, bottom - h * t / top_ms});
    newer += times[i];
  }
  return points;
}

PerfOverlay::PerfOverlay(rex::ui::ImGuiDrawer* drawer, FontSlot number_font, FontSlot text_font)
    : ImGuiDialog(drawer), number_font_(number_font), text_font_(text_font), clock_(MonotonicNs) {}

// These values outlive the dialog. Clearing them stops the stamping and takes back the height
// reported for a panel that is gone.
PerfOverlay::~PerfOverlay() {
  g_timing = false;
  g_top_left_height = 0;
  g_top_right_height = 0;
}

ImFont* PerfOverlay::Font(FontSlot slot) const {
  // The slot points to a font pointer and is read at each call, so a font set after construction
  // is picked up; until then ImGui's current font stands in.
  ImFont* font = slot ? *slot : nullptr;
  return font ? font : ImGui::GetFont();
}

void PerfOverlay::OnDraw(ImGuiIO& io) {
  MemoryTraceNoteUi();
  const OverlayLevel level = ParseOverlayLevel(FLAGS_performance_overlay_storage_());
  const bool on = level != OverlayLevel::kOff;
  const bool detailed = level == OverlayLevel::kDetailed || level == OverlayLevel::kAdvanced;
  const bool advanced = level == OverlayLevel::kAdvanced;
  // Acts only on a change: starting again on each draw would clear the stamps and leave no rate to
  // show.
  if (on && !g_timing) StartFrameTiming();
  if (!on && g_timing) StopFrameTiming();
  // Cleared ahead of the early return below, so a hidden panel reports no height and no layout.
  g_top_left_height = 0;
  g_top_right_height = 0;
  last_layout_.reset();

  const bool ping = FLAGS_latency_overlay_storage_();
  rex::system::xam::vastrel::Latency latency;
  if (ping) latency = rex::system::xam::vastrel::GetLatency();

  if (detailed) {
    if (!was_reading_) {
      // On the way into a detailed level, a new reader takes one sample whose result is dropped,
      // and old figures and sums are cleared so that none from an earlier showing appear.
      cpu_usage_ = CpuUsage();
      cpu_usage_.Sample();
      shown_cpu_.reset();
      shown_gpu_.reset();
      shown_memory_.reset();
      gpu_sum_ = 0;
      gpu_samples_ = 0;
      was_reading_ = true;
    }
  } else {
    was_reading_ = false;
  }
  // The ping can be shown with the overlay itself off, so both have to be off to draw nothing.
  if (!on && !ping) return;

  if (detailed) {
    // Gathered on each draw and averaged at the next refresh; a draw without a reading is left out
    // of the count.
    if (auto share = LastFrameGpuUsage()) {
      gpu_sum_ += *share;
      ++gpu_samples_;
    }
  }
  const std::int64_t now = clock_();
  // Figures hold still between refreshes so that they can be read. The first draw has no earlier
  // time to compare with and refreshes at once.
  if (!shown_once_ || now - shown_at_ >= kShowInterval) {
    shown_once_ = true;
    const int fps = FrameRate(now);
    // The window tests read the shown figure from the log.
    if (fps != shown_fps_) rex::log::core()->debug("[Tolva] Performance overlay shows {} fps", fps);
    shown_fps_ = fps;
    shown_at_ = now;
    if (detailed) {
      shown_cpu_ = cpu_usage_.Sample();
      shown_gpu_ = gpu_samples_ > 0 ? std::optional<float>(gpu_sum_ / static_cast<float>(gpu_samples_))
                                    : std::nullopt;
      gpu_sum_ = 0;
      gpu_samples_ = 0;
    }
    if (advanced) {
      shown_memory_ = ProcessMemoryUse();
      // These times go into their own vector, because ComputeAverageAndLow reorders it and the
      // graph needs its times in order.
      RecentFrameTimes(now, kStatsWindow, stats_times_);
      const AverageAndLow stats = ComputeAverageAndLow(stats_times_);
      shown_average_fps_ = stats.average_fps;
      shown_low_fps_ = stats.low_fps;
    }
  }

  // Starts from defaults on each draw, so figures that belong to a higher level do not linger
  // after a change of level.
  figures_ = PanelFigures{};
  figures_.level = level;
  figures_.ping = ping;
  figures_.fps = on ? shown_fps_ : 0;
  figures_.target_fps = TargetFrameRate(FLAGS_frame_rate_limit_storage_());
  if (detailed) {
    figures_.cpu = shown_cpu_;
    figures_.gpu = shown_gpu_;
  }
  if (advanced) {
    figures_.memory = shown_memory_;
    figures_.average_fps = shown_average_fps_;
    figures_.low_fps = shown_low_fps_;
  }
  figures_.latency = latency;

  ImFont* number = Font(number_font_);
  ImFont* text = Font(text_font_);
  auto width = [&](std::string_view s, float size, bool number_font) {
    ImFont* font = number_font ? number : text;
    if (!font) return 0.0f;
    // The very large width limit keeps ImGui from stopping the measurement early, and a wrap width
    // of 0 keeps the text on one line.
    return font->CalcTextSizeA(size, 1e9f, 0, s.data(), s.data() + s.size()).x;
  };
  PanelLayout layout =
      LayoutPanel(figures_, ParseCorner(FLAGS_performance_overlay_position_storage_()), io.DisplaySize, width);
  g_top_left_height = layout.top_left_height;
  g_top_right_height = layout.top_right_height;

  const float u = layout.unit;
  // At least one pixel, or thin lines would fade on displays less than 720 pixels high.
  const float thickness = std::max(u, 1.0f);
  ImDrawList* draw = ImGui::GetForegroundDrawList();
  draw->AddRectFilled(layout.min, layout.max, kPanelFill, 8 * u);
  draw->AddRect(layout.min, layout.max, kBorder, 8 * u, 0, thickness);
  for (const PanelLine& line : layout.lines) draw->AddLine(line.from, line.to, line.colour, thickness);
  for (const PanelText& t : layout.texts) {
    ImFont* font = t.number_font ? number : text;
    if (t.letter_spacing <= 0) {
      draw->AddText(font, t.size, t.pos, t.colour, t.text.c_str());
      continue;
    }
    float x = t.pos.x;
    // Must advance just as LayoutPanel's label_width measures, or labels would run into the text
    // beside them. Going byte by byte suits the plain ASCII labels made there.
    for (char c : t.text) {
      const char one[2] = {c, 0};
      draw->AddText(font, t.size, ImVec2{x, t.pos.y}, t.colour, one);
      x += width(std::string_view(one, 1), t.size, false) + t.letter_spacing;
    }
  }
  if (layout.graph) {
    const auto [gmin, gmax] = *layout.graph;
    draw->AddRectFilled(gmin, gmax, kGraphFill, 4 * u);
    draw->AddRect(gmin, gmax, kGraphOutline, 4 * u, 0, thickness);
    // The top stands for twice the target frame time, 33.3 ms at 60, so frames on target run along
    // the dashed line at mid height.
    const float top_ms = 2.0f * 1000.0f / static_cast<float>(figures_.target_fps);
    const float mid = (gmin.y + 2 * u + gmax.y - 2 * u) / 2.0f;
    // Dashes of 4 units with gaps of 4; the last one is cut at the right end.
    for (float x = gmin.x + 3 * u; x < gmax.x - 3 * u; x += 8 * u) {
      draw->AddLine(ImVec2{x, mid}, ImVec2{std::min(x + 4 * u, gmax.x - 3 * u), mid}, kBorder, thickness);
    }
    // Read anew on each draw, unlike the figures above, so the line moves along with the frames.
    RecentFrameTimes(now, kGraphWindow, graph_times_);
    const std::vector<ImVec2> points = GraphPoints(gmin, gmax, u, graph_times_, top_ms);
    if (points.size() >= 2) {
      draw->AddPolyline(points.data(), static_cast<int>(points.size()), kAmber, 0, 1.5f * u);
    }
  }
  // Moved last, since the drawing above still reads it.
  last_layout_ = std::move(layout);
}

}  // namespace tolva
