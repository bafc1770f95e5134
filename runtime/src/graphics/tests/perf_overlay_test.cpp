/*
 * Exercises the performance panel from its parts up to the drawn result: option parsing, recorded
 * frame stamps, the figures and colours worked out from them, the layout and graph geometry, and
 * last an overlay drawn frame by frame. The pure functions are fed tables of inputs. The stamp
 * record is state shared between tests, so those that use it start timing afresh and leave it
 * stopped. The drawing tests set global flags, move a clock by hand, run a frame, and then read
 * back the layout, the shown figures and the height the panel takes in its corner.
 */
#include "perf_overlay.h"

#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rex/testing/fake_vastrel.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/immediate_drawer.h"

REX_DECLARE_FLAG(double, frame_rate_limit);

namespace tolva {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A fresh record holding stamps at the given milliseconds.
void Stamps(std::initializer_list<double> ms) {
  // Starting the timing empties the record, so stamps left by an earlier test cannot add frame
  // times here.
  StartFrameTiming();
  for (double t : ms) StampPresentedFrame(static_cast<std::int64_t>(t * kMs));
}

TEST(PerfOverlayOptions, ReadLevelsAndCornersExactly) {
  // Matching is exact: another case or a trailing space is an unknown text, and unknown texts turn
  // the panel off.
  const std::pair<const char*, OverlayLevel> levels[] = {
      {"off", OverlayLevel::kOff},         {"fps", OverlayLevel::kFps},
      {"detailed", OverlayLevel::kDetailed}, {"advanced", OverlayLevel::kAdvanced},
      {"FPS", OverlayLevel::kOff},         {"", OverlayLevel::kOff},
      {"advanced ", OverlayLevel::kOff},
  };
  for (const auto& [text, want] : levels) EXPECT_EQ(ParseOverlayLevel(text), want) << text;
  // An unknown corner falls back to the top right rather than to the first entry of the table.
  const std::pair<const char*, Corner> corners[] = {
      {"top_left", Corner::kTopLeft},       {"top_right", Corner::kTopRight},
      {"bottom_left", Corner::kBottomLeft}, {"bottom_right", Corner::kBottomRight},
      {"Top_Left", Corner::kTopRight},      {"", Corner::kTopRight},
  };
  for (const auto& [text, want] : corners) EXPECT_EQ(ParseCorner(text), want) << text;
}

TEST(FrameRecord, FrameRateCountsTheLastHalfSecond) {
  struct Case {
    const char* name;
    std::vector<double> stamps;  // ms
    double now;
    int want;
  };
  // 61 stamps from 1000 to 2000 ms enclose 60 intervals, which is what makes the expected rate 60
  // and not 61.
  std::vector<double> steady;
  for (int i = 0; i <= 60; ++i) steady.push_back(1000 + i * 1000.0 / 60.0);
  // The rate is intervals over elapsed time. In the 500 ms case the stamps from 900 to 1200 count,
  // 3 intervals in 300 ms, so 10; the whole list would give about 4. The half second runs back
  // from the newest stamp, not from now: at 1620 both stamps are older than 500 ms, yet 50 is
  // still shown. At 1700 the newest is 1580 ms old, past the 1.5 s limit. Two equal stamps must
  // give 0 instead of a division by zero.
  const Case cases[] = {
      {"no stamps", {}, 0, 0},
      {"one stamp", {100}, 100, 0},
      {"two stamps 20 ms apart", {100, 120}, 120, 50},
      {"60 frames a second", steady, 2000, 60},
      {"only the last 500 ms count", {0, 100, 900, 1000, 1100, 1200}, 1200, 10},
      {"a pause over 1.5 s shows nothing", {100, 120}, 1700, 0},
      {"a pause of exactly 1.5 s still counts", {100, 120}, 1620, 50},
      {"two stamps in one clock tick", {100, 100}, 100, 0},
  };
  for (const Case& c : cases) {
    StartFrameTiming();
    for (double t : c.stamps) StampPresentedFrame(static_cast<std::int64_t>(t * kMs));
    EXPECT_EQ(FrameRate(static_cast<std::int64_t>(c.now * kMs)), c.want) << c.name;
  }
  // Timing is global, and a later test expects to find it off, so it must not stay on after this
  // one.
  StopFrameTiming();
}

TEST(FrameRecord, StampsOnlyWhileTimingAndKeepsTheLast2048) {
  Stamps({10, 20});
  StopFrameTiming();
  // Had this stamp been recorded, a second time of 10 ms would follow the one expected below.
  StampPresentedFrame(30 * kMs);  // not taken
  std::vector<float> times;
  RecentFrameTimes(30 * kMs, kStatsWindow, times);
  EXPECT_THAT(times, ElementsAre(10.0f));

  StartFrameTiming();
  // The oldest stamps are overwritten. A full history of 2048 stamps has one interval fewer, so
  // 2047 times come back.
  for (int i = 0; i < 3000; ++i) StampPresentedFrame(static_cast<std::int64_t>(i) * kMs);
  RecentFrameTimes(2999 * kMs, kStatsWindow, times);
  EXPECT_EQ(times.size(), kFrameHistory - 1);
  StopFrameTiming();
}

TEST(FrameRecord, RecentFrameTimesAreOldestFirstWithinTheWindow) {
  Stamps({0, 10, 30, 60, 100});
  // The old entry must be gone after the call: the output vector is replaced, not appended to.
  std::vector<float> times{99.0f};
  // The window reaches back from 100 to 30 ms. The frames from 30 to 60 and from 60 to 100 lie
  // inside it; the 20 ms frame that ends at 30 began before it and is left out.
  RecentFrameTimes(100 * kMs, 70 * kMs, times);
  EXPECT_THAT(times, ElementsAre(30.0f, 40.0f));
  RecentFrameTimes(100 * kMs, kStatsWindow, times);
  EXPECT_THAT(times, ElementsAre(10.0f, 20.0f, 30.0f, 40.0f));
  // The newest stamp is 1600 ms old here, over the 1.5 s limit, so nothing is returned even though
  // the record still holds stamps.
  RecentFrameTimes(1700 * kMs, kStatsWindow, times);
  EXPECT_TRUE(times.empty());
  StopFrameTiming();
}

// The debug overlay's guest line: every stamped frame counts, the rate is
// that of the last half second, and a long stop shows no rate.
TEST(FrameRecord, GuestFrameStatsCountEveryFrameAndRateTheLastHalfSecond) {
  const std::int64_t start = 5'000'000 * kMs;  // after any stamp of another test
  // The guest frame count keeps growing across tests, so the checks compare against its value at
  // the start.
  const std::uint64_t before = GuestFrameStats(start).frame_count;
  for (int i = 0; i < 100; ++i) StampGuestFrame(start + i * 20 * kMs);  // 50 frames a second
  // The slower run ends at 1980 ms and this one covers 1990 to 2580. The last half second starts
  // at 2080, so it holds nothing but 10 ms frames and the earlier rate must not show through.
  for (int i = 1; i <= 60; ++i) StampGuestFrame(start + 1980 * kMs + i * 10 * kMs);  // then 100
  const std::int64_t last = start + 2580 * kMs;
  rex::ui::FrameStats stats = GuestFrameStats(last);
  EXPECT_EQ(stats.frame_count, before + 160);
  EXPECT_NEAR(stats.frame_time_ms, 10.0, 1e-9);
  EXPECT_NEAR(stats.frames_per_second, 100.0, 1e-6);
  // One clock unit past the limit is enough to drop the rate to zero, while the count stays.
  stats = GuestFrameStats(last + kNoFrames + 1);
  EXPECT_EQ(stats.frame_count, before + 160);
  EXPECT_EQ(stats.frames_per_second, 0);
}

TEST(FrameStatistics, AverageAndOnePercentLow) {
  struct Case {
    const char* name;
    std::vector<float> times;
    int average, low;
  };
  // The times add up to 148 * 10 + 40 + 60 = 1580 ms, so the average is 150 * 1000 / 1580 = 94.9,
  // shown as 95. One percent of 150 is 1.5, which becomes two frames for the low figure.
  std::vector<float> hundred_fifty(148, 10.0f);
  hundred_fifty.push_back(40.0f);
  hundred_fifty.push_back(60.0f);
  const Case cases[] = {
      {"no frames", {}, 0, 0},
      {"steady 60", std::vector<float>(100, 1000.0f / 60.0f), 60, 60},
      // 150 times: the 2 slowest (40 and 60 ms) make the low, 1000 * 2 / 100.
      {"150 frames use the two slowest", hundred_fifty, 95, 20},
      {"one frame", {25.0f}, 40, 40},
  };
  for (Case c : cases) {
    const AverageAndLow got = ComputeAverageAndLow(c.times);
    EXPECT_EQ(got.average_fps, c.average) << c.name;
    EXPECT_EQ(got.low_fps, c.low) << c.name;
  }
}

TEST(PerfOverlayColours, FollowTheTargetAndThePing) {
  // Zero, negative and too large limits fall back to a target of 60, while 30 and 120 are taken as
  // they are.
  const std::pair<double, int> targets[] = {{0, 60}, {-5, 60}, {150, 60}, {500, 60}, {30, 30}, {120, 120}};
  for (const auto& [limit, want] : targets) EXPECT_EQ(TargetFrameRate(limit), want) << limit;
  // The colour depends on the share of the target, not on the rate alone. 50 of 60 and 25 of 30
  // are both 0.83 and amber, while 24 of 30 is 0.80 and red. 57 of 60, exactly 0.95, is still
  // amber; 58 of 60 and 29 of 30 are green. The constants hold alpha in the top byte and red in
  // the lowest.
  const std::tuple<int, int, ImU32> fps[] = {
      {49, 60, 0xFF8888FF}, {50, 60, 0xFF1CB8FF}, {57, 60, 0xFF1CB8FF}, {58, 60, 0xFF6ABF8F},
      {24, 30, 0xFF8888FF}, {25, 30, 0xFF1CB8FF}, {29, 30, 0xFF6ABF8F}, {0, 60, 0xFF8888FF},
  };
  for (const auto& [rate, target, want] : fps) EXPECT_EQ(FrameRateColour(rate, target), want) << rate;
  // Each pair of neighbours pins an edge: amber begins at 60 ms and red at 120 ms.
  const std::pair<int, ImU32> pings[] = {
      {0, 0xFF6ABF8F}, {59, 0xFF6ABF8F}, {60, 0xFF1CB8FF}, {119, 0xFF1CB8FF}, {120, 0xFF8888FF}};
  for (const auto& [ms, want] : pings) EXPECT_EQ(PingColour(ms), want) << ms;
}

TEST(PerfOverlayTexts, ShowFiguresOrTheirAbsence) {
  using rex::system::xam::vastrel::Latency;
  EXPECT_EQ(FrameTimeText(0), "");
  EXPECT_EQ(FrameTimeText(60), "(16.7 ms)");
  EXPECT_EQ(PercentText(std::nullopt), "N/A");
  EXPECT_EQ(PercentText(42.5f), "43%");
  EXPECT_EQ(PercentText(0.2f), "0%");
  EXPECT_EQ(MemoryText(std::nullopt), "N/A");
  // 3 << 29 bytes are 1.5 GB and 31 << 29 are 15.5 GB. The used part keeps one decimal, the total
  // is rounded to a whole number.
  EXPECT_EQ(MemoryText(MemoryUse{3ull << 29, 31ull << 29}), "1.5 / 16 GB");  // 15.5 rounds away from zero
  EXPECT_EQ(CountText(0), "-");
  EXPECT_EQ(CountText(-3), "-");
  EXPECT_EQ(CountText(144), "144");
  struct Ping {
    Latency latency;
    const char* value;
    const char* path;
  };
  // Being host decides the path text before anything else. Otherwise a known latency reads DIRECT
  // or RELAY by its direct field, and an unknown one has no path, though its value still reads 0
  // ms.
  const Ping pings[] = {
      {{.host = true}, "0 ms", "HOST"},
      {{.host = true, .known = true, .milliseconds = 30}, "30 ms", "HOST"},
      {{.known = true, .milliseconds = 85, .direct = true}, "85 ms", "DIRECT"},
      {{.known = true, .milliseconds = 140}, "140 ms", "RELAY"},
      {{}, "0 ms", ""},
  };
  for (const Ping& p : pings) {
    EXPECT_EQ(PingText(p.latency), p.value);
    EXPECT_EQ(PingPathText(p.latency), p.path);
  }
}

// Every character 0.5 of the size wide.
float HalfWidth(std::string_view text, float size, bool) { return static_cast<float>(text.size()) * size * 0.5f; }

TEST(PerfOverlayLayout, PanelHeightsFollowTheLevelAndPing) {
  struct Case {
    const char* name;
    OverlayLevel level;
    bool ping;
    float height;  // units, inset included
  };
  // The 42 units of the plain panel are 30 for the digits and 6 above and below. Additions stack:
  // advanced with ping is 42 + 128 + 24 = 194. Ping alone has no digits row and so is just its own
  // 24.
  const Case cases[] = {
      {"fps", OverlayLevel::kFps, false, 42},
      {"detailed adds 24", OverlayLevel::kDetailed, false, 66},
      {"advanced adds 128", OverlayLevel::kAdvanced, false, 170},
      {"ping adds 24", OverlayLevel::kFps, true, 66},
      {"ping alone", OverlayLevel::kOff, true, 24},
      {"advanced and ping", OverlayLevel::kAdvanced, true, 194},
  };
  for (const Case& c : cases) {
    PanelFigures f;
    f.level = c.level;
    f.ping = c.ping;
    f.fps = 60;
    // 1280 x 720: one unit is one pixel.
    const PanelLayout layout = LayoutPanel(f, Corner::kTopLeft, {1280, 720}, HalfWidth);
    EXPECT_FLOAT_EQ(layout.unit, 1.0f);
    EXPECT_FLOAT_EQ(layout.max.y - layout.min.y, c.height) << c.name;
    EXPECT_FLOAT_EQ(layout.min.y, 16.0f) << c.name;
    // The reserved height includes the 16 unit margin, so 58 for the plain panel, and goes to the
    // panel's own corner while the other top corner stays at zero.
    EXPECT_FLOAT_EQ(layout.top_left_height, 16.0f + c.height) << c.name;
    EXPECT_FLOAT_EQ(layout.top_right_height, 0.0f) << c.name;
  }
}

TEST(PerfOverlayLayout, PlacesThePanelInItsCornerOfTheGameArea) {
  PanelFigures f;
  f.level = OverlayLevel::kFps;
  f.fps = 0;  // "0", no frame time
  // Digits 30 * 0.5, gap 6, "FPS" 3 letters of 5.5 plus 2 * 2 spacing: content 15 + 6 + 20.5.
  const float panel_w = 15 + 6 + 20.5f + 24;
  struct Case {
    Corner corner;
    ImVec2 display;
    ImVec2 min;
    float unit;
  };
  // Margins and sizes scale with the unit, and the panel sits in the centred game area, not at the
  // window's edge. At 3440 x 1440 the side bars are (3440 - 2560) / 2 = 440 pixels; at 1280 x 1024
  // the top bar is (1024 - 720) / 2 = 152.
  const Case cases[] = {
      {Corner::kTopLeft, {1280, 720}, {16, 16}, 1},
      {Corner::kTopRight, {1280, 720}, {1280 - 16 - panel_w, 16}, 1},
      {Corner::kBottomLeft, {1280, 720}, {16, 720 - 16 - 42}, 1},
      {Corner::kBottomRight, {1280, 720}, {1280 - 16 - panel_w, 720 - 16 - 42}, 1},
      // A wide window: the game area is 2560 x 1440 centred, two pixels a unit.
      {Corner::kTopLeft, {3440, 1440}, {440 + 32, 32}, 2},
      // A tall window: 1280 x 720 centred vertically.
      {Corner::kTopRight, {1280, 1024}, {1280 - 16 - panel_w, 152 + 16}, 1},
  };
  for (const Case& c : cases) {
    const PanelLayout layout = LayoutPanel(f, c.corner, c.display, HalfWidth);
    EXPECT_FLOAT_EQ(layout.unit, c.unit);
    EXPECT_FLOAT_EQ(layout.min.x, c.min.x) << static_cast<int>(c.corner);
    EXPECT_FLOAT_EQ(layout.min.y, c.min.y) << static_cast<int>(c.corner);
    EXPECT_FLOAT_EQ(layout.max.x - layout.min.x, panel_w * c.unit);
  }
  // The reserved height is 16 + 42, measured from the top of the game area: the 152 pixel bar
  // above it is not included. A panel at the bottom reserves nothing.
  EXPECT_FLOAT_EQ(LayoutPanel(f, Corner::kTopRight, {1280, 1024}, HalfWidth).top_right_height, 58.0f);
  EXPECT_FLOAT_EQ(LayoutPanel(f, Corner::kBottomLeft, {1280, 720}, HalfWidth).top_left_height, 0.0f);
}

TEST(PerfOverlayLayout, RowsCarryTheirTextsAndColours) {
  PanelFigures f;
  f.level = OverlayLevel::kDetailed;
  f.ping = true;
  f.fps = 50;
  f.target_fps = 60;
  f.cpu = 12.4f;
  f.latency = {.known = true, .milliseconds = 75, .direct = true};
  const PanelLayout layout = LayoutPanel(f, Corner::kTopLeft, {1280, 720}, HalfWidth);
  std::vector<std::string> texts;
  for (const PanelText& t : layout.texts) texts.push_back(t.text);
  // The order matters beyond this check, since the lines below pick texts by index. The GPU figure
  // was never set, so its row reads N/A instead of vanishing.
  EXPECT_THAT(texts, ElementsAre("50", "FPS", "(20.0 ms)", "CPU", "12%", "GPU", "N/A", "PING", "75 ms", "DIRECT"));
  EXPECT_EQ(layout.texts[0].colour, 0xFF1CB8FFu);  // amber at 50 of 60
  EXPECT_TRUE(layout.texts[0].number_font);
  EXPECT_EQ(layout.texts[1].colour, 0xFFDAE6ECu);
  EXPECT_FLOAT_EQ(layout.texts[1].letter_spacing, 2.0f);
  EXPECT_EQ(layout.texts[2].colour, 0xFF909CA2u);
  EXPECT_EQ(layout.texts[3].colour, 0xFF60696Du);
  EXPECT_EQ(layout.texts[8].colour, 0xFF1CB8FFu);
  // Baselines meet at 0.8 of each size: the label sits 0.8 * (30 - 11) below the digits' top.
  EXPECT_FLOAT_EQ(layout.texts[1].pos.y - layout.texts[0].pos.y, 0.8f * 19);
  EXPECT_FLOAT_EQ(layout.texts[2].pos.y - layout.texts[0].pos.y, 0.8f * 18);
  ASSERT_EQ(layout.lines.size(), 2u);  // under the frame rate, above the ping
  // The first line sits at y 58, 6 under the digits. The second is one 24 unit row lower at 82,
  // and the CPU row's text starts at 64.
  EXPECT_FLOAT_EQ(layout.lines[0].from.y, 16 + 6 + 30 + 6);
  EXPECT_FLOAT_EQ(layout.lines[1].from.y, 16 + 6 + 30 + 24 + 6);
  EXPECT_FLOAT_EQ(layout.texts[4].pos.y, 16 + 6 + 30 + 12);
  EXPECT_FALSE(layout.graph.has_value());
}

TEST(PerfOverlayLayout, AdvancedRowsAlignRightAndMakeRoomForTheGraph) {
  PanelFigures f;
  f.level = OverlayLevel::kAdvanced;
  f.fps = 60;
  f.average_fps = 59;
  const PanelLayout layout = LayoutPanel(f, Corner::kTopLeft, {1280, 720}, HalfWidth);
  EXPECT_FLOAT_EQ(layout.max.x - layout.min.x, 180 + 24);  // at least 180 units of content
  const float right = layout.max.x - 12;
  std::map<std::string, PanelText> by_text;
  // Rows with equal texts share one key and the last one stays, so the N/A looked up below is the
  // last such row.
  for (const PanelText& t : layout.texts) by_text[t.text] = t;
  EXPECT_FLOAT_EQ(by_text["N/A"].pos.x + HalfWidth("N/A", 12, false), right);
  EXPECT_FLOAT_EQ(by_text["-"].pos.x + HalfWidth("-", 12, false), right);  // the 1% low
  // The text starts at 28, the margin of 16 plus the inset of 12. A three-letter label takes 16.5
  // plus two spacings of 2, and a gap of 6 follows, which puts the average at 54.5.
  EXPECT_FLOAT_EQ(by_text["59"].pos.x, 28 + 5.5f * 3 + 4 + 6);
  ASSERT_TRUE(layout.graph.has_value());
  EXPECT_FLOAT_EQ(layout.graph->first.y, 16 + 6 + 30 + 12 + 48 + 6);
  EXPECT_FLOAT_EQ(layout.graph->second.y - layout.graph->first.y, 40);
}

TEST(PerfOverlayGraph, PutsTheNewestFrameAtTheRight) {
  const ImVec2 min{100, 200}, max{300, 240};
  // A single frame time gives no line to draw, so the result is empty.
  EXPECT_TRUE(GraphPoints(min, max, 1, {10.0f}, 33.3f).empty());
  // Inner area 102..298 x 202..238; top of the scale 40 ms.
  const std::vector<ImVec2> points = GraphPoints(min, max, 1, {80.0f, 10.0f, 20.0f}, 40.0f);
  // Times go in oldest first and points come out newest first. The newest, 20 ms, sits at the
  // right edge at half height. The one before lies 20 ms further left on a scale of 5000 ms across
  // 196 pixels, so 0.784 pixels away.
  ASSERT_EQ(points.size(), 3u);
  EXPECT_FLOAT_EQ(points[0].x, 298);
  EXPECT_FLOAT_EQ(points[0].y, 238 - 36 * 0.5f);
  EXPECT_FLOAT_EQ(points[1].x, 298 - 196 * 20.0f / 5000);
  EXPECT_FLOAT_EQ(points[1].y, 238 - 36 * 0.25f);
  EXPECT_FLOAT_EQ(points[2].y, 202);  // clipped to the top
  // A 6000 ms frame would push the older point 235 pixels left, beyond the 196 available, so it is
  // held at the inner edge.
  const std::vector<ImVec2> old = GraphPoints(min, max, 1, {10.0f, 6000.0f}, 40.0f);
  EXPECT_FLOAT_EQ(old[1].x, 102);  // never left of the inner edge
}

// Holds an overlay attached to a drawer without a window. The flags are global, so they are set
// before the overlay is built and turned off again afterwards. The test owns the overlay and
// deletes it in TearDown, while the drawer it was given still exists.
class PerfOverlayDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    FLAGS_performance_overlay_storage_() = "off";
    FLAGS_latency_overlay_storage_() = false;
    FLAGS_performance_overlay_position_storage_() = "top_right";
    FLAGS_frame_rate_limit_storage_() = 60;
    overlay = new PerfOverlay(&drawer, nullptr, nullptr);
    // The clock reads the fixture's field on each call, so a test moves time by changing now
    // between frames.
    overlay->SetClock([this] { return now; });
  }
  void TearDown() override {
    delete overlay;
    FLAGS_performance_overlay_storage_() = "off";
    FLAGS_latency_overlay_storage_() = false;
  }
  void Frame() { drawer.RunFrame(&immediate, 1280, 720); }

  std::int64_t now = 10'000 * kMs;
  rex::testing::FakeVastrel vastrel;
  rex::ui::SDLImmediateDrawer immediate;
  rex::ui::ImGuiDrawer drawer{nullptr, 64};
  PerfOverlay* overlay = nullptr;
};

TEST_F(PerfOverlayDraw, OffDrawsNothingAndStampsNothing) {
  Frame();
  EXPECT_FALSE(overlay->last_layout().has_value());
  EXPECT_FALSE(FrameTiming());
  EXPECT_FLOAT_EQ(PerfOverlayTopRightHeight(), 0.0f);
}

TEST_F(PerfOverlayDraw, SwitchingOnShowsNewFramesOnlyAndRefreshesEvery250Ms) {
  // These two stamps are 10 ms apart and would read as 100 frames a second if switching the panel
  // on did not empty the record.
  StartFrameTiming();
  StampPresentedFrame(now - 20 * kMs);
  StampPresentedFrame(now - 10 * kMs);
  StopFrameTiming();
  FLAGS_performance_overlay_storage_() = "fps";
  Frame();
  ASSERT_TRUE(overlay->last_layout().has_value());
  EXPECT_TRUE(FrameTiming());
  EXPECT_EQ(overlay->shown().fps, 0) << "the ring was emptied";
  EXPECT_FLOAT_EQ(PerfOverlayTopRightHeight(), 16 + 42);
  EXPECT_FLOAT_EQ(PerfOverlayTopLeftHeight(), 0);

  // Ten stamps, 20 ms apart, end at 200 ms. The frame drawn then is too early for a refresh and
  // keeps the old 0. At 250 ms the figures are renewed: 9 intervals in 180 ms give 50.
  for (int i = 1; i <= 10; ++i) StampPresentedFrame(now + i * 20 * kMs);
  now += 200 * kMs;
  Frame();
  EXPECT_EQ(overlay->shown().fps, 0) << "the shown figure holds between refreshes";
  now += 50 * kMs;
  Frame();
  EXPECT_EQ(overlay->shown().fps, 50);

  FLAGS_performance_overlay_storage_() = "off";
  Frame();
  EXPECT_FALSE(FrameTiming());
  EXPECT_FLOAT_EQ(PerfOverlayTopRightHeight(), 0);
}

TEST_F(PerfOverlayDraw, DetailedShowsNoGpuFigureWithoutFrameShares) {
  FLAGS_performance_overlay_storage_() = "detailed";
  Frame();
  // 300 ms is past the 250 ms refresh period, so the second frame works its figures out again
  // instead of repeating the first ones.
  now += 300 * kMs;
  Frame();
  EXPECT_EQ(overlay->shown().level, OverlayLevel::kDetailed);
  EXPECT_FALSE(overlay->shown().gpu.has_value());
}

TEST_F(PerfOverlayDraw, LatencyAloneDrawsThePingRowInItsCorner) {
  FLAGS_latency_overlay_storage_() = true;
  FLAGS_performance_overlay_position_storage_() = "top_left";
  {
    // The inner scope releases the mutex before the frame is drawn.
    std::lock_guard lock(vastrel.mutex);
    vastrel.fields.latency = {.known = true, .milliseconds = 130};
  }
  Frame();
  ASSERT_TRUE(overlay->last_layout().has_value());
  std::vector<std::string> texts;
  for (const PanelText& t : overlay->last_layout()->texts) texts.push_back(t.text);
  EXPECT_THAT(texts, ElementsAre("PING", "130 ms", "RELAY"));
  EXPECT_FLOAT_EQ(PerfOverlayTopLeftHeight(), 16 + 24);
  // The ping row needs no frame stamps, so showing it alone must not start the timing.
  EXPECT_FALSE(FrameTiming());
}

}  // namespace
}  // namespace tolva
