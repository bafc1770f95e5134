/*
 * A menu for typing, pasting or picking an eight-character room code and joining that room. Each
 * frame OnDraw reads input, lets Step advance the state, and draws if Step allows it. Join starts
 * the attempt and sets joining_; Step then polls the service until it connects or fails. Closing
 * takes two stages: closing_ is set first, and the dialog goes away once the input that closed it
 * has been released. going_back_ separates a cancel, which leaves the room, from a successful
 * join, which keeps it.
 */
#include "online/join_by_code.h"

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <cstring>

#include "online/menu_input.h"
#include "online/room_overlay.h"
#include "rex/system/xam/vastrel.h"

namespace tolva {
namespace vastrel = rex::system::xam::vastrel;
using script::MenuSound;

namespace {

// The digits and the letters without I, L, O and U. The key rows below hold the same 32
// characters; a key outside this set would do nothing when pressed.
constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr std::size_t kCodeLength = 8;
constexpr const char* kKeyRows[4] = {"1234567890", "ABCDEFGHJK", "MNPQRSTVWX", "YZ"};
// Four rows of characters and a fifth with the delete, back and join keys.
constexpr int kRowCount = 5;
constexpr float kFadeSeconds = 0.18f;

// The table below fills these fields by position, and they all have the same type, so a reordered
// field would show the wrong caption without a compile error.
struct Texts {
  const char* title;
  const char* help;
  const char* erase;
  const char* back;
  const char* join;
  const char* press;
  const char* type;
  const char* joining;
  const char* incomplete;
};

constexpr Texts kTexts[kLanguages] = {
    {"JOIN BY CODE", "Type the code of the room the host gave you.", "DELETE", "BACK", "JOIN", "Press",
     "Type the code", "Joining the room…", "The code has 8 characters"},
    {"コードで参加", "ホストから受け取ったルームのコードを入力してください。", "削除", "戻る", "参加", "決定",
     "コードを入力", "ルームに参加しています…", "コードは8文字です"},
    {"PER CODE BEITRETEN", "Gib den Code des Raums ein, den dir der Host gegeben hat.", "LÖSCHEN", "ZURÜCK",
     "BEITRETEN", "Drücken", "Code eingeben", "Raum wird betreten…", "Der Code hat 8 Zeichen"},
    {"REJOINDRE PAR CODE", "Tapez le code du salon que l'hôte vous a donné.", "EFFACER", "RETOUR", "REJOINDRE",
     "Appuyer", "Tapez le code", "Connexion au salon…", "Le code a 8 caractères"},
    {"UNIRSE CON CÓDIGO", "Escribe el código de la sala que te dio el anfitrión.", "BORRAR", "VOLVER", "UNIRSE",
     "Pulsar", "Escribe el código", "Entrando en la sala…", "El código tiene 8 caracteres"},
    {"ENTRA CON CODICE", "Scrivi il codice della stanza che ti ha dato l'host.", "CANCELLA", "INDIETRO", "ENTRA",
     "Premi", "Scrivi il codice", "Ingresso nella stanza…", "Il codice ha 8 caratteri"},
    {"코드로 참가", "호스트에게 받은 방 코드를 입력하세요.", "지우기", "뒤로", "참가", "누르기", "코드 입력",
     "방에 참가하는 중…", "코드는 8자입니다"},
    {"以代碼加入", "輸入主持人給你的房間代碼。", "刪除", "返回", "加入", "按下", "輸入代碼", "正在加入房間…",
     "代碼共有 8 個字元"},
    {"ENTRAR COM CÓDIGO", "Digite o código da sala que o anfitrião passou.", "APAGAR", "VOLTAR", "ENTRAR",
     "Pressionar", "Digite o código", "Entrando na sala…", "O código tem 8 caracteres"},
    {"DOŁĄCZ KODEM", "Wpisz kod pokoju, który dał ci gospodarz.", "USUŃ", "WRÓĆ", "DOŁĄCZ", "Naciśnij",
     "Wpisz kod", "Dołączanie do pokoju…", "Kod ma 8 znaków"},
    {"ВХОД ПО КОДУ", "Введите код комнаты, который дал вам хост.", "СТЕРЕТЬ", "НАЗАД", "ВОЙТИ", "Нажать",
     "Введите код", "Вход в комнату…", "В коде 8 символов"},
    {"PŘIPOJIT KÓDEM", "Napište kód místnosti, který vám dal hostitel.", "SMAZAT", "ZPĚT", "PŘIPOJIT", "Stiskněte",
     "Napište kód", "Připojování k místnosti…", "Kód má 8 znaků"},
    {"CSATLAKOZÁS KÓDDAL", "Írd be a szoba kódját, amelyet a házigazda adott.", "TÖRLÉS", "VISSZA", "CSATLAKOZÁS",
     "Nyomd meg", "Írd be a kódot", "Csatlakozás a szobához…", "A kód 8 karakterből áll"},
};

// Counts bytes, which is right while the rows are plain ASCII. Row 4 has the three action keys.
int RowLength(int row) { return row < 4 ? static_cast<int>(std::strlen(kKeyRows[row])) : 3; }

bool InAlphabet(char c) { return kAlphabet.find(c) != std::string_view::npos; }

}  // namespace

JoinByCodeMenu::JoinByCodeMenu(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input,
                               input::PlayerAssignment* assignment, std::uint32_t language, ImFont* title_font,
                               ImFont* body_font, JoinByCodeMenu** owner)
    : MenuDialog(drawer, input, assignment, language, title_font, body_font, owner) {
  online::PlayMenuSound(MenuSound::kOpen);
}

JoinByCodeMenu::~JoinByCodeMenu() = default;

// Shared by the keyboard and the on-screen keys. The character is normalised first, then dropped
// if it is not in the alphabet or the code is full. A dropped character leaves the error message
// standing.
void JoinByCodeMenu::Type(char c) {
  const std::string normal = vastrel::NormalizeCode(std::string(1, c));
  if (normal.size() != 1 || !InAlphabet(normal[0]) || code_.size() >= kCodeLength) return;
  code_ += normal;
  error_.clear();
}

void JoinByCodeMenu::Erase() {
  if (!code_.empty()) code_.pop_back();
  error_.clear();
}

// Replaces the code rather than adding to it. Null text changes nothing, but text with no usable
// character empties the code. Characters outside the alphabet are skipped without using up a
// place, and reading stops at eight.
void JoinByCodeMenu::Paste(const char* text) {
  if (!text) return;
  code_.clear();
  for (char c : vastrel::NormalizeCode(text)) {
    if (code_.size() >= kCodeLength) break;
    if (InAlphabet(c)) code_ += c;
  }
  error_.clear();
}

// Starts the attempt without waiting for it. JoinGame returns an error key if it could not start,
// and an empty string otherwise; from then on Step follows the progress. An invalid code never
// reaches the service.
void JoinByCodeMenu::Join() {
  if (!vastrel::IsValidCode(code_)) {
    error_ = InLanguage(kTexts, language_).incomplete;
    return;
  }
  error_.clear();
  const std::string key = vastrel::JoinGame(code_);
  if (!key.empty()) {
    error_ = VastrelErrorText(language_, key);
  } else {
    joining_ = true;
  }
}

// Moves the focus without wrapping at the edges. The sound follows where the focus really went, so
// a push against an edge is silent, and a change of row decides it even if the column shifted too.
void JoinByCodeMenu::MoveFocus(int rows, int columns) {
  const int row = focus_row_;
  const int column = focus_column_;
  if (rows != 0) {
    // Rows differ in length, so the middle of the key is kept as a share of the row, measured
    // before the row changes. From column 7 of ten, 7.5 / 10 = 0.75 gives column 1 of the two in
    // "YZ"; going back up, 1.5 / 2 gives column 7 again.
    const float place = (focus_column_ + 0.5f) / RowLength(focus_row_);
    focus_row_ = std::clamp(focus_row_ + rows, 0, kRowCount - 1);
    focus_column_ = std::clamp(static_cast<int>(place * RowLength(focus_row_)), 0, RowLength(focus_row_) - 1);
  }
  focus_column_ = std::clamp(focus_column_ + columns, 0, RowLength(focus_row_) - 1);
  if (focus_row_ > row) {
    online::PlayMenuSound(MenuSound::kDown);
  } else if (focus_row_ < row) {
    online::PlayMenuSound(MenuSound::kUp);
  } else if (focus_column_ < column) {
    online::PlayMenuSound(MenuSound::kLeft);
  } else if (focus_column_ > column) {
    online::PlayMenuSound(MenuSound::kRight);
  }
}

void JoinByCodeMenu::PressFocused() {
  // Handled apart for its own sound. It sets the closing flags directly, so Step goes to its
  // closing branch in the same frame and does not play the back sound a second time.
  if (focus_row_ == 4 && focus_column_ == kBack) {
    online::PlayMenuSound(MenuSound::kBack);
    closing_ = true;
    going_back_ = true;
    return;
  }
  online::PlayMenuSound(MenuSound::kAccept);
  if (focus_row_ < 4) {
    Type(kKeyRows[focus_row_][focus_column_]);
  } else if (focus_column_ == kDelete) {
    Erase();
  } else {
    Join();
  }
}

// Applies the input of this frame and returns whether closing was asked for; Step does the
// closing. Pads come first, then the keyboard.
bool JoinByCodeMenu::HandleInput() {
  bool close = false;
  if (assignment_ && input_) {
    for (const auto& pad : online::ReadPads(input_, assignment_->Slots(), previous_buttons_, online::kStickBoth,
                                            &last_input_)) {
      const std::uint16_t p = pad.pressed;
      if (p & online::kB) close = true;
      // Comes after the check for B, so an attempt under way can still be cancelled while other
      // buttons are ignored.
      if (joining_) continue;
      if (p & online::kUp) MoveFocus(-1, 0);
      if (p & online::kDown) MoveFocus(1, 0);
      if (p & online::kLeft) MoveFocus(0, -1);
      if (p & online::kRight) MoveFocus(0, 1);
      if (p & online::kA) PressFocused();
      if ((p & online::kX) && !code_.empty()) {
        online::PlayMenuSound(MenuSound::kBack);
        Erase();
      }
      if (p & online::kStart) {
        online::PlayMenuSound(MenuSound::kAccept);
        Join();
      }
    }
  }
  // After the pads, so that keyboard use in the same frame wins the choice of icons.
  last_input_.NoteKeyboard();
  // ImGui::GetIO needs a context; a close asked for on a pad still gets through.
  if (!ImGui::GetCurrentContext()) return close;
  const ImGuiIO& io = ImGui::GetIO();
  if (online::KeyPressed(SDL_SCANCODE_ESCAPE)) close = true;
  if (joining_) return close;
  // With the paste chord the letter loop is skipped, or the V would also be typed into the pasted
  // code.
  if ((io.KeyCtrl || io.KeySuper) && online::KeyPressed(SDL_SCANCODE_V)) {
    Paste(ImGui::GetClipboardText());
  } else {
    // SDL numbers the letter scancodes in order from A to Z. Letters outside the alphabet are sent
    // as well and left to Type.
    for (int k = 0; k < 26; ++k)
      if (online::KeyPressed(SDL_SCANCODE_A + k, true)) Type(static_cast<char>('A' + k));
    for (int k = 0; k < 10; ++k) {
      // SDL places 0 after 9 in both the number row and the keypad: k = 0 is '1', k = 8 is '9' and
      // k = 9 is '0'.
      const char digit = static_cast<char>(k == 9 ? '0' : '1' + k);
      if (online::KeyPressed(SDL_SCANCODE_1 + k, true) || online::KeyPressed(SDL_SCANCODE_KP_1 + k, true))
        Type(digit);
    }
  }
  if (online::KeyPressed(SDL_SCANCODE_BACKSPACE, true)) Erase();
  if (online::KeyPressed(SDL_SCANCODE_RETURN) || online::KeyPressed(SDL_SCANCODE_KP_ENTER)) {
    online::PlayMenuSound(MenuSound::kAccept);
    Join();
  }
  return close;
}

// Advances the state by one frame and returns whether the menu should be drawn. Closing is checked
// before all else, so a menu on its way out takes no further result from the service.
bool JoinByCodeMenu::Step(bool close_asked) {
  if (closing_) {
    // A cancel during an attempt leaves the room. Clearing joining_ makes this happen once,
    // although this branch may run for many frames while the button is held.
    if (going_back_ && joining_) {
      vastrel::Leave();
      joining_ = false;
    }
    std::vector<rex::input::DeviceId> pads;
    if (assignment_) pads = online::PadIds(assignment_->Slots());
    // Closing while the button is still down would let the same press reach what lies under the
    // menu.
    if (!kitobj028::CloseInputHeld(input_, pads)) Close();
    return false;
  }
  if (close_asked) {
    online::PlayMenuSound(MenuSound::kBack);
    closing_ = true;
    going_back_ = true;
    return false;
  }
  if (joining_) {
    const vastrel::Status status = vastrel::GetStatus();
    // going_back_ stays false here, so the closing branch does not leave the room just joined.
    if (status.state == vastrel::State::kConnected) {
      online::JoinSystemLinkPartyInRoom();
      closing_ = true;
      return false;
    }
    // The code is kept, so the player can correct it and try again. Other states just go on
    // waiting.
    if (status.state == vastrel::State::kFailed || status.state == vastrel::State::kOffline) {
      joining_ = false;
      error_ = VastrelErrorText(language_, status.error);
    }
  }
  return true;
}

void JoinByCodeMenu::OnDraw(ImGuiIO& io) {
  // Once closing, input is no longer read, but Step still runs to wait for the release.
  const bool close = closing_ ? false : HandleInput();
  if (Step(close)) Draw(io);
}

// Draws from the current state and changes none of it. Sizes are in design units times u, the unit
// of the game area. A null pad selects the keyboard layout, without on-screen keys.
void JoinByCodeMenu::Draw(ImGuiIO& io) {
  using namespace kitobj028;
  const auto texts = InLanguage(kTexts, language_);
  // Goes from 0 to 1 and stays there: 0.09 seconds after opening it is 0.5, which gives an alpha
  // of 127.
  const float fade = std::min(1.0f, std::chrono::duration<float>(Now() - opened_).count() / kFadeSeconds);
  const int a = static_cast<int>(255 * fade);
  std::vector<input::PlayerAssignment::Slot> slots;
  if (assignment_) slots = assignment_->Slots();
  const rex::input::DeviceInfo* pad = online::GlyphPad(last_input_, slots, true);
  const PadLook look = pad ? LookOf(*pad) : kGeneric;
  const GameArea area = GameAreaOf(io.DisplaySize);
  const float u = area.unit;
  ImFont* title_font = title_font_ ? title_font_ : ImGui::GetFont();
  ImFont* body_font = body_font_ ? body_font_ : ImGui::GetFont();
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  auto color = [&](ImU32 rgb, int alpha) { return (static_cast<ImU32>(alpha) << 24) | rgb; };

  const float width = 520 * u;
  // The on-screen keys add five rows of 34, four gaps of 6 and a margin of 18 to the base height:
  // 462 units against 250.
  const ImVec2 size(520, pad ? 5 * 34 + 4 * 6 + 250 + 18 : 250);
  const auto [min, max] = online::DrawMenuPanel(dl, io.DisplaySize, area, size, fade, title_font, texts.title);
  dl->AddText(body_font, 13 * u, ImVec2(min.x + 30 * u, min.y + 72 * u), color(0x909CA2, a),
              Fit(body_font, 13 * u, texts.help, width - 60 * u).c_str());
  // Eight boxes with a dash after the fourth.
  const float row_width = 398 * u;
  // 398 is eight boxes of 40, seven gaps of 8 and 22 more for the dash. Changing a step in the
  // loop means changing this sum, or the row is no longer centred.
  float x = min.x + (width - row_width) / 2;
  const float box_top = min.y + 104 * u;
  for (std::size_t i = 0; i < kCodeLength; ++i) {
    // Marks the next box to fill; a full code has no cursor, because i never reaches 8.
    const bool cursor = i == code_.size() && !joining_;
    DrawCutPanel(dl, ImVec2(x, box_top), ImVec2(x + 40 * u, box_top + 40 * u), 5 * u, color(0x2F2A26, a),
                 color(cursor ? 0x1CB8FF : 0x423B36, a), cursor ? 1.8f * u : u);
    if (i < code_.size()) {
      const char c[2] = {code_[i], 0};
      AddTextCentered(dl, title_font, 22 * u, ImVec2(x + 20 * u, box_top + 20 * u), color(0xDAE6EC, a), c);
    }
    x += 48 * u;
    if (i == 3) {
      dl->AddLine(ImVec2(x - 8 * u + 11 * u - 4 * u, box_top + 20 * u), ImVec2(x - 8 * u + 11 * u + 4 * u, box_top + 20 * u),
                  color(0x909CA2, a), 2 * u);
      x += 22 * u;
    }
  }
  const float status_y = box_top + 40 * u + 16 * u;
  // Both messages use the same line, and progress goes before an error.
  if (joining_) {
    dl->AddText(body_font, 13 * u, ImVec2(min.x + 30 * u, status_y), color(0xDAE6EC, a), texts.joining);
  } else if (!error_.empty()) {
    dl->AddText(body_font, 13 * u, ImVec2(min.x + 30 * u, status_y), color(0x8888FF, a), error_.c_str());
  }
  if (pad) {
    float y = status_y + 30 * u;
    // Indexed by column in the last row, so both arrays must keep the order of the key columns
    // that PressFocused tests.
    const char* labels[3] = {texts.erase, texts.back, texts.join};
    const rex::input::PadControl controls[3] = {rex::input::PadControl::kX, rex::input::PadControl::kB,
                                                rex::input::PadControl::kStart};
    for (int r = 0; r < kRowCount; ++r) {
      const int length = RowLength(r);
      // The three wide keys fill the width of a ten-key row: 10 * 34 + 9 * 6 = 394, and without
      // two gaps of 6 each gets a third of 382.
      const float key_w = r < 4 ? 34 * u : (394 - 12) * u / 3;
      const float total = length * key_w + (length - 1) * 6 * u;
      float kx = min.x + (width - total) / 2;
      for (int c = 0; c < length; ++c) {
        const bool focused = !joining_ && r == focus_row_ && c == focus_column_;
        const ImVec2 kmin(kx, y);
        const ImVec2 kmax(kx + key_w, y + 34 * u);
        dl->AddRectFilled(kmin, kmax, color(focused ? 0x1CB8FF : 0x2F2A26, a), 4 * u);
        dl->AddRect(kmin, kmax, color(focused ? 0x1CB8FF : 0x423B36, a), 4 * u, 0, u);
        const ImU32 text = color(focused ? 0x191614 : 0xDAE6EC, a);
        if (r < 4) {
          const char label[2] = {kKeyRows[r][c], 0};
          AddTextCentered(dl, title_font, 18 * u, ImVec2(kx + key_w / 2, y + 17 * u), text, label);
        } else {
          // The start glyph gets 2.4 times the width of the others. Glyph, gap and label are then
          // centred in the key as one group.
          const float glyph_w = (c == kJoin ? 2.4f * 18 : 18) * u;
          const float label_w = title_font->CalcTextSizeA(14 * u, FLT_MAX, 0, labels[c]).x;
          const float gx = kx + (key_w - glyph_w - 6 * u - label_w) / 2;
          DrawPadGlyph(dl, title_font, ImVec2(gx + glyph_w / 2, y + 17 * u), 18 * u, look, controls[c], a, u);
          AddTextMiddleLeft(dl, title_font, 14 * u, ImVec2(gx + glyph_w + 6 * u, y + 17 * u), text, labels[c]);
        }
        kx += key_w + 6 * u;
      }
      y += 40 * u;
    }
  }
  // Hints.
  float hx = min.x + 30 * u;
  const float hy = max.y - 30 * u;
  if (!pad) {
    AddTextMiddleLeft(dl, body_font, 13 * u, ImVec2(hx, hy + 8 * u), color(0x909CA2, a), texts.type);
    hx += body_font->CalcTextSizeA(13 * u, FLT_MAX, 0, texts.type).x + 20 * u;
  }
  // Draws one glyph with its caption and moves hx past both, so the order of the calls is the
  // order on screen. A pad uses the control and ignores the key name; the keyboard does the
  // reverse.
  auto hint = [&](rex::input::PadControl control, const char* key, const char* caption) {
    if (pad) {
      // This glyph is placed by its centre, hence the shift of 9, half its height of 18.
      hx += DrawPadGlyph(dl, title_font, ImVec2(hx + 9 * u, hy + 8 * u), 18 * u, look, control, a, u);
    } else {
      hx += DrawConfirmGlyph(dl, title_font, ImVec2(hx, hy), u, nullptr, key, a);
    }
    hx += 6 * u;
    AddTextMiddleLeft(dl, body_font, 13 * u, ImVec2(hx, hy + 8 * u), color(0xDAE6EC, a), caption);
    hx += body_font->CalcTextSizeA(13 * u, FLT_MAX, 0, caption).x + 20 * u;
  };
  const char* back = texts.back;
  // Going back is the one action HandleInput accepts during an attempt, so no other is offered.
  if (joining_) {
    hint(rex::input::PadControl::kB, "Esc", back);
  } else if (pad) {
    hint(rex::input::PadControl::kA, "", texts.press);
    hint(rex::input::PadControl::kB, "", back);
  } else {
    hint(rex::input::PadControl::kA, "Enter", texts.join);
    hint(rex::input::PadControl::kX, "Backspace", texts.erase);
    hint(rex::input::PadControl::kB, "Esc", back);
  }
}

}  // namespace tolva
