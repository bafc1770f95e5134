/*
 * Shows a panel over a darkened screen in which pads and the keyboard are handed from one player
 * to another. Each frame OnDraw first asks StaysOpen, then lets HandleInput apply the presses, and
 * draws only if none of them closed the menu, so the picture includes this frame's moves. A move
 * goes straight into the shared PlayerAssignment, so closing has nothing to commit or undo. The
 * constructor and OnClose bracket the menu's life with BeginEditing and EndEditing; while that
 * state lasts, LocalCoopNotices draws nothing and takes no presses.
 */
#include "online/local_coop_menu.h"

#include <SDL2/SDL_scancode.h>

#include <algorithm>

#include "online/menu_input.h"
#include "rex/ui/imgui_drawer.h"

namespace tolva {
using script::MenuSound;

namespace {

// The rows below fill these fields by position, so a field added or moved here has to be added or
// moved in every language too.
struct Texts {
  const char* title;
  const char* help;
  const char* unassigned;
  const char* player;  // %d: the player's number from 1
  const char* keyboard;
  const char* nobody;
  const char* move;
  const char* done;
  const char* enter;
  const char* back;
};

// InLanguage picks the row, so the order of the rows is the order of the language numbers. A
// missing row would still compile and leave null pointers at the end of the table. The player text
// keeps exactly one %d, but its place is free: Hungarian puts the number first.
constexpr Texts kTexts[kLanguages] = {
    {"LOCAL CO-OP", "Press left or right on a device to give it to another player.", "UNASSIGNED", "PLAYER %d",
     "Keyboard and mouse", "No device", "Move", "Done", "Esc", "Back"},
    {"ローカル協力", "デバイスで左右を押すと、別のプレイヤーに渡せます。", "未割り当て", "プレイヤー%d",
     "キーボードとマウス", "デバイスなし", "移動", "完了", "Esc", "戻る"},
    {"LOKALER KOOP", "Drücke links oder rechts auf einem Gerät, um es einem anderen Spieler zu geben.",
     "NICHT ZUGEWIESEN", "SPIELER %d", "Tastatur und Maus", "Kein Gerät", "Verschieben", "Fertig", "Esc", "Zurück"},
    {"COOP LOCALE", "Appuyez à gauche ou à droite sur un appareil pour le donner à un autre joueur.", "NON ATTRIBUÉ",
     "JOUEUR %d", "Clavier et souris", "Aucun appareil", "Déplacer", "Terminé", "Esc", "Retour"},
    {"COOPERATIVO LOCAL", "Pulsa izquierda o derecha en un dispositivo para dárselo a otro jugador.", "SIN ASIGNAR",
     "JUGADOR %d", "Teclado y ratón", "Sin dispositivo", "Mover", "Hecho", "Esc", "Volver"},
    {"COOP LOCALE", "Premi sinistra o destra su un dispositivo per darlo a un altro giocatore.", "NON ASSEGNATO",
     "GIOCATORE %d", "Tastiera e mouse", "Nessun dispositivo", "Sposta", "Fatto", "Esc", "Indietro"},
    {"로컬 협동", "장치에서 왼쪽이나 오른쪽을 누르면 다른 플레이어에게 넘깁니다.", "미할당", "플레이어 %d",
     "키보드와 마우스", "장치 없음", "이동", "완료", "Esc", "뒤로"},
    {"本機合作", "在裝置上按左或右，即可交給其他玩家。", "未指派", "玩家 %d", "鍵盤與滑鼠", "沒有裝置", "移動", "完成",
     "Esc", "返回"},
    {"COOP LOCAL", "Aperte para a esquerda ou direita num dispositivo para passá-lo a outro jogador.", "SEM DONO",
     "JOGADOR %d", "Teclado e mouse", "Nenhum dispositivo", "Mover", "Pronto", "Esc", "Voltar"},
    {"KOOPERACJA LOKALNA", "Naciśnij w lewo lub w prawo na urządzeniu, aby dać je innemu graczowi.", "NIEPRZYPISANE",
     "GRACZ %d", "Klawiatura i mysz", "Brak urządzenia", "Przenieś", "Gotowe", "Esc", "Wróć"},
    {"ЛОКАЛЬНЫЙ КООП", "Нажмите влево или вправо на устройстве, чтобы передать его другому игроку.", "НЕ НАЗНАЧЕНО",
     "ИГРОК %d", "Клавиатура и мышь", "Нет устройства", "Переместить", "Готово", "Esc", "Назад"},
    {"MÍSTNÍ KOOPERACE", "Stiskněte na zařízení doleva nebo doprava a předáte ho jinému hráči.", "NEPŘIŘAZENO",
     "HRÁČ %d", "Klávesnice a myš", "Žádné zařízení", "Přesunout", "Hotovo", "Esc", "Zpět"},
    {"HELYI KOOP", "Nyomj balra vagy jobbra egy eszközön, hogy egy másik játékosnak add.", "NINCS HOZZÁRENDELVE",
     "%d. JÁTÉKOS", "Billentyűzet és egér", "Nincs eszköz", "Mozgatás", "Kész", "Esc", "Vissza"},
};

}  // namespace

LocalCoopMenu::LocalCoopMenu(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input,
                             input::PlayerAssignment* assignment, std::uint32_t language, std::string gamertag,
                             ImFont* title_font, ImFont* body_font, LocalCoopMenu** owner)
    : MenuDialog(drawer, input, assignment, language, title_font, body_font, owner), gamertag_(std::move(gamertag)) {
  if (assignment_) assignment_->BeginEditing();
  online::PlayMenuSound(MenuSound::kOpen);
}

LocalCoopMenu::~LocalCoopMenu() = default;

// Ends the editing state that the constructor began. Without it Editing() would stay true and the
// notices would remain silent after the menu is gone.
void LocalCoopMenu::OnClose() {
  MenuDialog::OnClose();
  if (assignment_) assignment_->EndEditing();
}

// Passes a device one column over, -1 to the left and 1 to the right. When the assignment refuses
// the move, there is no sound and the glow stays with the device moved before; otherwise moved_at_
// starts the 0.6 second glow in Draw.
bool LocalCoopMenu::MoveDevice(rex::input::DeviceId id, int direction) {
  if (!assignment_->Move(id, direction)) return false;
  online::PlayMenuSound(direction < 0 ? MenuSound::kLeft : MenuSound::kRight);
  moved_ = id;
  moved_at_ = Now();
  return true;
}

// Applies the moves of all pads and of the keyboard, and returns true when the menu is to close. A
// close does not cut the loops short, so a move made in the same frame still counts.
bool LocalCoopMenu::HandleInput() {
  bool close = false;
  for (const auto& pad :
       online::ReadPads(input_, assignment_->Slots(), previous_buttons_, online::kStickHorizontal, &last_input_)) {
    const std::uint16_t p = pad.pressed;
    // Left wins when both directions arrive in one frame, so a device moves at most one column per
    // reading.
    if (p & online::kLeft) {
      MoveDevice(pad.id, -1);
    } else if (p & online::kRight) {
      MoveDevice(pad.id, 1);
    }
    // B closes just as A and Start do: the moves are already in force, so there is nothing to
    // cancel.
    if (p & (online::kA | online::kB | online::kStart)) close = true;
  }
  last_input_.NoteKeyboard();
  // The slots are asked for again because the pads above may just have changed them. Key presses
  // carry no device id, so the arrows and A/D act on the slot marked as keyboard, and without such
  // a slot they do nothing.
  for (const auto& slot : assignment_->Slots()) {
    if (!slot.keyboard) continue;
    if (online::KeyPressed(SDL_SCANCODE_LEFT) || online::KeyPressed(SDL_SCANCODE_A)) {
      MoveDevice(slot.device.id, -1);
    } else if (online::KeyPressed(SDL_SCANCODE_RIGHT) || online::KeyPressed(SDL_SCANCODE_D)) {
      MoveDevice(slot.device.id, 1);
    }
  }
  if (online::KeyPressed(SDL_SCANCODE_RETURN) || online::KeyPressed(SDL_SCANCODE_KP_ENTER) ||
      online::KeyPressed(SDL_SCANCODE_ESCAPE))
    close = true;
  return close;
}

// On closing, this frame ends without a drawing; closing_ carries the request over to the base
// dialog.
void LocalCoopMenu::OnDraw(ImGuiIO& io) {
  if (!StaysOpen()) return;
  if (HandleInput()) {
    online::PlayMenuSound(MenuSound::kAccept);
    closing_ = true;
    return;
  }
  Draw(io);
}

void LocalCoopMenu::Draw(ImGuiIO& io) {
  using namespace kitobj028;
  const TimePoint now = Now();
  // Fades in over 0.18 seconds from opened_: after 0.09 seconds fade is 0.5 and the alpha a is
  // 127.
  const float fade = std::min(std::chrono::duration<float>(now - opened_).count() / 0.18f, 1.0f);
  const int a = static_cast<int>(255 * fade);
  ImFont* title_font = title_font_ ? title_font_ : ImGui::GetFont();
  ImFont* body_font = body_font_ ? body_font_ : ImGui::GetFont();
  const auto texts = InLanguage(kTexts, language_);
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  // Only the top byte, the alpha, is set, which gives black at 150 of 255 once the fade is
  // complete.
  dl->AddRectFilled(ImVec2(0, 0), io.DisplaySize, static_cast<ImU32>(150 * fade) << 24);
  // One copy serves all columns, so a device cannot turn up in two of them within a frame.
  const auto slots = assignment_->Slots();
  const int players = assignment_->AvailablePlayers();
  // The extra column is the one for devices without a player.
  const int columns = players + 1;
  const float u = GameAreaOf(io.DisplaySize).unit;
  const float margin = 30 * u;
  const float column_width = 176 * u;
  const float gap = 12 * u;
  // There is one gap fewer than columns, hence players * gap. With two players that is 2 * 12 + 3
  // * 176 + 2 * 30 = 612 units.
  const float width = players * gap + columns * column_width + 2 * margin;
  const float height = 382 * u;
  const ImVec2 min((io.DisplaySize.x - width) / 2, (io.DisplaySize.y - height) / 2);
  const ImVec2 max(min.x + width, min.y + height);
  DrawCutPanel(dl, min, max, 14 * u, Panel(static_cast<int>(240 * fade)), SteelLine(a), u);
  dl->AddText(rex::ui::FontForSize(title_font, 26 * u), 26 * u, ImVec2(min.x + margin, min.y + 20 * u), Accent(a),
              texts.title);
  dl->AddLine(ImVec2(min.x + margin, min.y + 62 * u), ImVec2(max.x - margin, min.y + 62 * u),
              Accent(static_cast<int>(200 * fade)), 1.25f * u);
  dl->AddText(body_font, 13 * u, ImVec2(min.x + margin, min.y + 72 * u), TextDim(a),
              Fit(body_font, 13 * u, texts.help, width - 2 * margin).c_str());
  // Falls from 1 at the move to 0 after 0.6 seconds, so it is 0.5 after 0.3. Until something has
  // been moved it stays 0, as moved_at_ has no meaning yet.
  float glow = 0;
  if (moved_ != rex::input::DeviceId::kInvalid)
    glow = std::max(0.0f, 1 - std::chrono::duration<float>(now - moved_at_).count() / 0.6f);
  const float columns_top = min.y + 102 * u;
  // Column c shows the slots whose player is c - 1: column 0 takes player -1, the unassigned
  // devices, and column 1 takes player 0, who is labelled 1.
  for (int c = 0; c <= players; ++c) {
    const float left = min.x + margin + c * (column_width + gap);
    const float right = left + column_width;
    DrawCutPanel(dl, ImVec2(left, columns_top), ImVec2(right, columns_top + 48 * u), 8 * u, Steel(a), SteelLine(a), u);
    const std::string title = c == 0 ? texts.unassigned : online::FormatNumber(texts.player, c, 48);
    dl->AddText(title_font, 14 * u, ImVec2(left + 12 * u, columns_top + 8 * u), c == 0 ? TextDim(a) : Accent(a),
                title.c_str());
    if (c > 0) {
      // 152 is the column's 176 units less 12 at either side.
      dl->AddText(body_font, 12.5f * u, ImVec2(left + 12 * u, columns_top + 27 * u), Text(a),
                  Fit(body_font, 12.5f * u, input::LocalPlayerName(gamertag_, c - 1), 152 * u).c_str());
    }
    // The header is 48 units high with 10 below it; the cards then follow every 58 units, 50 for
    // the card and 8 between.
    float card_top = columns_top + 58 * u;
    bool any = false;
    for (const auto& slot : slots) {
      if (slot.player != c - 1) continue;
      any = true;
      const bool glowing = glow > 0 && slot.device.id == moved_;
      // The border of the moved device starts at alpha 255 and sinks to 120, then changes to the
      // plain steel line. Halfway, at glow 0.5, it is 187, before the menu's own fade is applied.
      DrawCutPanel(dl, ImVec2(left, card_top), ImVec2(right, card_top + 50 * u), 6 * u, PanelSolid(a),
                   glowing ? Accent(static_cast<int>(fade * static_cast<int>(120 + 135 * glow))) : SteelLine(a),
                   glowing ? 1.6f * u : u);
      const ImVec2 icon(left + 32 * u, card_top + 25 * u);
      if (slot.keyboard) {
        DrawKeyboardIcon(dl, icon, 26 * u, (static_cast<ImU32>(a) << 24) | 0xBCC4C8u,
                         (static_cast<ImU32>(a) << 24) | 0x3A3430u);
      } else {
        DrawControllerIcon(dl, icon, 26 * u, LookOf(slot.device), a);
      }
      // The name starts 62 units into the card and may take 106, which leaves 8 free at the right
      // edge.
      AddTextMiddleLeft(dl, body_font, 12.5f * u, ImVec2(left + 62 * u, card_top + 25 * u), Text(a),
                        Fit(body_font, 12.5f * u, slot.keyboard ? texts.keyboard : slot.device.name, 106 * u).c_str());
      card_top += 58 * u;
    }
    if (!any) dl->AddText(body_font, 12 * u, ImVec2(left + 12 * u, columns_top + 64 * u), TextFaint(a), texts.nobody);
  }
  const float hints_y = max.y - 30 * u;
  DrawArrow(dl, ImVec2(min.x + margin + 5 * u, hints_y + 8 * u), 10 * u, true, Accent(a));
  DrawArrow(dl, ImVec2(min.x + margin + 19 * u, hints_y + 8 * u), 10 * u, false, Accent(a));
  AddTextMiddleLeft(dl, body_font, 13 * u, ImVec2(min.x + margin + 30 * u, hints_y + 8 * u), Text(a), texts.move);
  // The second hint starts after the measured width of the first, since the word for moving
  // differs in length between languages.
  const float gx =
      min.x + margin + 30 * u + body_font->CalcTextSizeA(13 * u, FLT_MAX, 0, texts.move).x + 26 * u;
  // Without a pad to show, the hint becomes the Esc key with "Back"; with one it is that pad's
  // confirm button with "Done". The glyph's returned width places the label.
  const rex::input::DeviceInfo* pad = online::GlyphPad(last_input_, slots, false);
  const float w = DrawConfirmGlyph(dl, title_font, ImVec2(gx, hints_y), u, pad, texts.enter, a);
  AddTextMiddleLeft(dl, body_font, 13 * u, ImVec2(gx + w + 6 * u, hints_y + 8 * u), Text(a),
                    pad ? texts.done : texts.back);
}

}  // namespace tolva
