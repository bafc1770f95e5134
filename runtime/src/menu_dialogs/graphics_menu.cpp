/*
 * Runs the video options menu as an ImGui dialog. On each frame OnDraw reads pads and keyboard,
 * applies focus moves, value changes and the defaults request, and then draws; mouse input is
 * handled during drawing, with clicks applied at its end. The option values live behind the
 * menu::PcOption functions, while the dialog itself keeps focus, scroll position, repeat timing
 * and closing state. Closing takes two steps: a flag stops input and drawing, and once the closing
 * input has been released the dialog closes and hands input back to the game.
 */
#include "menu_dialogs/graphics_menu.h"

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "log/log.h"
#include "menu/language_tables.h"
#include "menu_dialogs/dialog_shared.h"
#include "menu/pc_options.h"
#include "script/script.h"
#include "rex/ui/imgui_drawer.h"

namespace tolva {
namespace {

namespace ui = kitobj028;
using script::MenuSound;

// The section indexes GraphicsMenuTexts::sections. A null cvar marks the row without a variable of
// its own; Change must return through its action branch for it, since a std::string must not be
// built from null.
struct Row {
  int section;
  const char* cvar;
};

// Rows of a section have to stay together, because Draw starts a new heading whenever the section
// differs from the row before. This is also the order in which the focus moves.
constexpr Row kRows[GraphicsMenu::kRowCount] = {
    {0, nullptr},
    {0, "fullscreen"},
    {0, "upscaling_preset"},
    {0, "render_resolution"},
    {0, "present_effect"},
    {0, "upscaling_sharpness"},
    {1, "frame_rate_limit"},
    {1, "dynamic_shadows"},
    {1, "depth_of_field"},
    {1, "anisotropic_override"},
    {2, "swap_post_effect"},
    {2, "motion_blur"},
    {2, "film_grain"},
    {2, "ambient_occlusion"},
    {2, "bloom"},
    {2, "lens_flares"},
    {2, "field_of_view"},
    {3, "performance_overlay"},
    {3, "performance_overlay_position"},
};

// by_preset contains one "%s", which Draw replaces as plain text and not through printf. A
// translation can therefore place it anywhere in the sentence.
struct GraphicsMenuTexts {
  const char* title;
  const char* sections[4];
  const char* change;
  const char* back;
  const char* enter;
  const char* by_preset;
  const char* restart;
  const char* defaults;
  const char* confirm;
};

constexpr GraphicsMenuTexts kTexts[kLanguages] = {
    {"VIDEO", {"IMAGE", "PERFORMANCE", "EFFECTS", "OVERLAY"}, "Change", "Back", "Enter",
     "Chosen by the upscaling preset. Changing it sets the preset to %s.", "AFTER RESTART", "Defaults",
     "Press again to restore"},
    {"ビデオ", {"画像", "パフォーマンス", "エフェクト", "オーバーレイ"}, "変更", "戻る", "Enter",
     "アップスケーリングのプリセットで決まります。変更するとプリセットは %s になります。", "再起動後に反映", "初期設定",
     "もう一度押すと戻します"},
    {"VIDEO", {"BILD", "LEISTUNG", "EFFEKTE", "EINBLENDUNG"}, "Ändern", "Zurück", "Eingabe",
     "Von der Skalierungsvorgabe gewählt. Eine Änderung setzt die Vorgabe auf %s.", "NACH NEUSTART", "Standard",
     "Zum Zurücksetzen erneut drücken"},
    {"VIDÉO", {"IMAGE", "PERFORMANCES", "EFFETS", "INCRUSTATION"}, "Changer", "Retour", "Entrée",
     "Choisi par le préréglage de mise à l'échelle. Le changer passe le préréglage à %s.", "APRÈS REDÉMARRAGE",
     "Par défaut", "Appuyez encore pour rétablir"},
    {"VÍDEO", {"IMAGEN", "RENDIMIENTO", "EFECTOS", "SUPERPOSICIÓN"}, "Cambiar", "Atrás", "Intro",
     "Lo decide el preajuste de escalado. Cambiarlo pone el preajuste en %s.", "TRAS REINICIAR", "Predeterminado",
     "Pulsa otra vez para restaurar"},
    {"VIDEO", {"IMMAGINE", "PRESTAZIONI", "EFFETTI", "SOVRAPPOSIZIONE"}, "Cambia", "Indietro", "Invio",
     "Scelto dal preset di ridimensionamento. Cambiarlo imposta il preset su %s.", "DOPO IL RIAVVIO", "Predefiniti",
     "Premi di nuovo per ripristinare"},
    {"비디오", {"이미지", "성능", "효과", "오버레이"}, "변경", "뒤로", "Enter",
     "업스케일링 프리셋이 정합니다. 바꾸면 프리셋이 %s(으)로 바뀝니다.", "재시작 후 적용", "기본값",
     "다시 누르면 복원"},
    {"影像", {"畫面", "效能", "效果", "疊加資訊"}, "變更", "返回", "Enter", "由升頻預設決定。變更後預設會改為 %s。",
     "重新啟動後生效", "預設值", "再按一次以還原"},
    {"VÍDEO", {"IMAGEM", "DESEMPENHO", "EFEITOS", "SOBREPOSIÇÃO"}, "Alterar", "Voltar", "Enter",
     "Escolhido pela predefinição de escala. Alterá-lo muda a predefinição para %s.", "APÓS REINICIAR", "Padrão",
     "Pressione de novo para restaurar"},
    {"OBRAZ", {"OBRAZ", "WYDAJNOŚĆ", "EFEKTY", "NAKŁADKA"}, "Zmień", "Wstecz", "Enter",
     "Wybrane przez profil skalowania. Zmiana ustawi profil na %s.", "PO RESTARCIE", "Domyślne",
     "Naciśnij ponownie, aby przywrócić"},
    {"ВИДЕО", {"ИЗОБРАЖЕНИЕ", "ПРОИЗВОДИТЕЛЬНОСТЬ", "ЭФФЕКТЫ", "ОВЕРЛЕЙ"}, "Изменить", "Назад", "Enter",
     "Выбрано профилем масштабирования. Изменение переключит профиль на %s.", "ПОСЛЕ ПЕРЕЗАПУСКА", "По умолчанию",
     "Нажмите ещё раз для сброса"},
    {"OBRAZ", {"OBRAZ", "VÝKON", "EFEKTY", "PŘEKRYV"}, "Změnit", "Zpět", "Enter",
     "Zvoleno předvolbou škálování. Změna přepne předvolbu na %s.", "PO RESTARTU", "Výchozí",
     "Stiskněte znovu pro obnovení"},
    {"VIDEÓ", {"KÉP", "TELJESÍTMÉNY", "EFFEKTEK", "FEDŐRÉTEG"}, "Módosítás", "Vissza", "Enter",
     "A felskálázási előbeállítás választotta. Módosítása az előbeállítást erre állítja: %s.", "ÚJRAINDÍTÁS UTÁN",
     "Alapértékek", "Nyomd meg újra a visszaállításhoz"},
};

// Button bits as they stand after ReadInput has swapped the bytes. The left stick is mapped onto
// the same four direction bits.
constexpr std::uint16_t kUp = 0x0001, kDown = 0x0002, kLeft = 0x0004, kRight = 0x0008, kStart = 0x0010;
constexpr std::uint16_t kA = 0x1000, kB = 0x2000, kX = 0x4000;

// g_reopen_focus: set on the way to the brightness screen; the next menu starts there.
std::atomic<bool> g_reopen_focus{false};

// A menu opened without its own font draws with ImGui's current one.
ImFont* Or(ImFont* font) { return font ? font : ImGui::GetFont(); }

// Measures at the given size instead of the font's own, with no width limit and no wrapping, so
// the result fits text drawn scaled.
float TextWidth(ImFont* font, float size, const std::string& text) {
  return font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str()).x;
}

// IM_COL32 packs its arguments without a range check, so the alpha is limited first.
ImU32 Rgb(int r, int g, int b, int alpha) { return IM_COL32(r, g, b, std::clamp(alpha, 0, 255)); }

// Ignores keys while another dialog has the input. With repeat set, a held key reports again at
// ImGui's repeat rate.
bool KeyPressed(int scancode, bool repeat) {
  return rex::ui::DrawingDialogHasInput() && ImGui::IsKeyPressed(scancode, repeat);
}

float RoundHalfAway(float v) { return std::round(v); }

}  // namespace

GraphicsMenu::GraphicsMenu(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input,
                           input::PlayerAssignment* assignment, std::uint32_t language, ImFont* title_font,
                           ImFont* body_font, std::atomic<GraphicsMenu*>* owner)
    : ImGuiDialog(drawer),
      input_(input),
      assignment_(assignment),
      language_(language),
      title_font_(title_font),
      body_font_(body_font),
      owner_(owner),
      opened_(menu::DialogNow()),
      last_input_(input) {
  // The menu passes itself as the holder of the block, and OnClose releases it with the same
  // pointer.
  if (assignment_) assignment_->SetBlocked(true, this);
  // The menu takes clicks: the game gives the pointer back while it is open.
  if (input_) input_->NeedPointer(true);
  // Reads and clears the flag in one step, so only the first menu opened after the brightness
  // screen starts on that row.
  if (g_reopen_focus.exchange(false)) focus_ = kBrightnessRow;
  // The starting row may be hidden; the focus then goes on to the next shown one.
  if (!RowShown(focus_)) MoveFocus(1);
  script::PlayMenuSound(MenuSound::kOpen);
}

GraphicsMenu::~GraphicsMenu() = default;

const char* GraphicsMenu::KeyOf(int row) { return row >= 0 && row < kRowCount ? kRows[row].cvar : nullptr; }

// Gives -1 for a row out of range. The brightness row has no variable to search by, so its option
// is asked for directly.
int GraphicsMenu::OptionOf(int row) {
  if (row < 0 || row >= kRowCount) return -1;
  if (row == kBrightnessRow) return menu::PcOptionCalibrate();
  return menu::PcOptionByCvar(kRows[row].cvar);
}

bool GraphicsMenu::RowShown(int row) {
  const int option = OptionOf(row);
  return option >= 0 && menu::PcOptionShown(option);
}

// A default-made time point is the clock's epoch, which lies in the past, so an unset deadline
// counts as not armed.
bool GraphicsMenu::defaults_armed() const { return menu::DialogNow() < confirm_defaults_until_; }

// Expects a step of 1 or -1 and wraps at both ends. If no row is shown, the loop ends after one
// full round with the focus where it started.
void GraphicsMenu::MoveFocus(int step) {
  for (int i = 0; i < kRowCount; ++i) {
    // The row count is added because % keeps the sign of a negative number in C++: with 19 rows,
    // going up from 0 gives (0 - 1 + 19) % 19 = 18.
    focus_ = (focus_ + step + kRowCount) % kRowCount;
    if (RowShown(focus_)) return;
  }
}

// Merges all assigned pads and the keyboard into one set of presses. A pad button counts on the
// frame it goes down, while directions repeat when held.
GraphicsMenu::Presses GraphicsMenu::ReadInput() {
  std::uint16_t pressed = 0;
  std::uint16_t held = 0;
  if (assignment_ && input_) {
    for (const auto& slot : assignment_->Slots()) {
      if (slot.keyboard) continue;
      rex::input::X_INPUT_STATE state{};
      if (input_->GetDeviceState(slot.device.id, &state) != 0) continue;
      // The pad state holds its fields with the bytes the other way round: a stored 0x0010 becomes
      // 0x1000, which is kA. The stick axes are swapped as unsigned values and only then read as
      // signed.
      std::uint16_t buttons = std::byteswap(state.gamepad.buttons);
      const int x = static_cast<std::int16_t>(std::byteswap(static_cast<std::uint16_t>(state.gamepad.thumb_lx)));
      const int y = static_cast<std::int16_t>(std::byteswap(static_cast<std::uint16_t>(state.gamepad.thumb_ly)));
      // Turning stick deflection into direction bits gives the stick the same press detection and
      // repeat as the D-pad.
      if (y >= kStickPress) buttons |= kUp;
      if (y <= -kStickPress) buttons |= kDown;
      if (x <= -kStickPress) buttons |= kLeft;
      if (x >= kStickPress) buttons |= kRight;
      auto it = previous_buttons_.find(slot.device.id);
      // The first reading of a pad is only recorded, so a button already down when the menu opens
      // does not count as a press. The same holds while another dialog has the input: the state is
      // still stored below, and a button held through that time does not fire afterwards.
      if (it != previous_buttons_.end() && HasInput()) {
        // With 0x1000 before and 0x1001 now, only 0x0001 is fresh.
        const std::uint16_t fresh = buttons & ~it->second;
        pressed |= fresh;
        held |= buttons & kDirections;
        if (fresh) last_input_.NotePad(slot.device.id);
      }
      previous_buttons_[slot.device.id] = buttons;
    }
  }
  const auto now = menu::DialogNow();
  // The first press has already come through as fresh, so this adds only the repeats. Any change
  // in the held directions starts the longer delay again. The next time is counted from now, so a
  // slow frame yields one repeat and not a burst.
  if (held != 0 && held == repeat_buttons_) {
    if (now >= repeat_at_) {
      pressed |= held;
      repeat_at_ = now + kRepeatEvery;
    }
  } else {
    repeat_buttons_ = held;
    repeat_at_ = now + kRepeatDelay;
  }
  Presses p;
  // When opposite directions arrive together, down and right win.
  p.move = pressed & kDown ? 1 : pressed & kUp ? -1 : 0;
  p.change = pressed & kRight ? 1 : pressed & kLeft ? -1 : 0;
  p.accept = pressed & kA;
  p.defaults = pressed & kX;
  p.close = pressed & (kB | kStart);
  // Without an ImGui context there is no key state to ask for, and the pads alone decide. Keys are
  // read last, so they override a pad's direction in the same frame.
  if (ImGui::GetCurrentContext()) {
    last_input_.NoteKeyboard();
    if (KeyPressed(SDL_SCANCODE_UP, true) || KeyPressed(SDL_SCANCODE_W, true)) p.move = -1;
    if (KeyPressed(SDL_SCANCODE_DOWN, true) || KeyPressed(SDL_SCANCODE_S, true)) p.move = 1;
    if (KeyPressed(SDL_SCANCODE_LEFT, true) || KeyPressed(SDL_SCANCODE_A, true)) p.change = -1;
    if (KeyPressed(SDL_SCANCODE_RIGHT, true) || KeyPressed(SDL_SCANCODE_D, true)) p.change = 1;
    // Asked without repeat, so holding the key does not keep cycling the value.
    if (KeyPressed(SDL_SCANCODE_RETURN, false) || KeyPressed(SDL_SCANCODE_KP_ENTER, false) ||
        KeyPressed(SDL_SCANCODE_SPACE, false))
      p.accept = true;
    if (KeyPressed(SDL_SCANCODE_R, false)) p.defaults = true;
    if (KeyPressed(SDL_SCANCODE_ESCAPE, false)) p.close = true;
  }
  return p;
}

// Direction -1 or 1 steps down or up; 0 means accept or a click, which steps forward and wraps
// from the end to the start. Nothing is stored and no sound is played when the value would stay
// the same.
void GraphicsMenu::Change(int row, int direction) {
  const int option = OptionOf(row);
  if (option < 0) return;
  const menu::PcOptionInfo info = menu::PcOptionDescribe(option);
  // An action row has no value. It only marks the menu for closing, and OnClose asks for the
  // calibration screen once the input has been released.
  if (info.action) {
    script::PlayMenuSound(MenuSound::kAccept);
    closing_ = true;
    to_calibration_ = true;
    return;
  }
  float decided = 0;
  // The preset is left before the value is read, so the step starts from the value that holds
  // without it.
  if (menu::PcOptionDecidedByPreset(option, decided)) menu::PcOptionsLeavePreset();
  const float value = menu::PcOptionDisplayValue(option);
  float next = value;
  if (info.slider) {
    // The replacement step also keeps the division below from dividing by zero.
    const float step = info.slider_step > 0 ? info.slider_step : 0.1f;
    float candidate;
    if (direction == 0) {
      // The half step of tolerance keeps float error from wrapping too soon. With a maximum of 1.0
      // and a step of 0.1, going from 0.9 reaches about 1.0, below the limit of 1.05, and stays;
      // the next press gives 1.1 and wraps to the minimum.
      candidate = value + step > info.slider_max + step / 2 ? info.slider_min : value + step;
    } else {
      candidate = value + static_cast<float>(direction) * step;
    }
    // Snaps to a multiple of the step before limiting: 0.53 with step 0.1 gives a candidate of
    // 0.63, which rounds to 6 steps and so to 0.6.
    next = std::clamp(step * RoundHalfAway(candidate / step), info.slider_min, info.slider_max);
    if (std::fabs(next - value) < 0.0001f) return;
    script::PlayMenuSound(next < value ? MenuSound::kSliderLeft : MenuSound::kSliderRight);
  } else {
    const int count = static_cast<int>(info.values.size());
    if (count == 0) return;
    // A stored value outside the list is pulled to the nearest end, so the index below is valid.
    const int index = std::clamp(static_cast<int>(RoundHalfAway(value)), 0, count - 1);
    int wanted = direction == -1 ? index - 1 : index + 1;
    // Two choices act as a toggle in both directions: from index 0, left gives (-1 + 2) % 2 = 1.
    // Longer lists stop at their ends for left and right and wrap only on accept.
    if (direction == 0 || count == 2) {
      wanted = (wanted + count) % count;
    } else {
      wanted = std::clamp(wanted, 0, count - 1);
    }
    next = static_cast<float>(wanted);
    if (std::fabs(next - value) < 0.0001f) return;
    script::PlayMenuSound(direction == 0 ? MenuSound::kAccept : direction < 0 ? MenuSound::kLeft : MenuSound::kRight);
  }
  // Entry 0 of the preset list stands for no preset, so choosing it goes through the same call
  // that a change to a preset-controlled row uses.
  if (std::string(kRows[row].cvar) == "upscaling_preset" && next == 0) {
    menu::PcOptionsLeavePreset();
  } else {
    menu::PcOptionStoreValue(option, next);
  }
}

// Needs two presses: the first opens a three-second window, and a second one inside it resets the
// video category. After the window a press only arms it again.
void GraphicsMenu::Defaults() {
  const auto now = menu::DialogNow();
  script::PlayMenuSound(MenuSound::kAccept);
  if (now < confirm_defaults_until_) {
    // Clearing the deadline makes a further press ask for confirmation anew.
    confirm_defaults_until_ = {};
    Info("[Tolva options] The graphics menu puts the Video settings back to their defaults");
    menu::PcOptionsResetDefaults(menu::kVideoCategory);
  } else {
    confirm_defaults_until_ = now + std::chrono::seconds(3);
  }
}

void GraphicsMenu::OnDraw(ImGuiIO& io) {
  // The code below dereferences both pointers, so a menu without them closes at once.
  if (!assignment_ || !input_) {
    Close();
    return;
  }
  // The dialog stays open without drawing, and with the game's input still blocked, until the
  // closing button or key is released.
  if (closing_) {
    if (!menu::CloseInputStillHeld(input_, *assignment_)) Close();
    return;
  }
  const Presses presses = ReadInput();
  // Closing wins over anything else pressed in the same frame.
  if (presses.close) {
    script::PlayMenuSound(MenuSound::kBack);
    closing_ = true;
    return;
  }
  if (presses.move != 0) {
    script::PlayMenuSound(presses.move > 0 ? MenuSound::kDown : MenuSound::kUp);
    MoveFocus(presses.move);
    scroll_to_focus_ = true;
  }
  if (presses.change != 0) Change(focus_, presses.change);
  if (presses.accept) Change(focus_, 0);
  if (presses.defaults) Defaults();
  // Accepting an action row sets closing_ inside Change, so the menu must not be drawn again.
  if (closing_) return;
  // A change may hide the focused row. The focus moves up to a shown one before Draw describes its
  // option.
  if (!RowShown(focus_)) MoveFocus(-1);
  Draw(io);
}

// Lays out the rows, updates the scroll position, draws the list, help and hints, and applies
// mouse clicks last. Sizes are written for a height of 720 and multiplied by u.
void GraphicsMenu::Draw(const ImGuiIO& io) {
  const GraphicsMenuTexts t = InLanguage(kTexts, language_);
  ImFont* title = Or(title_font_);
  ImFont* body = Or(body_font_);
  const ImVec2 display = io.DisplaySize;
  // Fits a 16:9 area into the window and centres it. A window of 1920 by 1200 gives a height of
  // 1080, a width of 1920, a top margin of 60 and u = 1.5.
  const float gh = std::min(display.x * 9 / 16, display.y);
  const float gw = gh * 16 / 9;
  const ImVec2 gmin((display.x - gw) / 2, (display.y - gh) / 2);
  const float u = gh / 720;
  const auto now = menu::DialogNow();
  const float fade = static_cast<float>(std::min(1.0, std::chrono::duration<double>(now - opened_).count() / kFadeSeconds));
  auto a = [&](int alpha) { return static_cast<int>(static_cast<float>(alpha) * fade); };
  auto panel = [&](int alpha) { return Rgb(20, 22, 25, a(alpha)); };
  auto steel = [&](int alpha) { return Rgb(54, 59, 66, a(alpha)); };
  auto accent = [&](int alpha) { return Rgb(255, 184, 28, a(alpha)); };
  auto text = [&](int alpha) { return Rgb(236, 230, 218, a(alpha)); };
  auto dim = [&](int alpha) { return Rgb(162, 156, 144, a(alpha)); };
  auto faint = [&](int alpha) { return Rgb(109, 105, 96, a(alpha)); };

  ImDrawList* dl = ImGui::GetForegroundDrawList();
  dl->AddRectFilled(ImVec2(0, 0), display, IM_COL32(0, 0, 0, a(150)));
  const ImVec2 pmin(gmin.x + (gw - 760 * u) / 2, gmin.y + (gh - 640 * u) / 2);
  const ImVec2 pmax(pmin.x + 760 * u, pmin.y + 640 * u);
  ui::DrawCutPanel(dl, pmin, pmax, 14 * u, panel(240), steel(255), u);
  dl->AddText(rex::ui::FontForSize(title, 26 * u), 26 * u, ImVec2(pmin.x + 30 * u, pmin.y + 20 * u), accent(255), t.title);
  dl->AddLine(ImVec2(pmin.x + 30 * u, pmin.y + 62 * u), ImVec2(pmax.x - 30 * u, pmin.y + 62 * u), accent(200),
              1.25f * u);

  const float list_left = pmin.x + 30 * u, list_right = pmax.x - 30 * u;
  const float list_top = pmin.y + 74 * u, list_bottom = pmax.y - 108 * u;
  const float view_height = list_bottom - list_top;

  struct Placed {
    int row;
    float y;
  };
  // Positions are counted from the top of the content and not of the screen, so scrolling is one
  // subtraction later. At u = 1 the first heading is at 0, its rows at 30, 62 and so on, and each
  // later section gets 6 more above it.
  std::vector<Placed> placed;
  std::vector<std::pair<int, float>> titles;
  float y = 0;
  int section = -1;
  for (int row = 0; row < kRowCount; ++row) {
    if (!RowShown(row)) continue;
    if (kRows[row].section != section) {
      if (!placed.empty()) y += 6 * u;
      section = kRows[row].section;
      titles.push_back({section, y});
      y += 30 * u;
    }
    placed.push_back({row, y});
    y += 32 * u;
  }
  const float content_height = y;

  const ImVec2 mouse = io.MousePos;
  // Under another dialog the pointer is that one's.
  const bool pointer = rex::ui::DrawingDialogHasInput();
  const bool over_list =
      pointer && mouse.x >= list_left && mouse.x < list_right && mouse.y >= list_top && mouse.y < list_bottom;
  // One wheel notch moves two rows of 32 units. Dropping the pending focus scroll keeps the list
  // from jumping back to the focused row.
  if (over_list && io.MouseWheel != 0) {
    scroll_ -= io.MouseWheel * 2 * 32 * u;
    scroll_to_focus_ = false;
  }
  if (scroll_to_focus_) {
    for (const Placed& p : placed) {
      if (p.row != focus_) continue;
      float top = p.y;
      for (const auto& [s, ty] : titles) {
        // The first row of a section has its heading exactly 30 units above it. Scrolling up to
        // such a row brings the heading into view as well; the half pixel allows for float error.
        if (std::fabs(ty - (p.y - 30 * u)) < 0.5f) top = p.y - 30 * u;
      }
      if (top < scroll_) scroll_ = top;
      if (p.y + 32 * u > scroll_ + view_height) scroll_ = p.y + 32 * u - view_height;
    }
    scroll_to_focus_ = false;
  }
  // Runs on every frame, since hiding rows can shorten the content. When everything fits, the
  // upper limit is 0 and the list stays at the top.
  scroll_ = std::clamp(scroll_, 0.0f, std::max(0.0f, content_height - view_height));

  // The focus follows the pointer only while it moves, so a resting mouse does not take the focus
  // back from keys or pad.
  const bool mouse_moved = pointer && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0);
  const bool clicked = pointer && ImGui::IsMouseClicked(0, false);
  // A click is only remembered in the loop and applied after drawing, so the options do not change
  // while the rows are being drawn.
  int clicked_row = -1;
  int click_direction = 0;

  dl->PushClipRect(ImVec2(list_left - 2 * u, list_top), ImVec2(list_right + 2 * u, list_bottom), true);
  for (const auto& [s, ty] : titles) {
    const float sy = list_top + ty - scroll_;
    dl->AddText(title, 12 * u, ImVec2(list_left, sy + 10 * u), accent(255), t.sections[s]);
    const float w = TextWidth(title, 12 * u, t.sections[s]);
    dl->AddLine(ImVec2(list_left + w + 10 * u, sy + 17 * u), ImVec2(list_right, sy + 17 * u), steel(255), u);
  }
  const float value_left = list_right - 260 * u;
  for (const Placed& p : placed) {
    const float top = list_top + p.y - scroll_;
    const float bottom = top + 28 * u;
    // A row fully outside the view is skipped, and with it its hit test.
    if (bottom < list_top || top > list_bottom) continue;
    const float middle = (top + bottom) / 2;
    const int option = OptionOf(p.row);
    const menu::PcOptionInfo info = menu::PcOptionDescribe(option);
    if (over_list && mouse.y >= top && mouse.y < bottom) {
      if (mouse_moved) focus_ = p.row;
      if (clicked) {
        focus_ = p.row;
        clicked_row = p.row;
        // The first 28 units of the value column hold the left arrow and step back. A click
        // elsewhere on the row acts like accept and steps forward with wrapping.
        click_direction = mouse.x >= value_left && mouse.x < value_left + 28 * u && !info.action ? -1 : 0;
      }
    }
    const bool focused = p.row == focus_;
    if (focused) {
      ui::DrawCutPanel(dl, ImVec2(list_left, top), ImVec2(list_right, bottom), 5 * u, Rgb(22, 24, 27, a(255)),
                       accent(230), 1.4f * u);
    }
    float preset_value = 0;
    // Rows the preset decides are drawn dimmer but can still be changed; Change then leaves the
    // preset.
    const bool by_preset = menu::PcOptionDecidedByPreset(option, preset_value);
    const std::string label = ui::Fit(title, 14 * u, info.label, list_right - list_left - 390 * u);
    ui::AddTextMiddleLeft(dl, title, 14 * u, ImVec2(list_left + 12 * u, middle),
                          by_preset ? dim(255) : focused ? accent(255) : text(255), label.c_str());
    if (info.action) {
      ui::DrawArrow(dl, ImVec2(list_right - 16 * u, middle), 9 * u, false, focused ? accent(255) : dim(255));
      continue;
    }
    const float display_value = menu::PcOptionDisplayValue(option);
    // A slider with no range gets no bar, which also keeps the fraction below from dividing by
    // zero.
    const bool bar = info.slider && info.slider_max > info.slider_min;
    std::string value;
    if (info.slider) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(display_value));
      value = buffer;
    } else if (!info.values.empty()) {
      // A choice row shows the preset's value while the preset decides it, which may differ from
      // the option's own.
      const float v = by_preset ? preset_value : display_value;
      const int index = std::clamp(static_cast<int>(std::round(v)), 0, static_cast<int>(info.values.size()) - 1);
      value = info.values[index];
    }
    const ImU32 value_color = by_preset ? faint(255) : focused ? text(255) : dim(255);
    const ImU32 arrow_color = by_preset ? faint(255) : focused ? accent(255) : faint(255);
    ui::DrawArrow(dl, ImVec2(value_left + 14 * u, middle), 8 * u, true, arrow_color);
    ui::DrawArrow(dl, ImVec2(list_right - 14 * u, middle), 8 * u, false, arrow_color);
    const std::string shown = ui::Fit(body, 14 * u, value, 196 * u);
    // Lifts the text by three units to make room for the slider bar under it.
    const float value_middle = bar ? middle - 3 * u : middle;
    ui::AddTextCentered(dl, body, 14 * u, ImVec2((value_left + list_right) / 2, value_middle), value_color,
                        shown.c_str());
    if (bar) {
      const float fraction = (display_value - info.slider_min) / (info.slider_max - info.slider_min);
      const float x0 = value_left + 36 * u, x1 = list_right - 36 * u;
      dl->AddLine(ImVec2(x0, bottom - 6 * u), ImVec2(x1, bottom - 6 * u), steel(255), 2 * u);
      // The bar is 260 - 72 = 188 units long, so a value halfway through the range fills 94.
      // Clamping keeps a value out of range from drawing past the ends.
      const float fill = std::clamp(fraction, 0.0f, 1.0f) * (x1 - x0);
      if (fill > 0)
        dl->AddLine(ImVec2(x0, bottom - 6 * u), ImVec2(x0 + fill, bottom - 6 * u), focused ? accent(255) : dim(255),
                    2 * u);
    }
    if (menu::PcOptionPendingRestart(option)) {
      const float w = TextWidth(title, 10 * u, t.restart);
      // The tag is measured from its text plus 7 units on each side and ends 8 units before the
      // value column, so it grows to the left with longer translations.
      const ImVec2 tmin(value_left - 8 * u - (w + 14 * u), middle - 8 * u), tmax(value_left - 8 * u, middle + 8 * u);
      dl->AddRect(tmin, tmax, accent(200), 3 * u, 0, u);
      ui::AddTextMiddleLeft(dl, title, 10 * u, ImVec2(tmin.x + 7 * u, middle), accent(255), t.restart);
    }
  }
  dl->PopClipRect();
  // The fades at the top and bottom appear only when rows are hidden on that side; the half pixel
  // ignores rounding remains.
  if (scroll_ > 0.5f) {
    dl->AddRectFilledMultiColor(ImVec2(list_left, list_top), ImVec2(list_right, list_top + 14 * u), panel(240),
                                panel(240), panel(0), panel(0));
  }
  if (scroll_ < content_height - view_height - 0.5f) {
    dl->AddRectFilledMultiColor(ImVec2(list_left, list_bottom - 14 * u), ImVec2(list_right, list_bottom), panel(0),
                                panel(0), panel(240), panel(240));
  }
  dl->AddLine(ImVec2(list_left, list_bottom + 6 * u), ImVec2(list_right, list_bottom + 6 * u), steel(255), u);

  // Help of the focused row, with the preset's note first when the preset decides it.
  {
    const int option = OptionOf(focus_);
    const menu::PcOptionInfo info = menu::PcOptionDescribe(option);
    std::string help = info.help;
    float unused = 0;
    if (menu::PcOptionDecidedByPreset(option, unused)) {
      const menu::PcOptionInfo preset = menu::PcOptionDescribe(menu::PcOptionByCvar("upscaling_preset"));
      std::string note = t.by_preset;
      const std::size_t at = note.find("%s");
      // Replaces the two characters "%s" with the name of the preset list's first entry, the one
      // the preset moves to when the row is changed.
      if (at != std::string::npos) note.replace(at, 2, preset.values.empty() ? "Custom" : preset.values[0]);
      help = note + " " + help;
    }
    dl->AddText(body, 13 * u, ImVec2(list_left, list_bottom + 14 * u), dim(255), help.c_str(), nullptr,
                list_right - list_left);
  }
  if (menu::LastSettingsWriteFailed()) {
    const std::string note = ui::Fit(body, 12 * u, menu::SettingsNotSavedText(language_), list_right - list_left);
    dl->AddText(body, 12 * u, ImVec2(list_left, pmax.y - 56 * u), ui::ErrorText(a(255)), note.c_str());
  }

  // Hints: pad glyphs after pad use, key caps after keyboard use.
  const rex::input::DeviceInfo* pad = nullptr;
  // Holds a copy, because the slot list below ends with its block and a pointer into it would
  // dangle.
  rex::input::DeviceInfo pad_info;
  if (!last_input_.keyboard()) {
    const auto slots = assignment_->Slots();
    for (const auto& s : slots) {
      if (!s.keyboard && s.device.id == last_input_.pad()) {
        pad_info = s.device;
        pad = &pad_info;
      }
    }
    // If the last used pad is no longer assigned, the first pad of player 0 decides which glyphs
    // are shown.
    for (const auto& s : slots) {
      if (!pad && !s.keyboard && s.player == 0) {
        pad_info = s.device;
        pad = &pad_info;
      }
    }
  }
  // Each hint starts where the measured width of the one before ends, so translations of any
  // length do not overlap.
  float x = list_left;
  const float hy = pmax.y - 30 * u;
  const float hm = hy + 8 * u;
  float w = ui::DrawConfirmGlyph(dl, title, ImVec2(x, hy), u, pad, t.enter, 255);
  ui::AddTextMiddleLeft(dl, body, 13 * u, ImVec2(x + w + 6 * u, hm), text(255), t.change);
  x += w + 6 * u + TextWidth(body, 13 * u, t.change) + 26 * u;
  w = ui::DrawCancelGlyph(dl, title, ImVec2(x, hy), u, pad, "Esc", 255);
  ui::AddTextMiddleLeft(dl, body, 13 * u, ImVec2(x + w + 6 * u, hm), text(255), t.back);
  x += w + 6 * u + TextWidth(body, 13 * u, t.back) + 26 * u;
  const float defaults_left = x;
  if (pad) {
    w = ui::DrawPadGlyph(dl, title, ImVec2(x + 8 * u, hy + 8 * u), 16 * u, ui::LookOf(*pad),
                         rex::input::PadControl::kX, 255, u);
  } else {
    w = ui::DrawConfirmGlyph(dl, title, ImVec2(x, hy), u, nullptr, "R", 255);
  }
  const bool armed = now < confirm_defaults_until_;
  const char* defaults_text = armed ? t.confirm : t.defaults;
  ui::AddTextMiddleLeft(dl, body, 13 * u, ImVec2(x + w + 6 * u, hm), armed ? accent(255) : text(255), defaults_text);
  const float defaults_right = x + w + 6 * u + TextWidth(body, 13 * u, defaults_text);

  // The click area uses the bounds just measured for this frame, so it fits the longer
  // confirmation text too. A mouse click counts as keyboard use and switches the hints to key
  // caps.
  if (clicked && mouse.x >= defaults_left && mouse.x < defaults_right && mouse.y >= hy - 4 * u &&
      mouse.y < hy + 20 * u) {
    last_input_.NoteKeyboard();
    Defaults();
  }
  if (clicked_row >= 0) {
    last_input_.NoteKeyboard();
    Change(clicked_row, click_direction);
  }
}

// Gives input and pointer back to the game and then reports how the menu ended. On the way to
// calibration the closing sound and the closed notice are left out, and the flag is set that puts
// the next menu on the brightness row.
void GraphicsMenu::OnClose() {
  if (assignment_) assignment_->SetBlocked(false, this);
  if (input_) input_->NeedPointer(false);
  if (to_calibration_) {
    g_reopen_focus = true;
    script::RequestBrightnessCalibration();
  } else {
    script::PlayMenuSound(MenuSound::kClose);
    script::GraphicsMenuClosed();
  }
  // Clears the owner's pointer only if it still names this menu, so one opened since is not lost.
  // A failed exchange writes to its first argument, which is why a local copy is passed.
  GraphicsMenu* self = this;
  if (owner_) owner_->compare_exchange_strong(self, nullptr);
}

}  // namespace tolva
