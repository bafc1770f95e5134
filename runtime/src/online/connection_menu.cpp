/*
 * Runs a two-row settings menu that is laid out again for each frame it draws. OnDraw first asks
 * StaysOpen, then lets HandleInput fold pads and keyboard into one Presses for Apply, and draws
 * last, so a switch flipped in this frame already shows its new value. Apply moves focus_ and
 * calls Toggle, which stores the flag. No switch state is kept in the menu: Toggle and Draw both
 * read the flags by name, and both ask HasOtherMembers whether row 0 is locked.
 */
#include "online/connection_menu.h"

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <cmath>

#include "online/menu_input.h"
#include "rex/cvar.h"
#include "rex/system/xam/vastrel.h"

namespace tolva {
namespace vastrel = rex::system::xam::vastrel;
using script::MenuSound;

namespace {

// Filled by position in kTexts, so the order of the fields is the order of the strings in a row. A
// field added in the middle needs its string at the same place in each language; otherwise the
// later strings slide into the wrong captions and it still compiles.
struct Texts {
  const char* title;
  const char* account;
  const char* signing_in;
  const char* offline;
  const char* direct;
  const char* direct_help;
  const char* latency;
  const char* latency_help;
  const char* on;
  const char* off;
  const char* change;
  const char* back;
  const char* enter;
  const char* locked;
};

// InLanguage picks the row from language_. The rows carry no key, so their order is the only link
// to the language numbers. A row missing at the end would still compile and leave null pointers,
// because C++ zero-fills the array elements that have no initializer.
constexpr Texts kTexts[kLanguages] = {
    {"VASTREL", "ACCOUNT", "Signing in…", "Cannot reach Vastrel", "DIRECT CONNECTION",
     "Connects you directly to the other players of the room when the network allows it, with the relay as "
     "fallback. Lower latency, but the other players can learn this computer's public IP address. Takes effect "
     "from the next room.",
     "SHOW LATENCY",
     "In an online room, shows the round trip to the host in the performance overlay's corner, and whether the "
     "connection is direct or goes through the relay.",
     "On", "Off", "Change", "Back", "Enter", "Cannot be changed while there are players in the room"},
    {"VASTREL", "アカウント", "サインインしています…", "Vastrelに接続できません", "直接接続",
     "ネットワークが許せば、ルームの他のプレイヤーに直接接続し、だめならリレーを使います。遅延は小さくなりますが、"
     "他のプレイヤーにこのコンピューターのグローバルIPアドレスが知られる可能性があります。次のルームから有効です。",
     "遅延を表示",
     "オンラインルームで、ホストまでの往復時間と、接続が直接かリレー経由かをパフォーマンス表示の隅に表示します。",
     "オン", "オフ", "変更", "戻る", "Enter", "ルームに他のプレイヤーがいる間は変更できません"},
    {"VASTREL", "KONTO", "Anmeldung läuft…", "Keine Verbindung zu Vastrel", "DIREKTE VERBINDUNG",
     "Verbindet dich direkt mit den anderen Spielern des Raums, wenn das Netz es erlaubt, sonst über das Relay. "
     "Geringere Latenz, aber die anderen Spieler können die öffentliche IP-Adresse dieses Computers erfahren. Gilt "
     "ab dem nächsten Raum.",
     "LATENZ ANZEIGEN",
     "Zeigt in einem Online-Raum die Umlaufzeit zum Host in der Ecke der Leistungsanzeige und ob die Verbindung "
     "direkt ist oder über das Relay läuft.",
     "An", "Aus", "Ändern", "Zurück", "Eingabe", "Kann nicht geändert werden, solange Spieler im Raum sind"},
    {"VASTREL", "COMPTE", "Connexion…", "Impossible de joindre Vastrel", "CONNEXION DIRECTE",
     "Vous connecte directement aux autres joueurs du salon quand le réseau le permet, sinon via le relais. Latence "
     "plus faible, mais les autres joueurs peuvent connaître l'adresse IP publique de cet ordinateur. Prend effet au "
     "prochain salon.",
     "AFFICHER LA LATENCE",
     "Dans un salon en ligne, affiche l'aller-retour vers l'hôte dans le coin de l'affichage des performances, et si "
     "la connexion est directe ou passe par le relais.",
     "Oui", "Non", "Changer", "Retour", "Entrée", "Impossible à changer tant que des joueurs sont dans le salon"},
    {"VASTREL", "CUENTA", "Iniciando sesión…", "No se puede conectar con Vastrel", "CONEXIÓN DIRECTA",
     "Te conecta directamente con los demás jugadores de la sala cuando la red lo permite, y si no, por el relé. "
     "Menos latencia, pero los demás jugadores pueden conocer la IP pública de este ordenador. Se aplica desde la "
     "próxima sala.",
     "MOSTRAR LATENCIA",
     "En una sala en línea, muestra el tiempo de ida y vuelta al anfitrión en la esquina del indicador de "
     "rendimiento, y si la conexión es directa o pasa por el relé.",
     "Sí", "No", "Cambiar", "Volver", "Intro", "No se puede cambiar mientras haya jugadores en la sala"},
    {"VASTREL", "ACCOUNT", "Accesso in corso…", "Impossibile raggiungere Vastrel", "CONNESSIONE DIRETTA",
     "Ti collega direttamente agli altri giocatori della stanza quando la rete lo permette, altrimenti tramite il "
     "relay. Latenza minore, ma gli altri giocatori possono conoscere l'indirizzo IP pubblico di questo computer. "
     "Vale dalla prossima stanza.",
     "MOSTRA LATENZA",
     "In una stanza online, mostra il tempo di andata e ritorno verso l'host nell'angolo dell'indicatore delle "
     "prestazioni, e se la connessione è diretta o passa dal relay.",
     "Sì", "No", "Cambia", "Indietro", "Invio", "Non si può cambiare finché ci sono giocatori nella stanza"},
    {"VASTREL", "계정", "로그인하는 중…", "Vastrel에 연결할 수 없습니다", "직접 연결",
     "네트워크가 허용하면 방의 다른 플레이어와 직접 연결하고, 아니면 릴레이를 사용합니다. 지연이 줄지만 다른 "
     "플레이어가 이 컴퓨터의 공인 IP 주소를 알 수 있습니다. 다음 방부터 적용됩니다.",
     "지연 표시",
     "온라인 방에서 호스트까지의 왕복 시간과 연결이 직접인지 릴레이를 거치는지를 성능 표시 구석에 보여 줍니다.", "켬",
     "끔", "변경", "뒤로", "Enter", "방에 다른 플레이어가 있는 동안에는 바꿀 수 없습니다"},
    {"VASTREL", "帳號", "正在登入…", "無法連線到 Vastrel", "直接連線",
     "網路允許時直接連線到房間中的其他玩家，否則改用中繼。延遲較低，但其他玩家可能得知這台電腦的公開 IP "
     "位址。從下一個房間開始生效。",
     "顯示延遲", "在線上房間中，於效能資訊的角落顯示到主持人的往返時間，以及連線是直接還是經由中繼。", "開", "關",
     "變更", "返回", "Enter", "房間中有其他玩家時無法變更"},
    {"VASTREL", "CONTA", "Entrando…", "Não foi possível conectar ao Vastrel", "CONEXÃO DIRETA",
     "Conecta você diretamente aos outros jogadores da sala quando a rede permite, com o relay como alternativa. "
     "Menos latência, mas os outros jogadores podem saber o IP público deste computador. Vale a partir da próxima "
     "sala.",
     "MOSTRAR LATÊNCIA",
     "Numa sala online, mostra o tempo de ida e volta até o anfitrião no canto do indicador de desempenho, e se a "
     "conexão é direta ou passa pelo relay.",
     "Ligado", "Desligado", "Mudar", "Voltar", "Enter", "Não pode ser mudado enquanto houver jogadores na sala"},
    {"VASTREL", "KONTO", "Logowanie…", "Brak połączenia z Vastrelem", "POŁĄCZENIE BEZPOŚREDNIE",
     "Łączy cię bezpośrednio z innymi graczami pokoju, gdy sieć na to pozwala, a w przeciwnym razie przez "
     "przekaźnik. Mniejsze opóźnienie, ale inni gracze mogą poznać publiczny adres IP tego komputera. Działa od "
     "następnego pokoju.",
     "POKAŻ OPÓŹNIENIE",
     "W pokoju online pokazuje w rogu nakładki wydajności czas odpowiedzi gospodarza i czy połączenie jest "
     "bezpośrednie, czy przez przekaźnik.",
     "Wł.", "Wył.", "Zmień", "Wróć", "Enter", "Nie można zmienić, gdy w pokoju są gracze"},
    {"VASTREL", "АККАУНТ", "Вход…", "Нет связи с Vastrel", "ПРЯМОЕ ПОДКЛЮЧЕНИЕ",
     "Подключает вас напрямую к другим игрокам комнаты, когда сеть это позволяет, иначе через ретранслятор. Меньше "
     "задержка, но другие игроки могут узнать публичный IP-адрес этого компьютера. Действует со следующей комнаты.",
     "ПОКАЗЫВАТЬ ЗАДЕРЖКУ",
     "В онлайн-комнате показывает время отклика хоста в углу индикатора производительности и то, идёт ли "
     "соединение напрямую или через ретранслятор.",
     "Вкл.", "Выкл.", "Изменить", "Назад", "Enter", "Нельзя изменить, пока в комнате есть игроки"},
    {"VASTREL", "ÚČET", "Přihlašování…", "Vastrel není dostupný", "PŘÍMÉ PŘIPOJENÍ",
     "Připojí vás přímo k ostatním hráčům místnosti, když to síť dovolí, jinak přes relay. Menší odezva, ale ostatní "
     "hráči mohou zjistit veřejnou IP adresu tohoto počítače. Platí od příští místnosti.",
     "ZOBRAZIT ODEZVU",
     "V online místnosti ukazuje v rohu přehledu výkonu odezvu k hostiteli a zda spojení vede přímo, nebo přes relay.",
     "Zap.", "Vyp.", "Změnit", "Zpět", "Enter", "Nelze změnit, dokud jsou v místnosti hráči"},
    {"VASTREL", "FIÓK", "Bejelentkezés…", "A Vastrel nem érhető el", "KÖZVETLEN KAPCSOLAT",
     "Közvetlenül kapcsol a szoba többi játékosához, ha a hálózat engedi, különben a továbbítón át. Kisebb késés, de "
     "a többi játékos megtudhatja ennek a gépnek a nyilvános IP-címét. A következő szobától érvényes.",
     "KÉSÉS MUTATÁSA",
     "Online szobában a teljesítménykijelző sarkában mutatja a házigazdáig tartó körutat, és hogy a kapcsolat "
     "közvetlen vagy a továbbítón megy át.",
     "Be", "Ki", "Váltás", "Vissza", "Enter", "Nem változtatható, amíg játékosok vannak a szobában"},
};

// Compares the flag as text: exactly "true" is on, and any other value, an empty one included,
// reads as off.
bool FlagOn(const char* name) { return rex::cvar::GetFlagByName(name) == "true"; }

}  // namespace

// Asks for a fresh identity on opening and doesn't wait for it here: Draw reads GetIdentity in
// each frame, so an answer that comes later shows up by itself. Either font may be null; Draw then
// takes ImGui's current font.
ConnectionMenu::ConnectionMenu(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input,
                               input::PlayerAssignment* assignment, std::uint32_t language, ImFont* title_font,
                               ImFont* body_font, ConnectionMenu** owner)
    : MenuDialog(drawer, input, assignment, language, title_font, body_font, owner) {
  vastrel::RefreshIdentity();
  online::PlayMenuSound(MenuSound::kOpen);
}

ConnectionMenu::~ConnectionMenu() = default;

// Row 0 is the direct connection and any other number means the latency read-out. The lock has to
// be tested here because Draw merely paints the padlock, and Toggle is public. With other members
// in the room, row 0 returns before its flag is touched.
void ConnectionMenu::Toggle(int row) {
  if (row == 0 && vastrel::HasOtherMembers()) return;
  const char* flag = row == 0 ? "vastrel_direct" : "latency_overlay";
  // The new value comes from the flag as it is now, not from what was last drawn: "true" becomes
  // "false", and anything else becomes "true".
  online::StoreSetting(flag, FlagOn(flag) ? "false" : "true", false);
}

// The order of the three steps decides mixed input. Focus moves before the toggle, so a frame with
// both flips the row just reached. Close returns before the toggle, so a frame with both leaves
// the settings alone.
bool ConnectionMenu::Apply(const Presses& presses) {
  if (presses.move != 0) {
    online::PlayMenuSound(presses.move < 0 ? MenuSound::kUp : MenuSound::kDown);
    // Wraps between the two rows. Adding 2 keeps the dividend from going negative, since % keeps
    // the sign in C++: up from row 0 gives (0 - 1 + 2) % 2 = 1, and down from row 1 gives (1 + 1 +
    // 2) % 2 = 0. Both 2s are the row count and must match the loop in Draw.
    focus_ = (focus_ + presses.move + 2) % 2;
  }
  if (presses.close) {
    online::PlayMenuSound(MenuSound::kBack);
    return true;
  }
  if (presses.toggle) {
    online::PlayMenuSound(MenuSound::kAccept);
    Toggle(focus_);
  }
  return false;
}

// Merges the pads and the keyboard into one Presses, so several players pressing at once cause one
// step at most. Toggle and close add up over the sources, while move keeps the value written last:
// up on a pad and down on the keyboard moves down.
bool ConnectionMenu::HandleInput() {
  Presses presses;
  for (const auto& pad :
       online::ReadPads(input_, assignment_->Slots(), previous_buttons_, online::kStickBoth, &last_input_)) {
    const std::uint16_t p = pad.pressed;
    if (p & online::kUp) presses.move = -1;
    if (p & online::kDown) presses.move = 1;
    // Left and right count as a toggle because a row has just two values, so either direction
    // leads to the other one.
    if (p & (online::kA | online::kLeft | online::kRight)) presses.toggle = true;
    if (p & (online::kB | online::kStart)) presses.close = true;
  }
  // Runs after ReadPads has been given last_input_, so a key or mouse press in the same frame has
  // the last word on which glyphs the footer shows.
  last_input_.NoteKeyboard();
  if (online::KeyPressed(SDL_SCANCODE_UP) || online::KeyPressed(SDL_SCANCODE_W)) presses.move = -1;
  if (online::KeyPressed(SDL_SCANCODE_DOWN) || online::KeyPressed(SDL_SCANCODE_S)) presses.move = 1;
  for (int key : {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_SPACE, SDL_SCANCODE_LEFT,
                  SDL_SCANCODE_RIGHT})
    if (online::KeyPressed(key)) presses.toggle = true;
  if (online::KeyPressed(SDL_SCANCODE_ESCAPE)) presses.close = true;
  return Apply(presses);
}

void ConnectionMenu::OnDraw(ImGuiIO& io) {
  if (!StaysOpen()) return;
  // The closing frame sets closing_ and skips Draw, so the panel is not painted again after the
  // player has left it.
  if (HandleInput()) {
    closing_ = true;
    return;
  }
  Draw(io);
}

// Everything is placed from the panel's min and max in multiples of u, so the layout scales with
// the game area. Text colours take the fade alpha a, which makes the content fade in together with
// the panel.
void ConnectionMenu::Draw(ImGuiIO& io) {
  using namespace kitobj028;
  const auto texts = InLanguage(kTexts, language_);
  const float seconds = std::chrono::duration<float>(Now() - opened_).count();
  // The fade lasts 0.18 seconds and then stays at 1. At 0.09 seconds fade is 0.5 and a is 127.
  const float fade = std::min(seconds / 0.18f, 1.0f);
  const int a = static_cast<int>(fade * 255);
  const GameArea area = GameAreaOf(io.DisplaySize);
  const float u = area.unit;
  ImFont* title_font = title_font_ ? title_font_ : ImGui::GetFont();
  ImFont* body_font = body_font_ ? body_font_ : ImGui::GetFont();
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  const auto [min, max] = online::DrawMenuPanel(dl, io.DisplaySize, area, ImVec2(620, 430), fade, title_font, "VASTREL");
  const float x0 = min.x + 30 * u;
  dl->AddText(title_font, 12 * u, ImVec2(x0, min.y + 76 * u), TextFaint(a), texts.account);
  const float account_y = min.y + 94 * u;
  // Held in a local for the frame, so that known, the gamertag and the tag below come from the
  // same reading.
  const vastrel::Identity identity = vastrel::GetIdentity();
  if (identity.known) {
    // The name gets at most 0.6 * 620 = 372 units, which leaves room on the line for the tag. The
    // tag starts where the fitted name ends, so the width is measured on the shortened text, not
    // on the full gamertag.
    const std::string name = Fit(title_font, 20 * u, identity.gamertag, 0.6f * 620 * u);
    dl->AddText(title_font, 20 * u, ImVec2(x0, account_y), Text(a), name.c_str());
    const float w = title_font->CalcTextSizeA(20 * u, FLT_MAX, 0, name.c_str()).x;
    dl->AddText(title_font, 20 * u, ImVec2(x0 + w, account_y), Accent(a), ("#" + std::to_string(identity.tag)).c_str());
  } else {
    // An unknown identity reads as signing in for the first 10 seconds after opening and as
    // offline from then on. If it becomes known later, the branch above takes over in that frame.
    dl->AddText(body_font, 14 * u, ImVec2(x0, account_y + 3 * u), TextDim(a),
                seconds < 10 ? texts.signing_in : texts.offline);
  }
  // Asked once before the loop, so the dimmed value, the padlock and the note of row 0 agree
  // within a frame.
  const bool others = vastrel::HasOtherMembers();
  for (int row = 0; row < 2; ++row) {
    // Rows are 112 units high and start 124 apart, which leaves a gap of 12. Row 0 spans 134 to
    // 246 and row 1 spans 258 to 370, above the footer, which starts 30 units from the bottom of
    // the 430-unit panel.
    const float top = min.y + 134 * u + row * 124 * u;
    const ImVec2 cmin(x0, top);
    const ImVec2 cmax(max.x - 30 * u, top + 112 * u);
    const bool focused = row == focus_;
    const bool locked = row == 0 && others;
    const bool on = FlagOn(row == 0 ? "vastrel_direct" : "latency_overlay");
    DrawCutPanel(dl, cmin, cmax, 6 * u, PanelSolid(a), focused ? Accent(static_cast<int>(fade * 230)) : SteelLine(a),
                 focused ? 1.6f * u : u);
    dl->AddText(title_font, 15 * u, ImVec2(x0 + 14 * u, top + 10 * u), focused ? Accent(a) : Text(a),
                row == 0 ? texts.direct : texts.latency);
    const char* value = on ? texts.on : texts.off;
    const float vw = body_font->CalcTextSizeA(14 * u, FLT_MAX, 0, value).x;
    // Right-aligns the value by its measured width, as "On" differs in length between languages.
    // The padlock then hangs off vx, so it keeps its distance from the word.
    const float vx = cmax.x - 14 * u - vw;
    dl->AddText(body_font, 14 * u, ImVec2(vx, top + 11 * u), locked ? TextFaint(a) : on ? Ok(a) : TextDim(a), value);
    if (locked) {
      const float s = 14 * u;
      const ImVec2 lock(vx - 18 * u, top + 12 * u);
      // At least one pixel, so the shackle doesn't vanish at small sizes.
      const float line = std::max(0.12f * s, 1.0f);
      const float body_top = lock.y + 0.45f * s;
      // With y growing downwards, the arc from pi to 2 pi is the upper half of the circle. Its
      // centre lies at 0.4 s, the middle of the body, which is 0.8 s wide and drawn afterwards
      // over the shackle's ends.
      dl->PathArcTo(ImVec2(lock.x + 0.4f * s, body_top), 0.24f * s, 3.14159265f, 2 * 3.14159265f, 12);
      dl->PathStroke(TextDim(a), 0, line);
      dl->AddRectFilled(ImVec2(lock.x, body_top), ImVec2(lock.x + 0.8f * s, lock.y + s), TextDim(a), 0.1f * s);
      dl->AddText(body_font, 12.5f * u, ImVec2(x0 + 14 * u, cmax.y - 22 * u), Accent(a), texts.locked);
    }
    // The last argument is the wrap width: the row less 14 units of margin on both sides. A long
    // translation grows downwards, and row 0 also has to leave space for the locked note 22 units
    // above its lower edge.
    dl->AddText(body_font, 12.5f * u, ImVec2(x0 + 14 * u, top + 36 * u), TextDim(a),
                row == 0 ? texts.direct_help : texts.latency_help, nullptr, cmax.x - cmin.x - 28 * u);
  }
  const std::vector<input::PlayerAssignment::Slot> slots = assignment_->Slots();
  // The pad chosen here decides the look of both footer glyphs; where it is null they are drawn as
  // key caps.
  const rex::input::DeviceInfo* pad = online::GlyphPad(last_input_, slots, false);
  const float hy = max.y - 30 * u;
  float hx = x0;
  // hx runs along the footer: the glyph helpers return the width they used, then come 6 units
  // before the label and 26 before the next pair. With a pad the first label starts 16 + 6 = 22
  // units after x0. Labels are centred at hy + 8 units, half the glyph's height of 16.
  hx += DrawConfirmGlyph(dl, title_font, ImVec2(hx, hy), u, pad, texts.enter, a) + 6 * u;
  AddTextMiddleLeft(dl, body_font, 13 * u, ImVec2(hx, hy + 8 * u), Text(a), texts.change);
  hx += body_font->CalcTextSizeA(13 * u, FLT_MAX, 0, texts.change).x + 26 * u;
  hx += DrawCancelGlyph(dl, title_font, ImVec2(hx, hy), u, pad, "Esc", a) + 6 * u;
  AddTextMiddleLeft(dl, body_font, 13 * u, ImVec2(hx, hy + 8 * u), Text(a), texts.back);
}

}  // namespace tolva
