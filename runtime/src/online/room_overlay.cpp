/*
 * Shows two right-aligned lines over the game while a room is being created or joined, and for
 * about eight seconds after a failure or refusal. On each draw, OnDraw passes the service's status
 * and the time to Step, which picks the texts, and LayoutRoomOverlay places them below the
 * performance overlay. Step remembers the last error and when it began, and that memory is what
 * makes a message expire. Refusals come from a source shared by the whole program behind a mutex,
 * and are asked for only while offline. VastrelErrorText offers the same error wording without an
 * overlay.
 */
#include "online/room_overlay.h"

#include <algorithm>
#include <mutex>

#include "graphics/game_area.h"
#include "menu/language_tables.h"
#include "perf_overlay.h"

namespace tolva {
namespace {

namespace vastrel = rex::system::xam::vastrel;

// The rows of kTexts fill these fields by position, so a new field needs its string at the same
// place in each row. A row that is one string short still compiles: its later strings shift up and
// the last field is null.
struct Texts {
  const char* title;
  const char* creating;
  const char* joining;
  const char* failed;
  const char* network;
  const char* not_found;
  const char* full;
  const char* closed;
  const char* banned;
  const char* too_old;
  const char* no_account;
  const char* maintenance;
  const char* game_off;
  const char* other;
  const char* team_full;
  const char* starting;
  const char* party_does_not_fit;
  const char* already_in;
};

// One row per language, English first, and InLanguage picks among them. A row too many does not
// compile, but a missing one would leave a row of null pointers at the end.
constexpr Texts kTexts[kLanguages] = {
    {"ONLINE ROOM", "Creating the room…", "Joining the room…", "ONLINE", "Cannot reach Vastrel",
     "No game has that code", "The game is full", "The room was closed", "Vastrel has banned you",
     "Update Tolva to play online", "Sign in to Vastrel from the launcher",
     "Vastrel is in maintenance, try again later", "Online play of this game is switched off", "Vastrel did not answer",
     "Your friend's team has no place left", "The match is starting; try again in a moment",
     "Your party does not fit in your friend's", "You are in that room already"},
    {"オンラインルーム", "ルームを作成しています…", "ルームに参加しています…", "オンライン", "Vastrelに接続できません",
     "そのコードのゲームはありません", "ゲームは満員です", "ルームは閉じられました",
     "Vastrelから利用を停止されています", "オンラインでプレイするにはTolvaを更新してください",
     "ランチャーからVastrelにサインインしてください", "Vastrelはメンテナンス中です。後でもう一度お試しください",
     "このゲームのオンラインプレイは停止されています", "Vastrelから応答がありません",
     "フレンドのチームに空きがありません", "試合が始まります。少し待ってからもう一度お試しください",
     "パーティーがフレンドのパーティーに入りきりません", "すでにそのルームにいます"},
    {"ONLINE-RAUM", "Raum wird erstellt…", "Raum wird betreten…", "ONLINE", "Vastrel ist nicht erreichbar",
     "Kein Spiel hat diesen Code", "Das Spiel ist voll", "Der Raum wurde geschlossen", "Vastrel hat dich gesperrt",
     "Aktualisiere Tolva, um online zu spielen", "Melde dich im Launcher bei Vastrel an",
     "Vastrel wird gewartet, versuche es später erneut", "Das Online-Spiel dieses Spiels ist abgeschaltet",
     "Vastrel hat nicht geantwortet", "Im Team deines Freundes ist kein Platz mehr",
     "Das Match beginnt; versuche es gleich noch einmal", "Deine Gruppe passt nicht in die deines Freundes",
     "Du bist schon in diesem Raum"},
    {"SALON EN LIGNE", "Création du salon…", "Connexion au salon…", "EN LIGNE", "Impossible de joindre Vastrel",
     "Aucune partie n'a ce code", "La partie est pleine", "Le salon a été fermé", "Vastrel vous a banni",
     "Mettez Tolva à jour pour jouer en ligne", "Connectez-vous à Vastrel depuis le lanceur",
     "Vastrel est en maintenance, réessayez plus tard", "Le jeu en ligne de ce jeu est désactivé",
     "Vastrel n'a pas répondu", "L'équipe de votre ami n'a plus de place",
     "Le match commence ; réessayez dans un instant", "Votre groupe ne tient pas dans celui de votre ami",
     "Vous êtes déjà dans ce salon"},
    {"SALA EN LÍNEA", "Creando la sala…", "Entrando en la sala…", "ONLINE", "No se puede conectar con Vastrel",
     "Ninguna partida tiene ese código", "La partida está llena", "La sala se ha cerrado", "Vastrel te ha bloqueado",
     "Actualiza Tolva para jugar en línea", "Inicia sesión en Vastrel desde el lanzador",
     "Vastrel está en mantenimiento, inténtalo más tarde", "El juego en línea de este juego está desactivado",
     "Vastrel no ha respondido", "El equipo de tu amigo no tiene sitio",
     "La partida está empezando; inténtalo en un momento", "Tu grupo no cabe en el de tu amigo",
     "Ya estás en esa sala"},
    {"STANZA ONLINE", "Creazione della stanza…", "Ingresso nella stanza…", "ONLINE", "Impossibile raggiungere Vastrel",
     "Nessuna partita ha quel codice", "La partita è piena", "La stanza è stata chiusa", "Vastrel ti ha bandito",
     "Aggiorna Tolva per giocare online", "Accedi a Vastrel dal launcher",
     "Vastrel è in manutenzione, riprova più tardi", "Il gioco online di questo gioco è disattivato",
     "Vastrel non ha risposto", "La squadra del tuo amico non ha più posti",
     "La partita sta iniziando; riprova tra un momento", "Il tuo gruppo non entra in quello del tuo amico",
     "Sei già in quella stanza"},
    {"온라인 방", "방을 만드는 중…", "방에 참가하는 중…", "온라인", "Vastrel에 연결할 수 없습니다",
     "그 코드의 게임이 없습니다", "게임이 가득 찼습니다", "방이 닫혔습니다", "Vastrel에서 이용이 정지되었습니다",
     "온라인으로 플레이하려면 Tolva를 업데이트하세요", "런처에서 Vastrel에 로그인하세요",
     "Vastrel 점검 중입니다. 나중에 다시 시도하세요", "이 게임의 온라인 플레이가 꺼져 있습니다",
     "Vastrel이 응답하지 않았습니다", "친구의 팀에 자리가 없습니다", "경기가 시작됩니다. 잠시 후 다시 시도하세요",
     "파티가 친구의 파티에 들어가지 않습니다", "이미 그 방에 있습니다"},
    {"線上房間", "正在建立房間…", "正在加入房間…", "線上", "無法連線至 Vastrel", "沒有使用該代碼的遊戲", "遊戲已滿",
     "房間已關閉", "Vastrel 已封鎖你", "請更新 Tolva 以進行線上遊戲", "請從啟動器登入 Vastrel",
     "Vastrel 正在維護，請稍後再試", "此遊戲的線上遊玩已關閉", "Vastrel 沒有回應", "好友的隊伍已無空位",
     "比賽即將開始，請稍後再試", "你的隊伍無法加入好友的隊伍", "你已在該房間中"},
    {"SALA ONLINE", "Criando a sala…", "Entrando na sala…", "ONLINE", "Não foi possível conectar ao Vastrel",
     "Nenhuma partida tem esse código", "A partida está cheia", "A sala foi fechada", "O Vastrel baniu você",
     "Atualize o Tolva para jogar online", "Entre no Vastrel pelo inicializador",
     "O Vastrel está em manutenção, tente mais tarde", "O jogo online deste jogo está desativado",
     "O Vastrel não respondeu", "A equipe do seu amigo não tem mais vagas",
     "A partida está começando; tente de novo em instantes", "Seu grupo não cabe no do seu amigo",
     "Você já está nessa sala"},
    {"POKÓJ ONLINE", "Tworzenie pokoju…", "Dołączanie do pokoju…", "ONLINE", "Nie można połączyć się z Vastrelem",
     "Żadna gra nie ma tego kodu", "Gra jest pełna", "Pokój został zamknięty", "Vastrel zablokował cię",
     "Zaktualizuj Tolvę, aby grać online", "Zaloguj się do Vastrela w launcherze",
     "Vastrel jest w konserwacji, spróbuj później", "Gra online w tej grze jest wyłączona", "Vastrel nie odpowiedział",
     "W drużynie znajomego nie ma już miejsca", "Mecz się zaczyna; spróbuj za chwilę",
     "Twoja drużyna nie zmieści się w drużynie znajomego", "Jesteś już w tym pokoju"},
    {"ОНЛАЙН-КОМНАТА", "Создание комнаты…", "Вход в комнату…", "ОНЛАЙН", "Не удаётся связаться с Vastrel",
     "Нет игры с таким кодом", "Игра заполнена", "Комната закрыта", "Vastrel заблокировал вас",
     "Обновите Tolva, чтобы играть онлайн", "Войдите в Vastrel в лаунчере", "Vastrel на обслуживании, попробуйте позже",
     "Онлайн-игра в этой игре отключена", "Vastrel не ответил", "В команде друга нет мест",
     "Матч начинается; попробуйте через минуту", "Ваша группа не помещается в группу друга", "Вы уже в этой комнате"},
    {"ONLINE MÍSTNOST", "Vytváření místnosti…", "Připojování k místnosti…", "ONLINE", "Vastrel není dostupný",
     "Žádná hra nemá tento kód", "Hra je plná", "Místnost byla zavřena", "Vastrel vás zablokoval",
     "Aktualizujte Tolvu pro hraní online", "Přihlaste se k Vastrelu ve spouštěči",
     "Vastrel je v údržbě, zkuste to později", "Online hraní této hry je vypnuto", "Vastrel neodpověděl",
     "V týmu přítele už není místo", "Zápas začíná; zkuste to za chvíli", "Vaše skupina se nevejde do skupiny přítele",
     "V této místnosti už jste"},
    {"ONLINE SZOBA", "Szoba létrehozása…", "Csatlakozás a szobához…", "ONLINE", "A Vastrel nem érhető el",
     "Egyik játéknak sincs ilyen kódja", "A játék megtelt", "A szobát bezárták", "A Vastrel kitiltott",
     "Frissítsd a Tolvát az online játékhoz", "Jelentkezz be a Vastrelbe az indítóban",
     "A Vastrel karbantartás alatt áll, próbáld később", "A játék online módja ki van kapcsolva",
     "A Vastrel nem válaszolt", "A barátod csapatában nincs több hely",
     "A meccs indul; próbáld újra egy pillanat múlva", "A csapatod nem fér el a barátodéban",
     "Már abban a szobában vagy"},
};

// Returns a reference into the constant table, so the string pointers that Step hands out stay
// valid for the whole run.
const Texts& LocalizedTexts(unsigned language) { return InLanguage(kTexts, language); }

// Several codes share one text: "timed_out" and "relay_unreachable" both read as the network text.
// The codes must match exactly, except that whatever begins with "banned" counts, so that code may
// carry a suffix. Unknown codes, and an empty one, fall through to `other`.
const char* ErrorText(const Texts& texts, const std::string& error) {
  if (error == "network" || error == "timed_out" || error == "relay_unreachable") return texts.network;
  if (error == "wrong_title" || error == "room_not_found") return texts.not_found;
  if (error == "room_full") return texts.full;
  if (error == "room_closed" || error == "replaced") return texts.closed;
  if (error.starts_with("banned")) return texts.banned;
  if (error == "client_too_old" || error == "launcher_outdated") return texts.too_old;
  if (error == "no_account") return texts.no_account;
  if (error == "maintenance" || error == "game_maintenance") return texts.maintenance;
  if (error == "game_offline") return texts.game_off;
  if (error == "team_full") return texts.team_full;
  if (error == "match_starting") return texts.starting;
  if (error == "party_does_not_fit") return texts.party_does_not_fit;
  if (error == "already_in_party") return texts.already_in;
  return texts.other;
}

// One nanosecond short of eight seconds, compared with `>`: an error first seen at 10 s still
// shows at 17.9 s and is gone at 18 s.
constexpr auto kErrorShown = std::chrono::nanoseconds(7'999'999'999);

// Guards only the function object below, not what the source does when it is called.
std::mutex g_refusal_mutex;
OnlineRoomOverlay::RefusalSource g_refusal_source;

// Copies the source under the lock and calls it after the lock is released, so a source that
// itself calls SetRefusalSource does not deadlock, and a slow one does not hold up whoever sets a
// new one. With no source set the answer is an empty string, which Step takes as no refusal.
std::string TakeRefusal() {
  OnlineRoomOverlay::RefusalSource source;
  {
    std::lock_guard lock(g_refusal_mutex);
    source = g_refusal_source;
  }
  return source ? source() : std::string();
}

void DrawShadowedText(ImDrawList* list, ImFont* font, float size, ImVec2 at, const char* text) {
  // The shadow is offset by 6% of the text size but at least one pixel: size 13 gives 0.78 and so
  // 1, size 26 gives 1.56.
  const float shift = std::max(0.06f * size, 1.0f);
  // The shadow goes first so that the text covers it; its top byte, 0xAA, is the alpha, about two
  // thirds opaque.
  list->AddText(font, size, ImVec2(at.x + shift, at.y + shift), 0xAA000000u, text);
  list->AddText(font, size, at, 0xFFF2F2F2u, text);
}

}  // namespace

const char* VastrelErrorText(unsigned language, const std::string& error) {
  return ErrorText(LocalizedTexts(language), error);
}

RoomOverlayLayout LayoutRoomOverlay(ImVec2 display, float perf_top_right_height) {
  const GameArea area = GameAreaOf(display);
  const float unit = area.unit;
  float top = area.min.y;
  // The height is in game area units, like the offsets below. With a unit of 2, a height of 50
  // moves `top` down by 84 pixels, and the title starts 42 below that. At zero or less the lines
  // keep their place at the top.
  if (perf_top_right_height > 0) top += (perf_top_right_height - 8.0f) * unit;
  RoomOverlayLayout layout;
  // Half the sum of the two widths is the right edge of a game area centred in the display: 2560
  // and 1920 give 2240. With a unit of 1.5 the margin takes off 36, leaving 2204.
  layout.right = (display.x + area.size.x) / 2.0f - 24.0f * unit;
  layout.title_top = top + 21.0f * unit;
  layout.line_top = top + 35.0f * unit;
  layout.title_size = 13.0f * unit;
  layout.line_size = 11.0f * unit;
  return layout;
}

OnlineRoomOverlay::OnlineRoomOverlay(rex::ui::ImGuiDrawer* drawer, std::uint32_t language, ImFont* title_font,
                                     ImFont* body_font, OnlineRoomOverlay** owner)
    : rex::ui::ImGuiDialog(drawer),
      language_(language),
      title_font_(title_font),
      body_font_(body_font),
      owner_(owner),
      clock_([] { return std::chrono::steady_clock::now(); }) {}

OnlineRoomOverlay::~OnlineRoomOverlay() = default;

// Only closing clears the owner's pointer. The destructor does not, so an owner that deletes the
// overlay itself must reset its own.
void OnlineRoomOverlay::OnClose() {
  if (owner_) *owner_ = nullptr;
}

// Replaces the source for the whole program, and an empty function switches refusals off.
// TakeRefusal may have copied the old source just before, so that one can still be called once
// after this returns; what it uses has to live that long.
void OnlineRoomOverlay::SetRefusalSource(RefusalSource source) {
  std::lock_guard lock(g_refusal_mutex);
  g_refusal_source = std::move(source);
}

// The caller passes in the status and the time, so expiry depends on `now` and not on how often
// this runs. What carries over between calls is `error_` and `error_since_`.
RoomOverlayLines OnlineRoomOverlay::Step(const vastrel::Status& status, std::chrono::steady_clock::time_point now) {
  const Texts& texts = LocalizedTexts(language_);
  RoomOverlayLines lines;
  switch (status.state) {
    case vastrel::State::kWorking:
      // Forgetting the error at the start of an attempt makes the same failure count as new if it
      // comes again, with its full time on screen.
      error_.clear();
      // Only a host outside a match reads that the room is being created; a host in a match gets
      // the joining text, like a guest.
      lines = {true, texts.title, status.host && !status.in_match ? texts.creating : texts.joining};
      break;
    case vastrel::State::kConnected:
      error_.clear();
      break;
    case vastrel::State::kFailed:
      // The status goes on reporting the same error frame after frame, so the time starts only
      // when the error changes. Restarting it on each call would keep the message up for ever.
      if (status.error != error_) {
        error_ = status.error;
        error_since_ = now;
      }
      // `error_` is kept after the time is up; clearing it here would make the same status look
      // like a new error on the next frame.
      if (now - error_since_ > kErrorShown) break;
      lines = {true, texts.failed, ErrorText(texts, status.error)};
      break;
    case vastrel::State::kOffline: {
      // Only this state asks for refusals. `error_` may also still hold a failure from kFailed,
      // which then finishes its remaining time here instead of vanishing when the state drops to
      // offline.
      std::string refusal = TakeRefusal();
      // Unlike a repeated failure above, a repeated refusal restarts the time even with the same
      // text, since each non-empty answer is taken as a new event.
      if (!refusal.empty()) {
        error_ = std::move(refusal);
        error_since_ = now;
      }
      if (error_.empty() || now - error_since_ > kErrorShown) break;
      lines = {true, texts.failed, ErrorText(texts, error_)};
      break;
    }
  }
  return lines;
}

void OnlineRoomOverlay::OnDraw(ImGuiIO& io) {
  // Step runs on each draw, even when nothing ends up shown, because it also clears old errors and
  // collects refusals.
  const RoomOverlayLines lines = Step(vastrel::GetStatus(), clock_());
  if (!lines.shown) return;
  const RoomOverlayLayout layout = LayoutRoomOverlay(io.DisplaySize, PerfOverlayTopRightHeight());
  // The fonts may be null; the current ImGui font then stands in, for measuring as well as for
  // drawing.
  ImFont* title_font = title_font_ ? title_font_ : ImGui::GetFont();
  ImFont* body_font = body_font_ ? body_font_ : ImGui::GetFont();
  // The foreground list is drawn after the ImGui windows, so the lines stay on top of open menus.
  ImDrawList* list = ImGui::GetForegroundDrawList();
  // Measured with the font and size it is drawn in, without wrapping, because the width sets the
  // left end: a right edge of 2204 and a width of 180 start the text at 2024. Each line is
  // measured by itself, so both end at the same edge.
  const float title_width = title_font->CalcTextSizeA(layout.title_size, FLT_MAX, 0.0f, lines.title).x;
  const float line_width = body_font->CalcTextSizeA(layout.line_size, FLT_MAX, 0.0f, lines.line).x;
  DrawShadowedText(list, title_font, layout.title_size, ImVec2(layout.right - title_width, layout.title_top),
                   lines.title);
  DrawShadowedText(list, body_font, layout.line_size, ImVec2(layout.right - line_width, layout.line_top),
                   lines.line);
}

}  // namespace tolva
