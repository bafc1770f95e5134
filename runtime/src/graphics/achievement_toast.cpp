/*
 * Shows queued achievement unlocks one at a time as a fading panel in the corner of the game
 * picture. Push adds an event under the mutex and requests a paint; OnDraw then retires an expired
 * toast, waits out the pause, takes the next event, lets Prepare settle its texts and passes it to
 * Draw with its age. The mutex covers the queue alone, so the toast on screen and the start time
 * belong to the UI thread. The toast namespace holds the helpers that need no toast state: heading
 * lookup, glyph check, text fitting and the fade curve.
 */
#include "graphics/achievement_toast.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "graphics/game_area.h"
#include "rex/compat/imgui_compat.h"
#include "rex/logging.h"
#include "rex/runtime.h"
#include "rex/sdk_flags.h"
#include "rex/system/kernel_state.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/window.h"

namespace tolva {
namespace {

using rex::system::XLanguage;

constexpr std::string_view kEnglishHeading = "ACHIEVEMENT UNLOCKED";
// Keyed by the game's language number; a number without an entry gets the English heading.
constexpr std::array<std::pair<std::uint32_t, std::string_view>, 12> kHeadings{{
    {2, "実績のロックが解除されました"},
    {3, "ERFOLG FREIGESCHALTET"},
    {4, "SUCCÈS DÉBLOQUÉ"},
    {5, "LOGRO DESBLOQUEADO"},
    {6, "OBIETTIVO SBLOCCATO"},
    {7, "도전 과제 잠금 해제"},
    {8, "成就已解鎖"},
    {9, "CONQUISTA DESBLOQUEADA"},
    {11, "OSIĄGNIĘCIE ODBLOKOWANE"},
    {12, "ДОСТИЖЕНИЕ ПОЛУЧЕНО"},
    {100, "ÚSPĚCH ODEMČEN"},
    {101, "TELJESÍTMÉNY FELOLDVA"},
}};

constexpr std::string_view kEllipsis = "...";
constexpr char32_t kReplacement = 0xFFFD;

// Layout in units of the game area.
constexpr float kMarginRight = 26.0f, kMarginBottom = 62.0f;
// The height follows from the picture: 44 units plus an inset of 9 above and below make 62.
constexpr float kPanelWidth = 316.0f, kPanelHeight = 62.0f;
constexpr float kRounding = 3.0f, kOutline = 1.25f;
constexpr float kPicture = 44.0f, kPictureInset = 9.0f, kPictureGap = 11.0f, kTextInset = 14.0f;
constexpr float kTextRightInset = 11.0f;
constexpr float kScoreSize = 11.5f, kScoreTop = 8.0f, kScoreGap = 8.0f;
constexpr float kHeadingSize = 10.5f, kHeadingTop = 8.5f;
constexpr float kNameSize = 15.0f, kNameTop = 21.0f;
constexpr float kBodySize = 11.0f, kBodyTop = 41.5f;
constexpr float kSlideUnits = 14.0f;

// Colours: blue, green, red in the low three bytes; alpha is added per frame.
constexpr ImU32 kPanelFill = 0x0F0C0C, kAmber = 0x1CB8FF, kNameColour = 0xF6F6F6, kBodyColour = 0xB8B2B0,
                kWhite = 0xFFFFFF;

// Alpha goes into the top byte, which the colour must leave at zero. Opacity 0.5 with alpha 220
// gives 110, or 0x6E, in that byte; opacity has to stay within 0 to 1 for the result to fit.
ImU32 WithAlpha(ImU32 bgr, float opacity, int alpha) {
  return (static_cast<ImU32>(opacity * static_cast<float>(alpha)) << 24) | bgr;
}

struct Step {
  char32_t code_point;
  std::size_t length;
};

// One code point; a malformed or cut-off sequence is U+FFFD over one byte.
Step Decode(std::string_view s) {
  // The text must not be empty, since its first byte is read unchecked; the callers in this file
  // test for that first.
  const auto c = static_cast<unsigned char>(s[0]);
  std::size_t n = 0;
  char32_t cp = 0;
  if (c < 0x80) return {c, 1};
  // The lead byte's high bits give the sequence length, and its remaining bits start the code
  // point.
  if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07;
  else return {kReplacement, 1};
  if (s.size() < n) return {kReplacement, 1};
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {kReplacement, 1};
    // Each continuation byte adds six bits: for C3 89 the lead gives 3, shifting makes it 0xC0,
    // and adding 9 yields 0xC9, "É".
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, n};
}

// A null font is resolved at each use rather than stored, so it follows whatever font ImGui has
// current at that moment.
ImFont* Or(ImFont* font) { return font ? font : ImGui::GetFont(); }

float Width(ImFont* font, float size, std::string_view text) {
  // The end pointer is passed because a string view need not be zero-terminated; FLT_MAX and 0
  // turn off the width limit and wrapping.
  return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

void Text(ImDrawList* list, ImFont* font, float size, ImVec2 at, ImU32 colour, std::string_view text) {
  list->AddText(font, size, at, colour, text.data(), text.data() + text.size());
}

// The English label and description of the title's own record of the achievement.
std::optional<std::pair<std::string, std::string>> EnglishTexts(rex::Runtime* runtime, std::uint32_t id) {
  // Without a runtime or kernel state there is no record to search, and the caller keeps the texts
  // it has.
  if (!runtime || !runtime->kernel_state()) return std::nullopt;
  const auto& data = runtime->kernel_state()->title_xdbf();
  for (const auto& record : data.GetAchievements())
    if (record.id == id)
      return std::pair(data.GetStringTableEntry(XLanguage::kEnglish, record.label_id),
                       data.GetStringTableEntry(XLanguage::kEnglish, record.description_id));
  return std::nullopt;
}

}  // namespace

namespace toast {

std::string_view LocalizedHeading(std::uint32_t language) {
  for (auto [number, heading] : kHeadings)
    if (number == language) return heading;
  return kEnglishHeading;
}

bool CanDraw(ImFont* font, std::string_view text) {
  while (!text.empty()) {
    const Step step = Decode(text);
    text.remove_prefix(step.length);
    // Control characters such as line feeds need no glyph, so they are passed over; an empty text
    // counts as drawable.
    if (step.code_point < 0x20) continue;
    // This must come before the cast: a 16-bit ImWchar would cut 0x1F600 down to 0xF600 and test
    // the wrong glyph.
    if (step.code_point > 0xFFFF) return false;
    if (!rex::imgui::IsGlyphInFont(font, static_cast<ImWchar>(step.code_point))) return false;
  }
  return true;
}

std::string Fit(ImFont* font, float size, std::string_view text, float max_width) {
  if (Width(font, size, text) <= max_width) return std::string(text);
  std::vector<std::size_t> starts;  // where each code point begins
  // Cutting only at these offsets keeps a multi-byte character from being split.
  for (std::size_t at = 0; at < text.size(); at += Decode(text.substr(at)).length) starts.push_back(at);
  // Going backwards tries the longest prefix first: "ABCD" is tested as "ABC...", "AB...", "A..."
  // and finally "...", and the first that fits is returned.
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    std::string candidate = std::string(text.substr(0, *it)) + std::string(kEllipsis);
    if (Width(font, size, candidate) <= max_width) return candidate;
  }
  // Reached when even the dots are too wide, so in that case the result exceeds the given width.
  return std::string(kEllipsis);
}

Fade FadeAt(double t) {
  using T = AchievementToast;
  Fade fade{1.0f, 0.0f};
  if (t < T::kFadeIn) {
    fade.opacity = static_cast<float>(t / T::kFadeIn);
    // The cube makes the panel slow down as it nears its place: at 0.15 s opacity is 0.5 while the
    // slide has already dropped from 14 units to 1.75.
    fade.slide = kSlideUnits * static_cast<float>(std::pow(1.0 - t / T::kFadeIn, 3));
  } else if (t > T::kShowSeconds - T::kFadeOut) {
    // At 4.8 s this gives 0.2 / 0.4 = 0.5; the clamp keeps opacity from going negative once the
    // show time has passed.
    fade.opacity = static_cast<float>(std::max(0.0, (T::kShowSeconds - t) / T::kFadeOut));
  }
  return fade;
}

}  // namespace toast

// The start time is taken from the stored clock, which works because the class declares the clock
// member before it and members are initialised in that order. Starting at the present moment lets
// the first toast appear without a pause.
AchievementToast::AchievementToast(rex::ui::ImGuiDrawer* drawer, rex::ui::ImmediateDrawer* immediate,
                                   rex::Runtime* runtime, std::uint32_t language, ImFont* title_font,
                                   ImFont* body_font, Clock clock)
    : AchievementNotificationDialog(drawer, immediate, runtime),
      language_(language),
      title_font_(title_font),
      body_font_(body_font),
      icon_cache_(immediate, runtime),
      clock_(std::move(clock)),
      next_start_(clock_()) {}

AchievementToast::~AchievementToast() = default;

void AchievementToast::Push(const rex::system::AchievementEvent& event) {
  {
    // The inner scope releases the lock before the window is asked to paint, so no window code
    // runs while the queue is held.
    std::lock_guard lock(mutex_);
    queue_.push_back(event);
  }
  if (imgui_drawer() && imgui_drawer()->window()) imgui_drawer()->window()->RequestPaint();
}

bool AchievementToast::NeedsContinuousPaint() const {
  // Read without the lock, as only the UI thread changes it. A waiting event also keeps painting
  // on, which carries the toast through the pause when nothing is on screen.
  if (current_) return true;
  std::lock_guard lock(mutex_);
  return !queue_.empty();
}

void AchievementToast::Prepare(Display& d) const {
  ImFont* title = Or(title_font_);
  ImFont* body = Or(body_font_);
  d.heading = std::string(toast::LocalizedHeading(language_));
  // The heading falls back to English by itself, independently of the name and description.
  if (!toast::CanDraw(title, d.heading)) d.heading = std::string(kEnglishHeading);
  d.name = d.event.achievement.label;
  d.description = d.event.achievement.description;
  // If either text has characters its font lacks, both are replaced, so that name and description
  // stay in one language. They are left as they came if the title has no such record or its
  // English label is empty.
  if (!toast::CanDraw(title, d.name) || !toast::CanDraw(body, d.description)) {
    if (auto english = EnglishTexts(runtime_, d.event.achievement.id); english && !english->first.empty()) {
      d.name = std::move(english->first);
      d.description = std::move(english->second);
    }
  }
  const std::uint32_t score = d.event.achievement.gamerscore;
  // A score of 0 gives an empty string, which makes Draw leave the score out and give its room to
  // the heading.
  d.score = score ? std::to_string(score) + " G" : std::string();
}

void AchievementToast::OnDraw(ImGuiIO& io) {
  const auto now = clock_();
  // Expiry is noticed on a frame, and the pause counts from that frame: a toast shown at 0 s and
  // retired at 5.0 s lets the next one start from 5.5 s.
  if (current_ && now - current_->shown_since >= std::chrono::duration<double>(kShowSeconds)) {
    current_.reset();
    next_start_ = now + kPause;
  }
  if (!current_) {
    if (now < next_start_) return;
    Display next;
    {
      // The lock covers only the removal from the queue; preparing texts and logging happen after
      // it, so they do not hold up Push.
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      next.event = std::move(queue_.front());
      queue_.pop_front();
    }
    Prepare(next);
    rex::log::core()->info("[Tolva] Achievement toast: {} ({})", next.name, next.score);
    // The age counts from the first frame of display, so time spent waiting in the queue does not
    // shorten the toast.
    next.shown_since = now;
    current_ = std::move(next);
  }
  Draw(io, *current_, std::chrono::duration<double>(now - current_->shown_since).count());
}

void AchievementToast::Draw(const ImGuiIO& io, const Display& d, double age) {
  const toast::Fade fade = toast::FadeAt(age);
  const GameArea area = GameAreaOf(io.DisplaySize);
  // The game area is centred in the display, so half the sum of both sizes is its far edge: a
  // display 1920 wide with an area of 1440 gives 1680, leaving 240 on each side.
  const float area_right = (io.DisplaySize.x + area.size.x) * 0.5f;
  const float area_bottom = (io.DisplaySize.y + area.size.y) * 0.5f;
  const float u = area.unit;

  const float right = area_right - kMarginRight * u;
  // Y grows downwards, so a positive slide places the panel below its final position and it rises
  // as the slide shrinks.
  const float bottom = area_bottom - kMarginBottom * u + fade.slide * u;
  const ImVec2 min(right - kPanelWidth * u, bottom - kPanelHeight * u), max(right, bottom);

  ImDrawList* list = ImGui::GetForegroundDrawList();
  ImFont* title = Or(title_font_);
  ImFont* body = Or(body_font_);
  const float o = fade.opacity;
  list->AddRectFilled(min, max, WithAlpha(kPanelFill, o, 220), kRounding * u);
  list->AddRect(min, max, WithAlpha(kAmber, o, 235), kRounding * u, 0, kOutline * u);

  float text_left = min.x + kTextInset * u;
  // If no icon comes back, the text simply starts at the plain inset of 14 units; with one it
  // starts at 9 + 44 + 11 = 64.
  if (auto icon = icon_cache_.GetIcon(d.event.achievement)) {
    const ImVec2 p0(min.x + kPictureInset * u, min.y + kPictureInset * u);
    const ImVec2 p1(p0.x + kPicture * u, p0.y + kPicture * u);
    list->AddImage(*icon, p0, p1, ImVec2(0, 0), ImVec2(1, 1), WithAlpha(kWhite, o, 255));
    list->AddRect(p0, p1, WithAlpha(kAmber, o, 110), 1.5f * u, 0, 1.0f * u);
    text_left = p1.x + kPictureGap * u;
  }
  const float text_right = max.x - kTextRightInset * u;

  float heading_right = text_right;
  if (!d.score.empty()) {
    // The score is measured and placed first, right-aligned, because its width decides how much
    // room the heading gets.
    const float w = Width(title, kScoreSize * u, d.score);
    Text(list, title, kScoreSize * u, ImVec2(text_right - w, min.y + kScoreTop * u), WithAlpha(kAmber, o, 255),
         d.score);
    heading_right = text_right - w - kScoreGap * u;
  }
  Text(list, title, kHeadingSize * u, ImVec2(text_left, min.y + kHeadingTop * u), WithAlpha(kAmber, o, 255),
       toast::Fit(title, kHeadingSize * u, d.heading, heading_right - text_left));
  Text(list, title, kNameSize * u, ImVec2(text_left, min.y + kNameTop * u), WithAlpha(kNameColour, o, 255),
       toast::Fit(title, kNameSize * u, d.name, text_right - text_left));
  Text(list, body, kBodySize * u, ImVec2(text_left, min.y + kBodyTop * u), WithAlpha(kBodyColour, o, 255),
       toast::Fit(body, kBodySize * u, d.description, text_right - text_left));
}

}  // namespace tolva

namespace tolva {

std::unique_ptr<rex::ui::AchievementNotificationDialog> CreateAchievementToast(rex::ui::ImGuiDrawer* drawer,
                                                                               rex::ui::ImmediateDrawer* immediate,
                                                                               rex::Runtime* runtime) {
  // The language is read once, here, so a later change of the option does not reach a toast that
  // already exists. The null fonts select ImGui's current font at draw time.
  const auto language = static_cast<std::uint32_t>(FLAGS_user_language_storage_());
  return std::make_unique<AchievementToast>(drawer, immediate, runtime, language, nullptr, nullptr);
}

}  // namespace tolva
