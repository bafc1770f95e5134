/*
 * Drives AchievementToast through UI frames with a clock the tests move by hand, so its timing is
 * checked to the millisecond without waiting. The fixture's Draw runs one frame and returns how
 * much was drawn, while current() shows the texts chosen. The remaining tests call the toast
 * helpers directly: the heading table, the text fitting, the glyph check and the fade curve.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "graphics/achievement_toast.h"
#include "graphics/tests/test_imgui.h"
#include "rex/runtime.h"
#include "rex/system/kernel_state.h"
#include "rex/testing/xdbf_builder.h"

namespace tolva {
namespace {

using namespace std::chrono_literals;
using rex::system::AchievementEvent;
using rex::system::XLanguage;
using Time = std::chrono::steady_clock::time_point;

class ImGuiFrame : public ::testing::Test {
 protected:
  // One UI frame in which the toast draws.
  int Draw(AchievementToast& toast) {
    ImGui::NewFrame();
    toast.OnDraw(ImGui::GetIO());
    // Read before the frame ends, as the foreground list is emptied for the next one. A count of 0
    // means that the toast drew nothing visible.
    const int vertices = ImGui::GetForegroundDrawList()->VtxBuffer.Size;
    ImGui::EndFrame();
    return vertices;
  }

  TestImGui imgui_;
  Time now{};
  // Reads now through this, so a change to now is seen by a toast that was built earlier.
  AchievementToast::Clock clock = [this] { return now; };
};

// An unlock event with only the fields the toast tests compare; the defaults give the description
// text and 10 G.
AchievementEvent Unlock(std::uint32_t id, std::string label, std::uint32_t score = 10, std::string text = "text") {
  AchievementEvent e;
  e.achievement.id = id;
  e.achievement.label = std::move(label);
  e.achievement.description = std::move(text);
  e.achievement.gamerscore = score;
  return e;
}

TEST_F(ImGuiFrame, ShowsUnlocksOneAfterAnotherWithAPause) {
  AchievementToast toast(nullptr, nullptr, nullptr, 1, nullptr, nullptr, clock);
  EXPECT_FALSE(toast.NeedsContinuousPaint());
  EXPECT_EQ(Draw(toast), 0);
  toast.Push(Unlock(1, "First"));
  toast.Push(Unlock(2, "Second"));
  // Already true with the unlocks only queued: the toast needs frames in order to start.
  EXPECT_TRUE(toast.NeedsContinuousPaint());

  EXPECT_EQ(Draw(toast), 0);  // fully transparent as it starts
  ASSERT_TRUE(toast.current());
  now += 100ms;
  EXPECT_GT(Draw(toast), 0);
  EXPECT_EQ(toast.current()->name, "First");
  EXPECT_EQ(toast.current()->heading, "ACHIEVEMENT UNLOCKED");
  EXPECT_EQ(toast.current()->score, "10 G");
  // Brings the clock to 4999 ms, the last millisecond in which the first toast is still up.
  now += 4899ms;
  Draw(toast);
  EXPECT_EQ(toast.current()->name, "First");
  now += 1ms;  // 5 s: the first ends and the pause begins
  EXPECT_EQ(Draw(toast), 0);
  EXPECT_FALSE(toast.current());
  now += 499ms;
  EXPECT_EQ(Draw(toast), 0);
  now += 1ms;  // 5.5 s after the first
  Draw(toast);
  ASSERT_TRUE(toast.current());
  EXPECT_EQ(toast.current()->name, "Second");
  // 100 + 4899 + 1 + 499 + 1 ms: 5 s of the first toast and a pause of 0.5 s.
  EXPECT_EQ(toast.current()->shown_since, Time{} + 5500ms);
  now += 5s;
  Draw(toast);
  // At 10.5 s the second toast is over and the queue is empty, so no more frames are asked for.
  EXPECT_FALSE(toast.NeedsContinuousPaint());
}

TEST_F(ImGuiFrame, FallsBackToEnglishWhereTheFontHasNoGlyphs) {
  rex::Runtime runtime("");
  // The kernel state that takes the title's table below exists only after Setup.
  ASSERT_EQ(runtime.Setup(rex::RuntimeConfig{}), rex::X_STATUS_SUCCESS);
  const auto xdbf = rex::testing::XdbfBuilder()
                        .Achievements({{.id = 5, .label_id = 1, .description_id = 2}, {.id = 6, .label_id = 3}})
                        .Strings(XLanguage::kEnglish, {{1, "Sharpshooter"}, {2, "Hit it"}, {3, ""}})
                        .Build();
  runtime.kernel_state()->set_title_xdbf({xdbf.data(), xdbf.size()});

  struct Case {
    std::uint32_t language;
    AchievementEvent event;
    std::string heading, name, description, score;
  };
  // The heading and the texts fall back separately: language 7 loses its heading but keeps Tireur.
  // One character without a glyph in either the name or the description replaces both. Achievement
  // 6 has an empty English name and 9 is not in the table, so their texts stay. A score of 0 gives
  // an empty score text. The French heading is split into two literals because the B after the
  // escape would be read as another hex digit.
  const Case cases[] = {
      {7, Unlock(5, "Tireur"), "ACHIEVEMENT UNLOCKED", "Tireur", "text", "10 G"},  // no Hangul in the font
      {10, Unlock(5, "Tireur"), "ACHIEVEMENT UNLOCKED", "Tireur", "text", "10 G"},
      {3, Unlock(5, "Tireur", 0), "ERFOLG FREIGESCHALTET", "Tireur", "text", ""},
      {4, Unlock(5, "Tireur"), "SUCC\xC3\x88S D\xC3\x89" "BLOQU\xC3\x89", "Tireur", "text", "10 G"},
      // An emoji is past 0xFFFF: the title's English texts replace both.
      {1, Unlock(5, "Tireur \xF0\x9F\x8E\xAF"), "ACHIEVEMENT UNLOCKED", "Sharpshooter", "Hit it", "10 G"},
      {1, Unlock(5, "Tireur", 10, "\xD0\x94"), "ACHIEVEMENT UNLOCKED", "Sharpshooter", "Hit it", "10 G"},
      // Without an English name the texts stay.
      {1, Unlock(6, "\xD0\x94"), "ACHIEVEMENT UNLOCKED", "\xD0\x94", "text", "10 G"},
      {1, Unlock(9, "\xD0\x94"), "ACHIEVEMENT UNLOCKED", "\xD0\x94", "text", "10 G"},
  };
  for (const auto& c : cases) {
    // A new toast for each case, so that no earlier unlock is still on screen or waiting.
    AchievementToast toast(nullptr, nullptr, &runtime, c.language, nullptr, nullptr, clock);
    toast.Push(c.event);
    Draw(toast);
    ASSERT_TRUE(toast.current());
    EXPECT_EQ(toast.current()->heading, c.heading) << c.language;
    EXPECT_EQ(toast.current()->name, c.name) << c.event.achievement.label;
    EXPECT_EQ(toast.current()->description, c.description) << c.event.achievement.label;
    EXPECT_EQ(toast.current()->score, c.score);
  }
}

TEST(LocalizedHeading, FallsBackToEnglishForOtherNumbers) {
  // Checks the table alone, with no font involved, so 2 and 12 give their own script here. 100 and
  // 101 have headings too, while 0, 10 and 13 get the English one.
  const std::pair<std::uint32_t, std::string_view> cases[] = {
      {1, "ACHIEVEMENT UNLOCKED"}, {10, "ACHIEVEMENT UNLOCKED"}, {0, "ACHIEVEMENT UNLOCKED"},
      {13, "ACHIEVEMENT UNLOCKED"}, {2, "実績のロックが解除されました"}, {12, "ДОСТИЖЕНИЕ ПОЛУЧЕНО"},
      {100, "ÚSPĚCH ODEMČEN"}, {101, "TELJESÍTMÉNY FELOLDVA"},
  };
  for (auto [number, heading] : cases) EXPECT_EQ(toast::LocalizedHeading(number), heading) << number;
}

TEST_F(ImGuiFrame, FitCutsAtCodePointsAndEndsWithAnEllipsis) {
  ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  const float size = font->FontSize;
  // Measures with the same font and size as Fit, so the limits below are exact: half a pixel less
  // than abc... costs one more letter.
  auto width = [&](std::string_view s) { return font->CalcTextSizeA(size, FLT_MAX, 0, s.data(), s.data() + s.size()).x; };
  EXPECT_EQ(toast::Fit(font, size, "short", width("short")), "short");
  EXPECT_EQ(toast::Fit(font, size, "abcdefgh", width("abc...")), "abc...");
  EXPECT_EQ(toast::Fit(font, size, "abcdefgh", width("abc...") - 0.5f), "ab...");
  // Too narrow even for the dots, which are returned all the same.
  EXPECT_EQ(toast::Fit(font, size, "abcdefgh", 1.0f), "...");
  // Two-byte letters are never split.
  const std::string accented = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
  // Room for two letters of two bytes each, so the cut falls after byte 4 and not inside a letter.
  const std::string fitted = toast::Fit(font, size, accented, width("\xC3\xA9\xC3\xA9..."));
  EXPECT_EQ(fitted, "\xC3\xA9\xC3\xA9...");
}

TEST_F(ImGuiFrame, CanDrawOnlyCodePointsOfTheFont) {
  ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  // Tabs and newlines need no glyph and an empty text counts as drawable, but a sequence cut off
  // after its first byte does not.
  const std::pair<std::string, bool> cases[] = {
      {"Plain text", true}, {"caf\xC3\xA9", true}, {"tab\tand\nline", true}, {"\xEB\x8F\x84", false},
      {"\xF0\x9F\x8E\xAF", false}, {"cut \xC3", false}, {"", true},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(toast::CanDraw(font, text), want) << text;
}

TEST(FadeAt, SlidesAndFadesInThenFadesOut) {
  struct Case {
    double t;
    float opacity, slide;
  };
  // Fading in takes 0.3 s: halfway the opacity is 0.5, while the slide has already dropped to an
  // eighth, 14 * 0.5^3 = 1.75. Fading out starts at 4.6 s, is half done at 4.8 s and leaves the
  // slide at 0. Times past the end stay at 0 instead of going negative.
  const Case cases[] = {{0, 0, 14}, {0.15, 0.5f, 1.75f}, {0.3, 1, 0}, {4.6, 1, 0}, {4.8, 0.5f, 0}, {5.2, 0, 0}};
  for (const auto& c : cases) {
    const auto f = toast::FadeAt(c.t);
    EXPECT_NEAR(f.opacity, c.opacity, 1e-5) << c.t;
    EXPECT_NEAR(f.slide, c.slide, 1e-5) << c.t;
  }
}

}  // namespace
}  // namespace tolva
