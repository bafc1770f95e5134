/*
 * Shows Vastrel notices over the game, one card at a time, in the player's language. Each frame
 * OnDraw runs Step, which moves new notices into a queue, takes the shown card from arrival to
 * leaving to gone, and says whether Draw has something to paint. CardOf turns the notice into text
 * for both the log and the drawing. Accepting an invitation is answered through a callback that
 * shares a small locked object with the dialog, and Step reads that object each frame. The accept
 * shortcut is on only while an invitation can still be accepted, so accepting, leaving and closing
 * each switch it off.
 */
#include "online/vastrel_notices.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "input/overlay_input.h"
#include "online/coop_ui_kit.h"
#include "online/menu_input.h"
#include "online/room_overlay.h"
#include "online/sound_playback.h"
#include "online/vastrel_style.h"
#include "rex/cvar.h"
#include "rex/logging.h"

namespace tolva {
namespace vastrel = rex::system::xam::vastrel;
using Kind = vastrel::NoticeKind;

namespace {

// The tables below fill this by position, and every field is the same type. A string added in the
// middle of a row therefore shifts all later ones without a compile error, so fields and rows must
// change together.
struct Texts {
  const char* invitation;
  const char* friend_request;
  const char* in_your_room;
  const char* invites;
  const char* wants_friend;
  const char* answer_in_launcher;
  const char* joined;
  const char* accept;
  const char* vastrel;
  const char* joining;
  const char* match;
  const char* host_left;
  const char* friend_online;
  const char* came_online;
  const char* map_not_shared;
};

// Each warn_ line has a then_ line that CardOf shows beneath it as help. The placeholders {game}
// and {minutes} are looked up letter for letter by notices::Fill, so a translation may move them
// but must keep their spelling.
struct ServiceTexts {
  const char* warn_maintenance_all;
  const char* warn_maintenance_game;
  const char* warn_restart;
  const char* warn_game_off;
  const char* warn_close_rooms;
  const char* then_maintenance;
  const char* then_restart;
  const char* then_game_off;
  const char* then_close_rooms;
  const char* in_a_minute;
  const char* in_minutes;
  const char* for_everyone;
  const char* for_game;
};

// One row for each language, in the same order as kServiceTexts, since one language_ picks from
// both. A row too few would compile and leave null strings at the end. The player's name is drawn
// on a line of its own above the phrase, which is why Japanese and Korean phrases can begin with
// the particle that follows a name.
constexpr Texts kTexts[kLanguages] = {
    {"INVITATION", "FRIEND REQUEST", "IN YOUR ROOM", "invites you to their room", "wants to be your friend",
     "Answer it from the Vastrel launcher", "joined your room", "Accept", "Vastrel", "Joining the room…", "MATCH",
     "The match has ended", "FRIEND ONLINE", "is online", "A player in the lobby does not have this map"},
    {"招待", "フレンド申請", "ルームに参加", "からルームに招待されました", "がフレンドになりたがっています",
     "Vastrelランチャーから返答してください", "がルームに参加しました", "承諾", "Vastrel", "ルームに参加しています…",
     "試合", "試合が終了しました", "フレンドがオンライン", "がオンラインになりました",
     "ロビーにこのマップを持っていないプレイヤーがいます"},
    {"EINLADUNG", "FREUNDSCHAFTSANFRAGE", "IN DEINEM RAUM", "lädt dich in den Raum ein", "möchte dein Freund sein",
     "Antworte im Vastrel-Launcher", "ist deinem Raum beigetreten", "Annehmen", "Vastrel", "Raum wird betreten…",
     "MATCH", "Das Match ist beendet", "FREUND ONLINE", "ist online", "Ein Spieler in der Lobby hat diese Karte nicht"},
    {"INVITATION", "DEMANDE D'AMI", "DANS VOTRE SALON", "vous invite dans son salon", "veut devenir votre ami",
     "Répondez depuis le lanceur Vastrel", "a rejoint votre salon", "Accepter", "Vastrel", "Connexion au salon…",
     "MATCH", "Le match est terminé", "AMI EN LIGNE", "est en ligne", "Un joueur du salon n'a pas cette carte"},
    {"INVITACIÓN", "SOLICITUD DE AMISTAD", "EN TU SALA", "te invita a su sala", "quiere ser tu amigo",
     "Responde desde el launcher de Vastrel", "ha entrado en tu sala", "Aceptar", "Vastrel", "Entrando en la sala…",
     "PARTIDA", "La partida ha terminado", "AMIGO EN LÍNEA", "está en línea",
     "Un jugador de la sala no tiene este mapa"},
    {"INVITO", "RICHIESTA DI AMICIZIA", "NELLA TUA STANZA", "ti invita nella sua stanza", "vuole essere tuo amico",
     "Rispondi dal launcher di Vastrel", "è entrato nella tua stanza", "Accetta", "Vastrel", "Ingresso nella stanza…",
     "PARTITA", "La partita è finita", "AMICO ONLINE", "è online", "Un giocatore nella lobby non ha questa mappa"},
    {"초대", "친구 요청", "내 방에 참가", "님이 방에 초대했습니다", "님이 친구가 되고 싶어 합니다",
     "Vastrel 런처에서 답하세요", "님이 방에 참가했습니다", "수락", "Vastrel", "방에 참가하는 중…", "매치",
     "매치가 끝났습니다", "친구 온라인", "님이 온라인입니다", "로비의 플레이어 중 이 맵이 없는 사람이 있습니다"},
    {"邀請", "好友申請", "加入你的房間", "邀請你加入房間", "想成為你的好友", "請從 Vastrel 啟動器回覆",
     "加入了你的房間", "接受", "Vastrel", "正在加入房間…", "對戰", "對戰已結束", "好友上線", "已上線",
     "大廳中有玩家沒有這張地圖"},
    {"CONVITE", "PEDIDO DE AMIZADE", "NA SUA SALA", "convidou você para a sala", "quer ser seu amigo",
     "Responda pelo launcher do Vastrel", "entrou na sua sala", "Aceitar", "Vastrel", "Entrando na sala…", "PARTIDA",
     "A partida terminou", "AMIGO ONLINE", "está online", "Um jogador da sala não tem este mapa"},
    {"ZAPROSZENIE", "ZAPROSZENIE DO ZNAJOMYCH", "W TWOIM POKOJU", "zaprasza cię do swojego pokoju",
     "chce zostać twoim znajomym", "Odpowiedz w launcherze Vastrela", "dołączył do twojego pokoju", "Akceptuj",
     "Vastrel", "Dołączanie do pokoju…", "MECZ", "Mecz się zakończył", "ZNAJOMY ONLINE", "jest online",
     "Gracz w poczekalni nie ma tej mapy"},
    {"ПРИГЛАШЕНИЕ", "ЗАПРОС В ДРУЗЬЯ", "В ВАШЕЙ КОМНАТЕ", "приглашает вас в свою комнату", "хочет стать вашим другом",
     "Ответьте в лаунчере Vastrel", "вошёл в вашу комнату", "Принять", "Vastrel", "Вход в комнату…", "МАТЧ",
     "Матч окончен", "ДРУГ В СЕТИ", "в сети", "У игрока в лобби нет этой карты"},
    {"POZVÁNKA", "ŽÁDOST O PŘÁTELSTVÍ", "VE VAŠÍ MÍSTNOSTI", "vás zve do své místnosti", "chce být váš přítel",
     "Odpovězte ve spouštěči Vastrelu", "se připojil do vaší místnosti", "Přijmout", "Vastrel",
     "Připojování k místnosti…", "ZÁPAS", "Zápas skončil", "PŘÍTEL ONLINE", "je online",
     "Hráč v předsálí nemá tuto mapu"},
    {"MEGHÍVÁS", "BARÁTKÉRÉS", "A SZOBÁDBAN", "meghívott a szobájába", "a barátod szeretne lenni",
     "Válaszolj a Vastrel indítóban", "csatlakozott a szobádhoz", "Elfogadás", "Vastrel", "Csatlakozás a szobához…",
     "MECCS", "A meccs véget ért", "BARÁT ONLINE", "online lett", "A váróban egy játékosnak nincs meg ez a pálya"},
};

// The singular "in a minute" is a string of its own because filling {minutes} with 1 would give
// the wrong form in several languages. The 30 minutes in the restart text are fixed words, not a
// value that gets filled in.
constexpr ServiceTexts kServiceTexts[kLanguages] = {
    {"Vastrel goes into maintenance", "{game} online goes into maintenance", "Vastrel restarts",
     "Online play of {game} switches off", "{game} rooms close",
     "Rooms already open go on; new rooms wait until it ends.",
     "New rooms pause until it is back. Open rooms get up to 30 minutes to finish.", "Its rooms close then.",
     "Finish your match before then.", "in a minute", "in {minutes} min", "Vastrel · for everyone", "Vastrel · {game}"},
    {"Vastrelがメンテナンスに入ります", "{game} のオンラインがメンテナンスに入ります", "Vastrelが再起動します",
     "{game} のオンラインプレイが停止します", "{game} のルームが閉じられます",
     "開いているルームはそのまま続きます。新しいルームは終了まで待機します。",
     "復旧まで新しいルームは停止します。開いているルームは最大30分続けられます。", "その時点でルームは閉じられます。",
     "それまでに試合を終えてください。", "1分後", "{minutes}分後", "Vastrel · 全員へ", "Vastrel · {game}"},
    {"Vastrel wird gewartet", "{game} online wird gewartet", "Vastrel startet neu",
     "Das Online-Spiel von {game} wird abgeschaltet", "Die Räume von {game} schließen",
     "Offene Räume laufen weiter; neue Räume warten bis zum Ende.",
     "Neue Räume pausieren, bis es zurück ist. Offene Räume haben bis zu 30 Minuten Zeit.",
     "Dann schließen seine Räume.", "Beende dein Match vorher.", "in einer Minute", "in {minutes} Min.",
     "Vastrel · für alle", "Vastrel · {game}"},
    {"Vastrel passe en maintenance", "{game} en ligne passe en maintenance", "Vastrel redémarre",
     "Le jeu en ligne de {game} s'arrête", "Les salons de {game} ferment",
     "Les salons ouverts continuent ; les nouveaux attendent la fin.",
     "Les nouveaux salons attendent son retour. Les salons ouverts ont jusqu'à 30 minutes pour finir.",
     "Ses salons fermeront alors.", "Terminez votre match avant.", "dans une minute", "dans {minutes} min",
     "Vastrel · pour tous", "Vastrel · {game}"},
    {"Vastrel entra en mantenimiento", "{game} en línea entra en mantenimiento", "Vastrel se reinicia",
     "El juego en línea de {game} se desactiva", "Las salas de {game} se cierran",
     "Las salas abiertas siguen; las nuevas esperan a que termine.",
     "Las salas nuevas esperan a que vuelva. Las abiertas tienen hasta 30 minutos para acabar.",
     "Entonces se cierran sus salas.", "Termina tu partida antes.", "en un minuto", "en {minutes} min",
     "Vastrel · para todos", "Vastrel · {game}"},
    {"Vastrel entra in manutenzione", "{game} online entra in manutenzione", "Vastrel si riavvia",
     "Il gioco online di {game} si spegne", "Le stanze di {game} chiudono",
     "Le stanze già aperte continuano; le nuove aspettano la fine.",
     "Le nuove stanze attendono il ritorno. Quelle aperte hanno fino a 30 minuti per finire.",
     "Allora le sue stanze chiudono.", "Finisci la partita prima.", "tra un minuto", "tra {minutes} min",
     "Vastrel · per tutti", "Vastrel · {game}"},
    {"Vastrel 점검이 시작됩니다", "{game} 온라인 점검이 시작됩니다", "Vastrel이 다시 시작됩니다",
     "{game} 온라인 플레이가 꺼집니다", "{game} 방이 닫힙니다", "열린 방은 계속되고, 새 방은 점검이 끝날 때까지 기다립니다.",
     "복구될 때까지 새 방은 멈춥니다. 열린 방은 최대 30분 동안 마칠 수 있습니다.", "그때 방이 닫힙니다.",
     "그 전에 매치를 끝내세요.", "1분 후", "{minutes}분 후", "Vastrel · 모두에게", "Vastrel · {game}"},
    {"Vastrel 即將進行維護", "{game} 線上即將進行維護", "Vastrel 即將重新啟動", "{game} 的線上遊戲即將關閉",
     "{game} 的房間即將關閉", "已開啟的房間會繼續；新房間會等到結束。",
     "恢復前新房間會暫停。已開啟的房間最多有 30 分鐘可以結束。", "屆時房間會關閉。", "請在那之前結束對戰。", "一分鐘後",
     "{minutes} 分鐘後", "Vastrel · 所有人", "Vastrel · {game}"},
    {"O Vastrel entra em manutenção", "{game} online entra em manutenção", "O Vastrel reinicia",
     "O jogo online de {game} será desligado", "As salas de {game} fecham",
     "Salas já abertas continuam; novas salas esperam até o fim.",
     "Novas salas pausam até ele voltar. Salas abertas têm até 30 minutos para terminar.",
     "Então suas salas fecham.", "Termine sua partida antes disso.", "em um minuto", "em {minutes} min",
     "Vastrel · para todos", "Vastrel · {game}"},
    {"Vastrel przechodzi w tryb konserwacji", "{game} online przechodzi w tryb konserwacji", "Vastrel się restartuje",
     "Gra online w {game} zostanie wyłączona", "Pokoje {game} zostaną zamknięte",
     "Otwarte pokoje działają dalej; nowe czekają na koniec.",
     "Nowe pokoje czekają na powrót. Otwarte pokoje mają do 30 minut na dokończenie.",
     "Wtedy jego pokoje zostaną zamknięte.", "Skończ mecz przed tym czasem.", "za minutę", "za {minutes} min",
     "Vastrel · dla wszystkich", "Vastrel · {game}"},
    {"Vastrel уходит на обслуживание", "{game} онлайн уходит на обслуживание", "Vastrel перезапускается",
     "Онлайн-игра {game} отключается", "Комнаты {game} закрываются",
     "Открытые комнаты продолжают работу; новые ждут окончания.",
     "Новые комнаты ждут восстановления. Открытым комнатам даётся до 30 минут.", "Тогда его комнаты закроются.",
     "Завершите матч до этого.", "через минуту", "через {minutes} мин", "Vastrel · для всех", "Vastrel · {game}"},
    {"Vastrel přechází do údržby", "{game} online přechází do údržby", "Vastrel se restartuje",
     "Online hra {game} se vypne", "Místnosti {game} se zavřou",
     "Otevřené místnosti pokračují; nové čekají na konec údržby.",
     "Nové místnosti čekají na návrat. Otevřené mají až 30 minut na dokončení.", "Pak se jeho místnosti zavřou.",
     "Dokončete zápas předtím.", "za minutu", "za {minutes} min", "Vastrel · pro všechny", "Vastrel · {game}"},
    {"A Vastrel karbantartásba kezd", "A {game} online karbantartásba kezd", "A Vastrel újraindul",
     "A {game} online játéka kikapcsol", "A {game} szobái bezárnak",
     "A már nyitott szobák folytatódnak; az újak megvárják a végét.",
     "Az új szobák szünetelnek, amíg vissza nem tér. A nyitott szobáknak legfeljebb 30 perc jut.",
     "Akkor a szobái bezárnak.", "Fejezd be előtte a meccset.", "egy perc múlva", "{minutes} perc múlva",
     "Vastrel · mindenkinek", "Vastrel · {game}"},
};

// Times on screen count from the moment the card appears, opening animation included. The half
// second of leaving comes on top.
constexpr float kInvitationSeconds = 12;
constexpr float kServiceSeconds = 12;
constexpr float kOtherSeconds = 7;
// This and kFailedSeconds count from the frame in which Step first sees the answer, not from the
// card's arrival.
constexpr float kAcceptedSeconds = 1.5f;
constexpr float kFailedSeconds = 4;
constexpr double kGapSeconds = 0.4;
constexpr const char* kGameName = "Dunmere 3";

float Clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
// Runs from 0 to 1 but overshoots on the way, peaking at about 1.1 near x = 0.58 before it
// settles. Callers clamp x to 0..1 first, and whatever uses the result must cope with values above
// 1.
float EaseOutBack(float x) {
  const float t = x - 1;
  return 1 + 2.70158f * t * t * t + 1.70158f * t * t;
}
// Fast at first and slow at the end: x = 0.5 already gives 0.875.
float EaseOutCubic(float x) { return 1 - (1 - x) * (1 - x) * (1 - x); }
float Since(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point then) {
  return std::chrono::duration<float>(now - then).count();
}

}  // namespace

namespace notices {

// Replaces every {name} in the text; a text without it comes back unchanged. With "in {minutes}
// min" and 5, the key is found at 3, the text becomes "in 5 min" and the search goes on from 4.
std::string Fill(std::string text, const char* name, const std::string& value) {
  const std::string key = std::string("{") + name + "}";
  std::size_t at = 0;
  while ((at = text.find(key, at)) != std::string::npos) {
    text.replace(at, key.size(), value);
    // Stepping past the inserted value keeps a value that itself contains the key from being
    // expanded again without end.
    at += value.size();
  }
  return text;
}

// The limit of 110 counts bytes of UTF-8, not characters, so a text in three-byte characters is
// cut after about 36 of them. The ellipsis is added on top of the limit.
std::string Shortened(const std::string& text) {
  if (text.size() <= 110) return text;
  // Looks at 111 bytes so that a space right after the 110th still counts, and the full 110 bytes
  // are then kept.
  const std::size_t space = text.substr(0, 111).rfind(' ');
  std::string cut;
  // A last space before byte 55 would throw away more than half of the allowed text, and scripts
  // without spaces have none at all. Both are cut at the byte limit instead.
  if (space != std::string::npos && space >= 55) {
    cut = text.substr(0, space);
  } else {
    // The cut moves back while it would fall on a UTF-8 continuation byte, so no character is
    // split. With three-byte characters throughout, 110 is the third byte of the one that starts
    // at 108, and the cut ends up at 108.
    std::size_t end = 110;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    cut = text.substr(0, end);
  }
  return cut + "…";
}

}  // namespace notices

// Fonts may be null, in which case Draw takes ImGui's current font. Without input or an assignment
// the hints show keyboard keys. owner is the address of the holder's own pointer to this dialog,
// which OnClose clears.
VastrelNotices::VastrelNotices(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input,
                               input::PlayerAssignment* assignment, std::uint32_t language, ImFont* title_font,
                               ImFont* body_font, VastrelNotices** owner)
    : ImGuiDialog(drawer),
      input_(input),
      assignment_(assignment),
      language_(language),
      title_font_(title_font),
      body_font_(body_font),
      owner_(owner) {}

VastrelNotices::~VastrelNotices() = default;

void VastrelNotices::OnClose() {
  input::SetNoticeAccepting(false);
  // The holder's pointer is cleared so that it does not go on pointing at a closed dialog.
  // Clearing owner_ as well makes a second call harmless to a pointer the holder may have set
  // anew.
  if (owner_) {
    *owner_ = nullptr;
    owner_ = nullptr;
  }
}

// Returns true only when this press started an accept. Other kinds of notice, a card that is
// already leaving and a second press during an accept all give false and send nothing.
bool VastrelNotices::AcceptShown() {
  if (!shown_ || shown_->notice.kind != Kind::kInvitation || shown_->leaving || accepting_) return false;
  accepting_ = std::make_shared<Accepting>();
  accepting_->busy = true;
  input::SetNoticeAccepting(false);
  kitobj034::Play(kitobj031::kAccept);
  // Keeps the card from timing out while the answer is awaited. Step puts a real end time here
  // once the answer is in, and until then Draw leaves out the countdown ring.
  shown_->seconds = FLT_MAX;
  // The callback holds its own reference to the shared object and not to the dialog, so an answer
  // that comes after the dialog is gone still has somewhere to write. The mutex is not held during
  // this call, so an answer given from within it would not deadlock.
  vastrel::AcceptInvitation(shown_->notice.id, [accepting = accepting_](const std::string& error) {
    std::lock_guard lock(accepting->mutex);
    accepting->busy = false;
    accepting->done = true;
    accepting->error = error;
    if (!error.empty()) kitobj034::Play(kitobj031::kError);
  });
  return true;
}

// The page that suits the card on screen; with no card it is the friends page.
rex::system::xam::vastrel::OverlayPage VastrelNotices::OverlayPage() const {
  return shown_ && shown_->notice.kind == Kind::kInvitation ? vastrel::OverlayPage::kInvitations
                                                              : vastrel::OverlayPage::kFriends;
}

// Does nothing once an accept has begun, so the card stays to show how it went.
void VastrelNotices::Dismiss() {
  if (shown_ && !accepting_) Leave(Now());
}

// Starts the leaving animation; Step removes the card when it has run. A repeated call keeps the
// first start time, as a new one would start the animation over.
void VastrelNotices::Leave(TimePoint now) {
  if (!shown_ || shown_->leaving) return;
  shown_->leaving = now;
  input::SetNoticeAccepting(false);
}

// Returns true when there is a card to draw, which means shown_ is set.
bool VastrelNotices::Step(TimePoint now) {
  // Taken every frame, even with the overlay open or a card up, so notices wait here in order of
  // arrival.
  for (auto& notice : vastrel::TakeNotices()) queue_.push_back(std::move(notice));
  const bool overlay_open = vastrel::OverlayShown();
  // The open overlay sends the card away and holds back the queue, except that a running accept
  // may finish on its card.
  if (overlay_open && shown_ && !accepting_ && !shown_->leaving) Leave(now);
  if (!shown_) {
    if (queue_.empty() || overlay_open || now < gap_until_) return false;
    Notice next = std::move(queue_.front());
    queue_.pop_front();
    if (next.kind == Kind::kInvitation) {
      // An invitation can end while it waits in the queue. It is then dropped without a sound or a
      // gap, and the next notice gets its turn in the next frame.
      const auto open = vastrel::Invitations();
      const bool still_open =
          std::any_of(open.begin(), open.end(), [&](const vastrel::Invitation& i) { return i.id == next.id; });
      if (!still_open) return false;
    }
    const bool invitation = next.kind == Kind::kInvitation;
    const bool service = next.kind == Kind::kServiceNotice || next.kind == Kind::kServiceWarning;
    shown_ = Shown{std::move(next), now, invitation ? kInvitationSeconds : service ? kServiceSeconds : kOtherSeconds,
                   std::nullopt};
    // Leftovers of an earlier accept would spoil this card. accept_failed_ goes into the card even
    // before any accept and would colour its text as an error, and a set accept_timed_ would keep
    // the next answer from ending the endless wait.
    accept_line_.clear();
    accept_failed_ = false;
    accept_timed_ = false;
    kitobj034::Play(invitation ? kitobj031::kInvitation : kitobj031::kNotice);
    previous_buttons_.clear();
    input::SetNoticeAccepting(invitation);
    const Card card = CardOf();
    rex::log::core()->info("[Tolva online] Notice shown: {} | {} | {}{}", card.label, card.name, card.detail,
                           card.help.empty() ? "" : " | " + card.help);
  }
  const auto texts = InLanguage(kTexts, language_);
  if (accepting_) {
    // The answer may be written by another thread, so busy, done and error are read together under
    // the lock.
    std::lock_guard lock(accepting_->mutex);
    if (accepting_->busy) {
      accept_line_ = texts.joining;
    } else if (accepting_->done) {
      accept_failed_ = !accepting_->error.empty();
      accept_line_ = accept_failed_ ? VastrelErrorText(language_, accepting_->error) : texts.joining;
      // The end time is set once. Doing it in every frame would push it ahead of the clock and the
      // card would never leave.
      if (!accept_timed_) {
        accept_timed_ = true;
        // seconds counts from the card's arrival, so the time already gone is added. An error seen
        // 6 s in gives 10 and stays four more seconds; a success at the same moment gives 7.5.
        shown_->seconds = Since(now, shown_->since) + (accept_failed_ ? kFailedSeconds : kAcceptedSeconds);
      }
    }
  }
  if (!shown_->leaving && Since(now, shown_->since) >= shown_->seconds) Leave(now);
  // Half a second is the length of the leaving animation in Draw, whose last part runs from 0.22 s
  // for 0.28 s. If one changes, the other must follow.
  if (shown_->leaving && Since(now, *shown_->leaving) >= 0.5f) {
    shown_.reset();
    // Allows the next invitation to be accepted, and gives up only the dialog's share of the
    // object.
    accepting_.reset();
    gap_until_ = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(kGapSeconds));
    return false;
  }
  return true;
}

// Fills label, name, detail, help, failed and hints in that order; with nothing shown the card is
// empty. What from_name, id and from_id hold depends on the kind of notice.
VastrelNotices::Card VastrelNotices::CardOf() const {
  Card card;
  if (!shown_) return card;
  const auto texts = InLanguage(kTexts, language_);
  const auto service = InLanguage(kServiceTexts, language_);
  const Notice& n = shown_->notice;
  switch (n.kind) {
    case Kind::kInvitation:
      // An accept replaces the phrase with its progress or error and takes the button hints away.
      card = {texts.invitation, n.from_name, accepting_ ? accept_line_ : texts.invites, "", accept_failed_, !accepting_};
      break;
    case Kind::kFriendRequest:
      card = {texts.friend_request, n.from_name, texts.wants_friend, texts.answer_in_launcher, false, false};
      break;
    case Kind::kFriendJoined: card = {texts.in_your_room, n.from_name, texts.joined, "", false, false}; break;
    case Kind::kFriendOnline: card = {texts.friend_online, n.from_name, texts.came_online, "", false, false}; break;
    case Kind::kHostLeft: card = {texts.match, texts.host_left, "", "", false, false}; break;
    // Here id is an error code, which is turned into a sentence in the player's language.
    case Kind::kJoinRefused: card = {"Vastrel", VastrelErrorText(language_, n.id), "", "", false, false}; break;
    case Kind::kMapNotShared: card = {texts.match, texts.map_not_shared, "", "", false, false}; break;
    // Here id is the message itself, shortened for the card, and from_name tells whether it
    // concerns the game or everyone.
    case Kind::kServiceNotice:
      card = {"VASTREL",
              notices::Fill(n.from_name == "game" ? service.for_game : service.for_everyone, "game", kGameName),
              notices::Shortened(n.id), "", false, false};
      break;
    // Here id names what will happen, from_name its scope and from_id the minutes left. "restart"
    // with 5 in English gives "Vastrel restarts" and "in 5 min", with the note about open rooms as
    // help.
    case Kind::kServiceWarning: {
      // Maintenance for everyone is the default, so an id not known here is shown as maintenance
      // too. The scope is looked at for maintenance alone, since the other warnings have one
      // wording each.
      const char* warning = service.warn_maintenance_all;
      const char* then = service.then_maintenance;
      if (n.id == "restart") {
        warning = service.warn_restart;
        then = service.then_restart;
      } else if (n.id == "game_off") {
        warning = service.warn_game_off;
        then = service.then_game_off;
      } else if (n.id == "close_rooms") {
        warning = service.warn_close_rooms;
        then = service.then_close_rooms;
      } else if (n.from_name == "game") {
        warning = service.warn_maintenance_game;
      }
      // One minute or less reads "in a minute", so a card never says 0 minutes.
      const std::string left = n.from_id <= 1
                                   ? std::string(service.in_a_minute)
                                   : notices::Fill(service.in_minutes, "minutes", std::to_string(n.from_id));
      card = {"VASTREL", notices::Fill(warning, "game", kGameName), left, then, false, false};
      break;
    }
  }
  return card;
}

// Remembers the pad that was pressed last, for HintPad. ReadPads is handed previous_buttons_ so
// that it can tell a new press from a button still held.
void VastrelNotices::WatchPads() {
  if (!input_ || !assignment_) return;
  for (const auto& pad :
       online::ReadPads(input_, assignment_->Slots(), previous_buttons_, online::kNoStick, nullptr)) {
    if (pad.pressed) last_pad_ = pad.id;
  }
}

// Returns the pad whose buttons the hints should show, or null for keyboard keys. The result
// points into slots, so the caller must keep that vector as long as it uses the pad.
const rex::input::DeviceInfo* VastrelNotices::HintPad(const std::vector<input::PlayerAssignment::Slot>& slots) const {
  if (!input_ || input_->ActiveKind(0) == rex::input::ActiveDeviceKind::kKeyboardMouse) return nullptr;
  const rex::input::DeviceInfo* first = nullptr;
  for (const auto& slot : slots) {
    // Only pads of the first player count, so a press on another player's pad never changes the
    // hints.
    if (slot.keyboard || slot.player != 0) continue;
    // The pad pressed last wins; until one of this player's pads has been pressed, the first in
    // the list stands in.
    if (last_pad_ && slot.device.id == *last_pad_) return &slot.device;
    if (!first) first = &slot.device;
  }
  return first;
}

void VastrelNotices::OnDraw(ImGuiIO& io) {
  // Step and Draw share one reading of the clock, so the animation agrees with the state that Step
  // has just set.
  const TimePoint now = Now();
  if (Step(now)) Draw(io, now);
}

void VastrelNotices::Draw(ImGuiIO& io, TimePoint now) {
  namespace style = kitobj036;
  const float t = Since(now, shown_->since);
  float grow = EaseOutBack(Clamp01(t / 0.45f));
  float unfold = EaseOutCubic(Clamp01((t - 0.3f) / 0.4f));
  float text = Clamp01((t - 0.55f) / 0.25f);
  // Leaving runs the other way: text gone by 0.12 s, panel folded by 0.3 s, badge gone by 0.5 s.
  // Taking the smaller of the two values keeps a card that is sent away while opening from jumping
  // to full size first.
  if (shown_->leaving) {
    const float l = Since(now, *shown_->leaving);
    text = std::min(text, 1 - Clamp01(l / 0.12f));
    const float f = 1 - Clamp01(l / 0.3f);
    unfold = std::min(unfold, f * f * f);
    const float s = Clamp01((l - 0.22f) / 0.28f);
    grow = std::min(grow, 1 - s * s);
  }
  // Comes before HintPad, so a press in this frame already decides which pad the hints show.
  WatchPads();
  // Lives to the end of the function because pad points into it.
  std::vector<input::PlayerAssignment::Slot> slots;
  if (assignment_) slots = assignment_->Slots();
  const rex::input::DeviceInfo* pad = HintPad(slots);
  const kitobj028::PadLook look = pad ? kitobj028::LookOf(*pad) : kitobj028::kGeneric;
  const Card card = CardOf();
  const GameArea area = GameAreaOf(io.DisplaySize);
  const float u = area.unit;
  ImFont* title_font = title_font_ ? title_font_ : ImGui::GetFont();
  ImFont* body_font = body_font_ ? body_font_ : ImGui::GetFont();
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  const int ta = static_cast<int>(255 * text);
  const auto texts = InLanguage(kTexts, language_);
  std::string key = rex::cvar::GetFlagByName("bind_vastrel_overlay");
  if (key.empty()) key = "F1";

  // The two hints, measured first with no draw list.
  const float glyph = 20 * u;
  // Draws both hints from x to the right and returns the width used, including the 12 units after
  // each caption. Measuring and drawing share this code, so the room set aside matches what is
  // drawn.
  auto hints = [&](ImDrawList* list, float x, float middle, int alpha) {
    const float start = x;
    // One hint: the Back button plus another on a pad, or one or two keys on a keyboard. It moves
    // the shared x along, so the next hint follows on.
    auto one = [&](rex::input::PadControl other, const char* first_key, const char* second_key, const char* caption) {
      if (pad) {
        // A glyph is drawn centred: measured first (off screen, unseen), then placed.
        auto glyph_at = [&](rex::input::PadControl control) {
          const float w = style::VastrelGlyph(list, title_font, ImVec2(-10000, -10000), glyph, look, control, 0);
          style::VastrelGlyph(list, title_font, ImVec2(x + w / 2, middle), glyph, look, control, alpha);
          x += w;
        };
        glyph_at(rex::input::PadControl::kBack);
        x += 2 * u;
        kitobj028::AddTextMiddleLeft(list, body_font, 15 * u, ImVec2(x, middle), style::Ink(alpha), "+");
        x += body_font->CalcTextSizeA(15 * u, FLT_MAX, 0, "+").x + 2 * u;
        glyph_at(other);
        x += 5 * u;
      } else {
        // A null first key means a single key: with F1 bound, the overlay is F1 and accepting is
        // Shift + F1.
        if (first_key) {
          x += style::VastrelKey(list, title_font, x, middle, glyph, first_key, alpha) + 2 * u;
          kitobj028::AddTextMiddleLeft(list, body_font, 15 * u, ImVec2(x, middle), style::Ink(alpha), "+");
          x += body_font->CalcTextSizeA(15 * u, FLT_MAX, 0, "+").x + 2 * u;
        }
        x += style::VastrelKey(list, title_font, x, middle, glyph, second_key, alpha) + 5 * u;
      }
      kitobj028::AddTextMiddleLeft(list, body_font, 15 * u, ImVec2(x, middle), style::Ink(alpha), caption);
      x += body_font->CalcTextSizeA(15 * u, FLT_MAX, 0, caption).x + 12 * u;
    };
    one(rex::input::PadControl::kRightTrigger, "Shift", key.c_str(), texts.accept);
    one(rex::input::PadControl::kRightShoulder, nullptr, key.c_str(), "Vastrel");
    return x - start;
  };
  // Measured by drawing far off screen with alpha 0.
  const float hints_width = card.hints ? hints(dl, -10000, -10000, 0) : 0;
  auto width_of = [&](ImFont* font, float size, const std::string& s) {
    return font->CalcTextSizeA(size * u, FLT_MAX, 0, s.c_str()).x;
  };
  const float content = std::max({150 * u, width_of(title_font, 21, card.name), width_of(body_font, 15, card.detail),
                                  width_of(body_font, 13, card.help)});
  // 112 units are the 92 from the left edge to the text and a margin of 20 on the right. A content
  // of 300 units without hints makes a card of 412, and the room left for text further down is
  // again 412 - 20 - 92 = 300.
  float full = content + 112 * u + (card.hints ? 20 * u + hints_width : 0);
  // On a narrow area the card stops 40 units short of each side, and the name and detail are then
  // cut to fit.
  const float width = std::min(full, area.size.x - 80 * u);
  const float height = (card.help.empty() ? 80 : 104) * u;
  const float left = io.DisplaySize.x / 2 - width / 2;
  const float bottom = area.min.y + area.size.y;
  const float middle = bottom - 60 * u - height / 2;
  const float top = middle - height / 2;
  // The badge's full radius is also 40 units, so it touches the card's left edge, and the panel
  // begins behind its centre.
  const ImVec2 badge(left + 40 * u, middle);
  // The panel's right edge moves out from the badge as unfold goes from 0 to 1.
  const float panel_right = left + 40 * u + (width - 40 * u) * unfold;
  if ((width - 40 * u) * unfold > 1) {
    // The panel is fully opaque when a third unfolded, so it does not look faint while it is still
    // opening.
    style::DrawCarvedPanel(dl, ImVec2(left + 40 * u, top), ImVec2(panel_right, middle + height / 2), height / 2, u,
                           static_cast<int>(255 * Clamp01(3 * unfold)), 0.97f, [] {});
  }
  if (ta > 0) {
    // Clipping to the part already unfolded uncovers the text along with the panel instead of
    // letting it hang over the edge.
    dl->PushClipRect(ImVec2(left + 40 * u, top), ImVec2(panel_right, middle + height / 2), true);
    const float x = left + 92 * u;
    // The rows start 11, 27, 50 and 68 units below the top. The last one is the help line, for
    // which the height grows from 80 to 104.
    float y = top + 11 * u;
    dl->AddText(body_font, 13 * u, ImVec2(x, y), style::GoldText(ta), card.label.c_str());
    y += 16 * u;
    // A name wider than the card is cut with dots inside it, clear of the hints.
    const float room = left + width - 20 * u - (card.hints ? hints_width + 20 * u : 0) - x;
    dl->AddText(title_font, 21 * u, ImVec2(x, y), style::Ink(ta), kitobj028::Fit(title_font, 21 * u, card.name, room).c_str());
    y += 23 * u;
    dl->AddText(body_font, 15 * u, ImVec2(x, y),
                card.failed ? (static_cast<ImU32>(ta) << 24) | 0x2A20B3u : style::NightSoft(ta),
                kitobj028::Fit(body_font, 15 * u, card.detail, room).c_str());
    if (!card.help.empty())
      dl->AddText(body_font, 13 * u, ImVec2(x, y + 18 * u), style::NightSoft(ta * 3 / 4), card.help.c_str());
    if (card.hints) {
      // Swings between 0.72 and 1, 1.1 times a second, so the hints pulse without fading away.
      const float pulse = 0.72f + 0.28f * (0.5f + 0.5f * std::cos(2 * 3.14159265f * 1.1f * t));
      // Placed from the moving right edge, so the hints slide out with the panel.
      hints(dl, panel_right - 20 * u - hints_width, middle, static_cast<int>(ta * pulse));
    }
    dl->PopClipRect();
  }
  if (grow > 0) {
    const float radius = 40 * u * grow;
    // Opaque from half size on. The limit is needed because grow overshoots 1 while the badge
    // springs open.
    const int b = static_cast<int>(255 * std::min(1.0f, 2 * grow));
    dl->AddCircleFilled(ImVec2(badge.x, badge.y + 5 * u), 1.1f * radius, static_cast<ImU32>(b / 4) << 24, 48);
    style::DrawMedallion(dl, badge, radius, b);
    style::DrawVastrelPlanet(dl, badge, 1.5f * u * grow, b, 1 + 1.8f * t);
    // No ring while an answer is pending, as there is no end to count down to, nor while leaving.
    // It returns once an answer has set a new end time.
    if (shown_->seconds < FLT_MAX && !shown_->leaving) {
      const float ring = radius + 4.5f * u;
      dl->AddCircle(badge, ring, style::Gold(b * 60 / 255), 64, 3 * u);
      // Full until the text starts to appear at 0.55 s and empty when the card's time is up. For
      // an invitation of 12 s it is half full at 6.275 s, since 5.725 / 11.45 = 0.5.
      const float f = Clamp01(1 - (t - 0.55f) / (shown_->seconds - 0.55f));
      if (f > 0) {
        // Fewer segments for a shorter arc, but at least 4 so that the last bit still looks
        // curved.
        int segments = std::max(4, static_cast<int>(64 * f));
        // Starts at the top and runs clockwise, since y points down on the screen. As time passes
        // the far end draws back to the top.
        const float start = -3.14159265f / 2;
        const float end = start + 2 * 3.14159265f * f;
        dl->PathArcTo(badge, ring, start, end, segments);
        dl->PathStroke((static_cast<ImU32>(b) << 24) | 0x5ED4FFu, 0, 3 * u);
        // Dots half as wide in radius as the stroke is thick round off both ends of the arc.
        for (float angle : {start, end})
          dl->AddCircleFilled(ImVec2(badge.x + ring * std::cos(angle), badge.y + ring * std::sin(angle)), 1.5f * u,
                              (static_cast<ImU32>(b) << 24) | 0x5ED4FFu, 12);
      }
    }
  }
}

}  // namespace tolva
