/*
 * Puts notices over the game when a player's controller is lost, when a new controller belongs to
 * nobody, and when the system does not let the game read one. OnDraw compares the assignment's
 * slots with what it remembered from earlier frames, then stacks the panels: lost controllers near
 * the top centre, the other two kinds at the top right. While a lost controller's notice is up,
 * TakeOverWithUnassigned lets an unassigned pad join that player with a press of A. During editing
 * in the local co-op menu new devices are still noted, but nothing is shown or taken over.
 */
#include "online/local_coop_notices.h"

#include <algorithm>

#include "online/coop_ui_kit.h"
#include "online/menu_input.h"
#include "rex/input/controller_devices.h"
#include "rex/memory/endian.h"

// A non-empty value is added to the results of the search in OnDraw, so it can take up to five
// seconds to act. It enters under the fixed path "debug" and is therefore announced once; a
// different name set afterwards brings no second notice.
REX_DEFINE_FLAG(std::string, debug_unreadable_controller_notice, "", "Tolva/Debug",
                "Shows the notice of a controller the system does not let the game read, with this name, as if such a "
                "controller were connected: to check the notice on any system");

namespace tolva {

namespace {

// reconnect and reconnect_tail are the two halves of one sentence with the button's picture drawn
// between them, so each translation has to be split where its own word order wants the button.
struct Texts {
  const char* disconnected;
  const char* player;  // %d: the player's number from 1
  const char* reconnect;
  const char* reconnect_tail;
  const char* connected;
  const char* assign;
  const char* unreadable;
  const char* unreadable_why;
  const char* unreadable_fix;
};

// The rows stand in the same language order as those of the local co-op menu, because both tables
// are read through InLanguage with the same kind of language number.
constexpr Texts kTexts[kLanguages] = {
    {"CONTROLLER DISCONNECTED", "PLAYER %d", "Reconnect the controller, or press", "on another controller to use it.",
     "CONTROLLER CONNECTED", "Give it to a player in Options > Local co-op.", "CONTROLLER NOT AVAILABLE",
     "The system does not let the game read it.", "Install your system's controller udev rules, then plug it in again."},
    {"コントローラーが切断されました", "プレイヤー%d", "コントローラーを再接続するか、別のコントローラーで",
     "を押してください。", "コントローラーが接続されました", "オプション > ローカル協力 でプレイヤーに割り当ててください。",
     "コントローラーを使用できません", "システムがゲームによる読み取りを許可していません。",
     "システムのコントローラー用udevルールを入れてから、接続し直してください。"},
    {"CONTROLLER GETRENNT", "SPIELER %d", "Schließe den Controller wieder an oder drücke",
     "auf einem anderen Controller, um ihn zu nutzen.", "CONTROLLER VERBUNDEN",
     "Gib ihn unter Optionen > Lokaler Koop einem Spieler.", "CONTROLLER NICHT VERFÜGBAR",
     "Das System lässt das Spiel ihn nicht lesen.",
     "Installiere die udev-Regeln für Controller deines Systems und stecke ihn neu ein."},
    {"MANETTE DÉCONNECTÉE", "JOUEUR %d", "Reconnectez la manette ou appuyez sur",
     "sur une autre manette pour l'utiliser.", "MANETTE CONNECTÉE",
     "Donnez-la à un joueur dans Options > Coop locale.", "MANETTE INDISPONIBLE",
     "Le système ne laisse pas le jeu la lire.",
     "Installez les règles udev des manettes de votre système, puis rebranchez-la."},
    {"MANDO DESCONECTADO", "JUGADOR %d", "Vuelve a conectar el mando o pulsa", "en otro mando para usarlo.",
     "MANDO CONECTADO", "Dáselo a un jugador en Opciones > Cooperativo local.", "MANDO NO DISPONIBLE",
     "El sistema no deja que el juego lo lea.",
     "Instala las reglas udev de mandos de tu sistema y vuelve a conectarlo."},
    {"CONTROLLER SCOLLEGATO", "GIOCATORE %d", "Ricollega il controller o premi", "su un altro controller per usarlo.",
     "CONTROLLER COLLEGATO", "Assegnalo a un giocatore in Opzioni > Coop locale.", "CONTROLLER NON DISPONIBILE",
     "Il sistema non permette al gioco di leggerlo.",
     "Installa le regole udev dei controller del tuo sistema, poi ricollegalo."},
    {"컨트롤러 연결 끊김", "플레이어 %d", "컨트롤러를 다시 연결하거나 다른 컨트롤러에서", "버튼을 눌러 사용하세요.",
     "컨트롤러 연결됨", "옵션 > 로컬 협동에서 플레이어에게 지정하세요.", "컨트롤러를 사용할 수 없음",
     "시스템이 게임의 읽기를 허용하지 않습니다.", "시스템의 컨트롤러 udev 규칙을 설치한 뒤 다시 연결하세요."},
    {"控制器已中斷連線", "玩家 %d", "請重新連接控制器，或在另一個控制器上按", "以使用它。", "控制器已連線",
     "請在 選項 > 本機合作 中指派給玩家。", "無法使用控制器", "系統不允許遊戲讀取它。",
     "請安裝系統的控制器 udev 規則，然後重新插上。"},
    {"CONTROLE DESCONECTADO", "JOGADOR %d", "Reconecte o controle ou aperte", "em outro controle para usá-lo.",
     "CONTROLE CONECTADO", "Passe-o a um jogador em Opções > Coop local.", "CONTROLE INDISPONÍVEL",
     "O sistema não deixa o jogo lê-lo.", "Instale as regras udev de controles do seu sistema e conecte-o de novo."},
    {"KONTROLER ODŁĄCZONY", "GRACZ %d", "Podłącz kontroler ponownie lub naciśnij", "na innym kontrolerze, aby go użyć.",
     "KONTROLER PODŁĄCZONY", "Przypisz go graczowi w Opcje > Kooperacja lokalna.", "KONTROLER NIEDOSTĘPNY",
     "System nie pozwala grze go odczytać.", "Zainstaluj reguły udev kontrolerów w systemie i podłącz go ponownie."},
    {"КОНТРОЛЛЕР ОТКЛЮЧЁН", "ИГРОК %d", "Подключите контроллер снова или нажмите",
     "на другом контроллере, чтобы играть им.", "КОНТРОЛЛЕР ПОДКЛЮЧЁН",
     "Назначьте его игроку в Настройки > Локальный кооп.", "КОНТРОЛЛЕР НЕДОСТУПЕН",
     "Система не даёт игре читать его.", "Установите правила udev для контроллеров и подключите его заново."},
    {"OVLADAČ ODPOJEN", "HRÁČ %d", "Znovu připojte ovladač, nebo stiskněte", "na jiném ovladači a použijte ho.",
     "OVLADAČ PŘIPOJEN", "Přidělte ho hráči v Možnosti > Místní kooperace.", "OVLADAČ NENÍ K DISPOZICI",
     "Systém nedovolí hře ho číst.", "Nainstalujte pravidla udev pro ovladače a znovu ho připojte."},
    {"KONTROLLER LEVÁLASZTVA", "%d. JÁTÉKOS", "Csatlakoztasd újra a kontrollert, vagy nyomd meg a",
     "gombot egy másik kontrolleren.", "KONTROLLER CSATLAKOZTATVA",
     "Add egy játékosnak a Beállítások > Helyi koop alatt.", "A KONTROLLER NEM ÉRHETŐ EL",
     "A rendszer nem engedi, hogy a játék olvassa.",
     "Telepítsd a rendszer kontrolleres udev-szabályait, majd dugd be újra."},
};

// Seconds between two points of the steady clock, which a change of the system's time does not
// disturb.
float Since(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point then) {
  return std::chrono::duration<float>(now - then).count();
}

}  // namespace

LocalCoopNotices::LocalCoopNotices(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input,
                                   input::PlayerAssignment* assignment, std::uint32_t language, std::string gamertag,
                                   ImFont* title_font, ImFont* body_font)
    : ImGuiDialog(drawer),
      input_(input),
      assignment_(assignment),
      language_(language),
      gamertag_(std::move(gamertag)),
      title_font_(title_font),
      body_font_(body_font) {}

LocalCoopNotices::~LocalCoopNotices() = default;

// Gives the waiting player the first unassigned pad on which A goes down. A pad's first reading is
// only stored, so a button already held when the notice appears does not count: held, released,
// pressed again takes over on the third reading.
void LocalCoopNotices::TakeOverWithUnassigned(int player) {
  for (const auto& slot : assignment_->Slots()) {
    if (slot.keyboard || slot.player != -1) continue;
    rex::input::X_INPUT_STATE state{};
    // Any result but 0 means there is no state to read; the pad is passed over and its last stored
    // reading stays.
    if (input_->GetDeviceState(slot.device.id, &state) != 0) continue;
    // The state holds its buttons in big-endian order. Unswapped, A would read as 0x0010 instead
    // of 0x1000 and the test below would miss it.
    const std::uint16_t buttons = rex::memory::ByteSwap(state.gamepad.buttons);
    auto it = previous_buttons_.find(slot.device.id);
    // Has to be worked out before the new reading replaces the old one on the next line.
    const bool pressed = it != previous_buttons_.end() && (buttons & 0x1000) && !(it->second & 0x1000);
    previous_buttons_[slot.device.id] = buttons;
    // If Give refuses, the stored reading already has A down, so the player must let go and press
    // again for another try. On success all readings are dropped, so the same held button cannot
    // also serve the other waiting player on the next frame.
    if (pressed && assignment_->Give(slot.device.id, player)) {
      previous_buttons_.clear();
      return;
    }
  }
}

void LocalCoopNotices::OnDraw(ImGuiIO& io) {
  using namespace kitobj028;
  // These describe one frame only. They are reset ahead of the early returns so that no notice
  // still counts as shown when the frame ends there.
  showing_ = false;
  disconnected_shown_ = 0;
  connected_shown_ = false;
  unreadable_shown_name_.clear();
  if (!assignment_ || !input_) return;
  const auto slots = assignment_->Slots();
  const TimePoint now = Now();
  // Remembers each controller by its id. The first pass only fills the list, so controllers
  // present from the start are not announced; later a new id is announced if it has no player.
  // Several in one pass leave the last as the one shown. This runs before the editing check, so a
  // controller plugged in while the menu is open is noted as well.
  for (const auto& slot : slots) {
    if (slot.keyboard || known_.count(slot.device.id)) continue;
    known_.insert(slot.device.id);
    if (known_initialized_ && slot.player == -1) {
      connected_ = slot.device;
      connected_at_ = now;
    }
  }
  // Set even when no controller was found, so that the first one plugged in later is announced.
  known_initialized_ = true;
  if (assignment_->Editing()) {
    // Drops the readings so that the A press that closes the menu is not taken for a takeover on
    // the frame after.
    previous_buttons_.clear();
    return;
  }
  const GameArea area = GameAreaOf(io.DisplaySize);
  const float u = area.unit;
  ImFont* title_font = title_font_ ? title_font_ : ImGui::GetFont();
  ImFont* body_font = body_font_ ? body_font_ : ImGui::GetFont();
  const auto texts = InLanguage(kTexts, language_);
  // Without an ImGui context the panels are skipped, but the takeover, the timers and the shown
  // flags below still work.
  ImDrawList* dl = ImGui::GetCurrentContext() ? ImGui::GetForegroundDrawList() : nullptr;

  // One bit per player, counted from 0: a value of 2 means that only the second player is waiting.
  const std::uint32_t waiting = assignment_->WaitingPlayers();
  const input::PlayerAssignment::Slot* unassigned = nullptr;
  // Points into the local copy of the slots, so it holds for this frame only. It decides which
  // pad's button is pictured in the notice.
  for (const auto& slot : slots)
    if (!slot.keyboard && slot.player == -1 && !unassigned) unassigned = &slot;
  float top = area.min.y + 96 * u;
  const float left = area.min.x + (area.size.x - 470 * u) / 2;
  for (int p = 0; p < 2; ++p) {
    if (!(waiting & (1u << p))) continue;
    const auto lost = assignment_->LostDevice(p);
    if (!lost) continue;
    // Only the first waiting player is offered the takeover, so one press never serves two: with
    // both waiting, player 1 gets a pad first. The notice is still drawn on the frame of the
    // takeover, since waiting was read before it.
    if (disconnected_shown_ == 0) TakeOverWithUnassigned(p);
    showing_ = true;
    // Counted before the check for a draw list, so the count is right without drawing too.
    ++disconnected_shown_;
    if (!dl) continue;
    DrawCutPanel(dl, ImVec2(left, top), ImVec2(left + 470 * u, top + 92 * u), 12 * u, 0xEB191614u, 0xE61CB8FFu,
                 1.25f * u);
    const ImVec2 icon(left + 46 * u, top + 46 * u);
    if (lost->synthetic) {
      DrawKeyboardIcon(dl, icon, 30 * u, 0xFFBCC4C8u, 0xFF3A3430u);
    } else {
      DrawControllerIcon(dl, icon, 30 * u, LookOf(*lost), 255);
    }
    const float text_left = left + 92 * u;
    const float right_limit = left + 470 * u - 16 * u;
    dl->AddText(title_font, 16 * u, ImVec2(text_left, top + 12 * u), Accent(255), texts.disconnected);
    const std::string line =
        online::FormatNumber(texts.player, p + 1, 64) + "  ·  " + input::LocalPlayerName(gamertag_, p);
    dl->AddText(body_font, 12.5f * u, ImVec2(text_left, top + 34 * u), Text(255),
                Fit(body_font, 12.5f * u, line, right_limit - text_left).c_str());
    const float y = top + 58 * u;
    dl->AddText(body_font, 12 * u, ImVec2(text_left, y), TextDim(255), texts.reconnect);
    // The button's picture follows the measured first half of the sentence, and its own width then
    // places the second half.
    const float gx = text_left + body_font->CalcTextSizeA(12 * u, FLT_MAX, 0, texts.reconnect).x + 5 * u;
    // Pictures the button of the pad that could take over; if there is none, that of the lost
    // device.
    const float gw = DrawConfirmGlyph(dl, title_font, ImVec2(gx, y - 1.5f * u), u,
                                      unassigned ? &unassigned->device : &*lost, "", 255);
    const float tail_x = gx + gw + 5 * u;
    dl->AddText(body_font, 12 * u, ImVec2(tail_x, y), TextDim(255),
                Fit(body_font, 12 * u, texts.reconnect_tail, right_limit - tail_x).c_str());
    top += 92 * u + 10 * u;
  }
  // With no notice up, old readings must not survive. Otherwise a stored "not pressed" from an
  // earlier notice would turn an A already held at the next disconnect into a new press.
  if (disconnected_shown_ == 0) previous_buttons_.clear();

  // The top edge for the next notice at the right. It moves down 68 units, 58 for the panel and 10
  // between, only if the connected notice is showing; otherwise the unreadable one takes its place
  // at the top.
  float notice_top = area.min.y + 26 * u;
  const float right = area.min.x + area.size.x - 26 * u;
  if (connected_.id != rex::input::DeviceId::kInvalid) {
    const float age = Since(now, connected_at_);
    // The notice goes away before its four seconds are over once the controller has been given to
    // a player or is no longer in the slots.
    const bool listed = std::any_of(slots.begin(), slots.end(), [&](const auto& s) {
      return s.device.id == connected_.id && s.player == -1;
    });
    if (age < 4 && listed) {
      showing_ = true;
      connected_shown_ = true;
      if (dl) {
        // Fades in over the first quarter second and out over the last: at an age of 0.125 or
        // 3.875 seconds it is 0.5, and in between it is held at 1.
        const float fade = std::clamp(std::min(age, 4 - age) * 4, 0.0f, 1.0f);
        const float nleft = right - 330 * u;
        DrawCutPanel(dl, ImVec2(nleft, notice_top), ImVec2(right, notice_top + 58 * u), 10 * u,
                     Panel(static_cast<int>(230 * fade)), Accent(static_cast<int>(220 * fade)), 1.25f * u);
        const int ia = static_cast<int>(255 * fade);
        const ImVec2 icon(nleft + 34 * u, notice_top + 29 * u);
        if (connected_.synthetic) {
          DrawKeyboardIcon(dl, icon, 22 * u, (static_cast<ImU32>(ia) << 24) | 0xBCC4C8u,
                           (static_cast<ImU32>(ia) << 24) | 0x3A3430u);
        } else {
          DrawControllerIcon(dl, icon, 22 * u, LookOf(connected_), ia);
        }
        // The room for text: 330 units less 70 for the icon and 12 at the right, so 248.
        const float column = right - 12 * u - (nleft + 70 * u);
        dl->AddText(title_font, 12.5f * u, ImVec2(nleft + 70 * u, notice_top + 11 * u), Accent(ia),
                    Fit(title_font, 12.5f * u, std::string(texts.connected) + "  ·  " + connected_.name, column).c_str());
        dl->AddText(body_font, 11.5f * u, ImVec2(nleft + 70 * u, notice_top + 32 * u), Text(ia),
                    Fit(body_font, 11.5f * u, texts.assign, column).c_str());
      }
      notice_top += 58 * u + 10 * u;
    }
  }

  // The search for devices runs on the first frame that gets here and then at most every five
  // seconds, not on each frame. The flag is needed because the time means nothing before the first
  // search.
  if (!unreadable_checked_ || Since(now, unreadable_checked_at_) >= 5) {
    unreadable_checked_ = true;
    unreadable_checked_at_ = now;
    auto devices = rex::input::sdl::FindControllerDevices();
    const std::string debug = FLAGS_debug_unreadable_controller_notice_storage_();
    if (!debug.empty()) devices.push_back({"debug", debug, "", "", false});
    for (const auto& device : devices) {
      // A path is announced once, however often the search finds it again. Readable devices are
      // not recorded, so one that later becomes unreadable is still announced.
      if (device.readable || unreadable_shown_.count(device.path)) continue;
      unreadable_shown_.insert(device.path);
      unreadable_name_ = device.name;
      unreadable_at_ = now;
    }
  }
  if (!unreadable_name_.empty()) {
    const float age = Since(now, unreadable_at_);
    // Stays for ten seconds, as there is more to read than in the connected notice; the fades at
    // both ends again take a quarter second. The name is kept after that, and only its age hides
    // the notice.
    if (age < 10) {
      showing_ = true;
      unreadable_shown_name_ = unreadable_name_;
      if (dl) {
        const float fade = std::clamp(std::min(age, 10 - age) * 4, 0.0f, 1.0f);
        const int ia = static_cast<int>(255 * fade);
        const float nleft = right - 420 * u;
        DrawCutPanel(dl, ImVec2(nleft, notice_top), ImVec2(right, notice_top + 76 * u), 10 * u,
                     Panel(static_cast<int>(230 * fade)), Accent(static_cast<int>(220 * fade)), 1.25f * u);
        DrawControllerIcon(dl, ImVec2(nleft + 34 * u, notice_top + 38 * u), 22 * u, kGeneric, ia);
        const float column = right - 12 * u - (nleft + 70 * u);
        dl->AddText(title_font, 12.5f * u, ImVec2(nleft + 70 * u, notice_top + 11 * u), Accent(ia),
                    Fit(title_font, 12.5f * u, std::string(texts.unreadable) + "  ·  " + unreadable_name_, column).c_str());
        dl->AddText(body_font, 11.5f * u, ImVec2(nleft + 70 * u, notice_top + 32 * u), Text(ia),
                    Fit(body_font, 11.5f * u, texts.unreadable_why, column).c_str());
        dl->AddText(body_font, 11.5f * u, ImVec2(nleft + 70 * u, notice_top + 50 * u), TextDim(ia),
                    Fit(body_font, 11.5f * u, texts.unreadable_fix, column).c_str());
      }
    }
  }
}

}  // namespace tolva
