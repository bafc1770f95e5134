/*
 * Checks the co-op interface helpers: pad looks and names, icon points, text fitting, drawing, and
 * input tracking. Plain tests compare returned values. The drawing tests share a fixture that
 * keeps an ImGui frame open, and judge the output by returned widths or by the vertices added to
 * the foreground list. The held-input test feeds pad states through a driver of its own.
 */
#include "online/coop_ui_kit.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "graphics/tests/test_imgui.h"

namespace tolva::kitobj028 {
namespace {

using rex::input::ControllerSubtype;
using rex::input::DeviceId;
using rex::input::DeviceInfo;
using rex::input::PadControl;

// One ImGui frame open through each test.
class ImGuiFixture : public ::testing::Test {
 protected:
  // The foreground draw list is fetched after NewFrame, which resets it, so each test starts
  // counting in the current frame.
  void SetUp() override {
    ImGui::NewFrame();
    list_ = ImGui::GetForegroundDrawList();
  }
  void TearDown() override { ImGui::EndFrame(); }
  // Measures with the same font the helpers draw with, so expected widths hold whatever font is
  // loaded. The default size 13 matches the size passed to Fit.
  float Width(const std::string& text, float size = 13) {
    return font_->CalcTextSizeA(size, FLT_MAX, 0, text.c_str()).x;
  }

  // Must stay declared before font_, whose initializer reads it; members are initialized in
  // declaration order.
  TestImGui imgui_;
  ImFont* font_ = imgui_.font();
  ImDrawList* list_ = nullptr;
};

// The id 7 serves tests that never look a pad up; a test with several pads overwrites it.
DeviceInfo Pad(ControllerSubtype subtype, std::string name) {
  DeviceInfo device;
  device.id = DeviceId{7};
  device.name = std::move(name);
  device.controller_subtype = subtype;
  return device;
}

TEST(CoopKit, LookOfReadsTheNameOnlyForPlayStationPads) {
  struct Case {
    ControllerSubtype subtype;
    const char* name;
    PadLook look;
  };
  // The name is matched without regard to case, and a PlayStation pad with another name or none
  // counts as a DualShock 4. For other subtypes the name is ignored, so an Xbox pad called
  // "DualSense" stays kXbox and the cast 9 gives kGeneric.
  const Case cases[] = {
      {ControllerSubtype::kPlayStation, "Sony DualSense Wireless Controller", kDualSense},
      {ControllerSubtype::kPlayStation, "DUALSENSE edge", kDualSense},
      {ControllerSubtype::kPlayStation, "PS4 Controller", kDualShock4},
      {ControllerSubtype::kPlayStation, "", kDualShock4},
      {ControllerSubtype::kXbox, "DualSense", kXbox},
      {ControllerSubtype::kNintendo, "Pro Controller", kSwitchPro},
      {ControllerSubtype::kUnknown, "DualSense", kGeneric},
      {static_cast<ControllerSubtype>(9), "Xbox", kGeneric},
  };
  for (const Case& c : cases) EXPECT_EQ(LookOf(Pad(c.subtype, c.name)), c.look) << c.name;
}

TEST(CoopKit, ControlNamesOfEveryFamily) {
  EXPECT_STREQ(ControlName(PadControl::kBack, kDualSense), "Create");
  EXPECT_STREQ(ControlName(PadControl::kBack, kDualShock4), "Share");
  EXPECT_STREQ(ControlName(PadControl::kBack, kXbox), "View");
  EXPECT_STREQ(ControlName(PadControl::kBack, kSwitchPro), "-");
  EXPECT_STREQ(ControlName(PadControl::kBack, kGeneric), "Select");
  EXPECT_STREQ(ControlName(PadControl::kLeftTrigger, kSwitchPro), "ZL");
  EXPECT_STREQ(ControlName(PadControl::kRightThumb, kDualSense), "R3");
  EXPECT_STREQ(ControlName(PadControl::kStart, kXbox), "Menu");
  // A look outside the enum gets the generic names.
  EXPECT_STREQ(ControlName(PadControl::kStart, static_cast<PadLook>(9)), "Start");
  // Face buttons and the d-pad have no text name, and neither has the end marker kCount; they give
  // an empty string, not null.
  for (PadControl none : {PadControl::kA, PadControl::kB, PadControl::kX, PadControl::kY, PadControl::kDpadUp,
                          PadControl::kDpadRight, PadControl::kCount})
    EXPECT_STREQ(ControlName(none, kXbox), "");
}

TEST(CoopKit, PadPointsSitOnTheIcon) {
  const ImVec2 c(100, 100);
  const float s = 50;
  // The icon is 1.7 times as wide as its size s, here 85. Horizontal offsets are mostly fractions
  // of w and vertical ones fractions of s: the Xbox A point is at x = 100 + 22.1 and y = 100 - 6 +
  // 4 = 98.
  const float w = 1.7f * s;
  const ImVec2 xbox_a = PadPointPosition(c, s, kXbox, kA);
  EXPECT_FLOAT_EQ(xbox_a.x, 100 + 0.26f * w);
  EXPECT_FLOAT_EQ(xbox_a.y, 100 - 0.12f * s + 0.08f * s);
  const ImVec2 ps_start = PadPointPosition(c, s, kDualSense, kStart);
  EXPECT_FLOAT_EQ(ps_start.x, 100 + 0.15f * w + 0.04f * s);
  EXPECT_FLOAT_EQ(ps_start.y, 100 - 0.28f * s);
  EXPECT_FLOAT_EQ(PadPointPosition(c, s, kSwitchPro, kBack).y, 100 - 0.28f * s);
  EXPECT_FLOAT_EQ(PadPointPosition(c, s, kGeneric, kBack).y, 100 - 0.14f * s);
  // A point outside the enum falls back to the icon's centre.
  const ImVec2 unknown = PadPointPosition(c, s, kXbox, static_cast<PadPoint>(13));
  EXPECT_FLOAT_EQ(unknown.x, 100);
  EXPECT_FLOAT_EQ(unknown.y, 100);
}

TEST_F(ImGuiFixture, FitCutsWholeCharactersAndEndsInDots) {
  EXPECT_EQ(Fit(font_, 13, "Vastrel", 1000), "Vastrel");
  // The dots are the shortest result for a text that does not fit, even when they are wider than
  // the limit. An empty text stays empty.
  EXPECT_EQ(Fit(font_, 13, "Vastrel", 0), "...");
  EXPECT_EQ(Fit(font_, 13, "", 0), "");
  const std::string long_name = "Gamertag of a friend";
  const std::string fitted = Fit(font_, 13, long_name, Width("Gamertag..."));
  EXPECT_EQ(fitted, "Gamertag...");
  // Multi-byte characters are removed whole ("é" is two bytes, "…" three).
  const std::string accented = "aé…é…é…é…";
  // Steps one pixel at a time, so the cut passes through the text's characters. The loop ends
  // before the full width, so every result is shortened and ends in three dots.
  for (float width = 0; width < Width(accented); width += 1) {
    const std::string cut = Fit(font_, 13, accented, width);
    ASSERT_GE(cut.size(), 3u);
    const std::string kept = cut.substr(0, cut.size() - 3);
    // What precedes the dots must be an unchanged prefix of the input.
    ASSERT_EQ(accented.compare(0, kept.size(), kept), 0);
    if (kept.size() < accented.size()) {
      const auto next = static_cast<unsigned char>(accented[kept.size()]);
      // UTF-8 continuation bytes have the form 10xxxxxx. "é" is C3 A9: a cut between them would
      // leave A9 next, and A9 & C0 is 80.
      ASSERT_NE(next & 0xC0, 0x80u) << "cut inside a character at width " << width;
    }
  }
}

TEST_F(ImGuiFixture, GlyphWidths) {
  const DeviceInfo ps = Pad(ControllerSubtype::kPlayStation, "DualSense");
  const DeviceInfo xbox = Pad(ControllerSubtype::kXbox, "Xbox");
  EXPECT_FLOAT_EQ(DrawConfirmGlyph(list_, font_, {0, 0}, 2, &ps, "Enter", 255), 32);
  EXPECT_FLOAT_EQ(DrawCancelGlyph(list_, font_, {0, 0}, 2, &xbox, "Esc", 255), 32);
  // Without a pad the key label is drawn instead, as wide as its text at size 11 plus 10, so an
  // empty label is 10 wide.
  EXPECT_FLOAT_EQ(DrawConfirmGlyph(list_, font_, {0, 0}, 1, nullptr, "", 255), 10);
  EXPECT_FLOAT_EQ(DrawCancelGlyph(list_, font_, {0, 0}, 1, nullptr, "Esc", 255), Width("Esc", 11) + 10);
  // Face buttons are discs as wide as they are high; d-pad pills are empty.
  EXPECT_FLOAT_EQ(DrawPadGlyph(list_, font_, {50, 50}, 20, kDualShock4, PadControl::kY, 255, 1), 20);
  // A pill is the wider of its text plus 10 and 1.3 times its height. With no text, height 20
  // gives 26, and height 4 gives 10 because 5.2 is less.
  EXPECT_FLOAT_EQ(DrawPadGlyph(list_, font_, {50, 50}, 20, kXbox, PadControl::kDpadUp, 255, 1), 26);
  EXPECT_FLOAT_EQ(DrawPadGlyph(list_, font_, {50, 50}, 4, kXbox, PadControl::kDpadUp, 255, 1), 10);
  // The label is measured at 0.52 of the height, 10.4 here.
  EXPECT_FLOAT_EQ(DrawPadGlyph(list_, font_, {50, 50}, 20, kDualSense, PadControl::kStart, 255, 1),
                  std::max(Width("Options", 10.4f) + 10, 26.0f));
}

TEST_F(ImGuiFixture, DrawingPrimitivesAddTheirShapes) {
  const int before = list_->VtxBuffer.Size;
  // The last argument is the outline's thickness; at 0 just the fill is added.
  DrawCutPanel(list_, {0, 0}, {100, 50}, 10, 0xFF000000, 0xFFFFFFFF, 0);
  const int fill_only = list_->VtxBuffer.Size;
  EXPECT_GT(fill_only, before);
  DrawCutPanel(list_, {0, 0}, {100, 50}, 10, 0xFF000000, 0xFFFFFFFF, 2);
  EXPECT_GT(list_->VtxBuffer.Size - fill_only, fill_only - before);  // the outline adds its own
  for (int look = 0; look <= 4; ++look) {
    const int start = list_->VtxBuffer.Size;
    DrawControllerIcon(list_, {100, 100}, 40, static_cast<PadLook>(look), 255);
    EXPECT_GT(list_->VtxBuffer.Size, start) << look;
  }
  const int start = list_->VtxBuffer.Size;
  // Looks 0 to 4 have an icon; the next value must add no vertices.
  DrawControllerIcon(list_, {100, 100}, 40, static_cast<PadLook>(5), 255);
  EXPECT_EQ(list_->VtxBuffer.Size, start);
}

TEST_F(ImGuiFixture, TextIsCentredOnItsInk) {
  const int first = list_->VtxBuffer.Size;
  AddTextCentered(list_, font_, 13, {200, 100}, 0xFFFFFFFF, "H");
  // The box starts inverted, so the first vertex sets both corners. Only vertices added since
  // `first` count, which makes it the box of this one letter.
  ImVec2 lo(FLT_MAX, FLT_MAX);
  ImVec2 hi(-FLT_MAX, -FLT_MAX);
  for (int i = first; i < list_->VtxBuffer.Size; ++i) {
    lo = ImVec2(std::min(lo.x, list_->VtxBuffer[i].pos.x), std::min(lo.y, list_->VtxBuffer[i].pos.y));
    hi = ImVec2(std::max(hi.x, list_->VtxBuffer[i].pos.x), std::max(hi.y, list_->VtxBuffer[i].pos.y));
  }
  EXPECT_NEAR((lo.x + hi.x) / 2, 200, 1.0);
  EXPECT_NEAR((lo.y + hi.y) / 2, 100, 1.0);
}

// An input driver whose pad states the test writes directly into `pads`, keyed by device id. A
// device that is listed but has no entry there answers as not connected.
class PadDriver final : public rex::input::InputDriver {
 public:
  explicit PadDriver(std::vector<DeviceInfo> devices) : InputDriver(nullptr), devices_(std::move(devices)) {}
  std::map<std::uint64_t, rex::input::X_INPUT_GAMEPAD> pads;
  std::uint32_t Setup() override { return 0; }
  void EnumerateDevices(std::vector<DeviceInfo>& out) override { out.insert(out.end(), devices_.begin(), devices_.end()); }
  std::uint32_t GetDeviceState(DeviceId id, rex::input::X_INPUT_STATE* out) override {
    auto it = pads.find(id.value);
    if (it == pads.end()) return rex::input::X_ERROR_DEVICE_NOT_CONNECTED;
    out->gamepad = it->second;  // triggers are single bytes; buttons only tested for zero
    return 0;
  }
  std::uint32_t GetDeviceCapabilities(DeviceId, std::uint32_t, rex::input::X_INPUT_CAPABILITIES*) override { return 0; }
  std::uint32_t SetDeviceVibration(DeviceId, rex::input::X_INPUT_VIBRATION*) override { return 0; }
  std::uint32_t GetDeviceKeystroke(DeviceId, std::uint32_t, rex::input::X_INPUT_KEYSTROKE*) override {
    return rex::input::X_ERROR_EMPTY;
  }

 private:
  std::vector<DeviceInfo> devices_;
};

TEST(CoopKit, CloseInputHeldByButtonsAndTriggersAboveThirty) {
  rex::input::InputSystem input;
  DeviceInfo a = Pad(ControllerSubtype::kXbox, "a");
  a.id = DeviceId{11};
  DeviceInfo b = Pad(ControllerSubtype::kXbox, "b");
  b.id = DeviceId{12};
  auto driver = std::make_unique<PadDriver>(std::vector<DeviceInfo>{a, b});
  // Ownership moves to the input system on the next line; this pointer stays usable for changing
  // states while `input` lives.
  PadDriver* pads = driver.get();
  input.AddDriver(std::move(driver));
  // Pad 11 is connected with nothing pressed, while pad 12 gets no entry at all.
  pads->pads[11] = {};
  EXPECT_FALSE(CloseInputHeld(&input, {a.id, b.id}));  // b has no state: skipped
  // No input system, or no devices to ask, counts as nothing held.
  EXPECT_FALSE(CloseInputHeld(nullptr, {a.id}));
  EXPECT_FALSE(CloseInputHeld(&input, {}));
  // The limit is strict: a trigger at 30 still counts as released and 31 as held.
  pads->pads[11].right_trigger = 30;
  EXPECT_FALSE(CloseInputHeld(&input, {a.id}));
  pads->pads[11].right_trigger = 31;
  EXPECT_TRUE(CloseInputHeld(&input, {a.id}));
  // Clears the trigger, so the button bit alone has to give the next result.
  pads->pads[11] = {};
  pads->pads[11].buttons = 0x1000;
  EXPECT_TRUE(CloseInputHeld(&input, {a.id}));
}

// Starts with neither keyboard nor pad in use, then NotePad makes its pad the current one. This is
// a plain test without the fixture, which matters for the keyboard step at the end.
TEST(CoopKit, LastUsedInputFollowsNotes) {
  LastUsedInput last(nullptr);
  EXPECT_FALSE(last.keyboard());
  EXPECT_EQ(last.pad(), DeviceId::kInvalid);
  last.NotePad(DeviceId{5});
  EXPECT_FALSE(last.keyboard());
  EXPECT_EQ(last.pad(), DeviceId{5});
  last.NoteKeyboard();  // no ImGui frame: nothing was pressed
  EXPECT_FALSE(last.keyboard());
}

}  // namespace
}  // namespace tolva::kitobj028
