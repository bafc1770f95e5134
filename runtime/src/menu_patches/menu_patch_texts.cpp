// The port's main menu and online texts in every language the game ships.
#include <algorithm>
#include <iterator>
#include <utility>

#include "menu_patches/menu_patch_parts.h"

namespace tolva::menu::detail {

// The table is built on the first call and kept in a function-local static, so construction is
// thread-safe and later calls only hand out a reference. Each record is filled by position, in the
// field order of MenuPatchTexts. All thirteen fields have the same pointer type, so the compiler
// accepts two swapped strings, and a string left out shifts the later ones and leaves the last
// pointer null. The pointers refer to string literals, which live as long as the program, so
// copying a record copies no text.
const std::map<std::string, MenuPatchTexts>& LocalizedTexts() {
  // One record serves both "esn" and "esm"; the map takes a copy of its pointers for each. It has
  // to stand before the map, whose initializer reads it.
  static const MenuPatchTexts kSpanish = {
      "Salir del juego", "Cierra Dunmere 3 y vuelve al escritorio.", "(próximamente)", "Ashen Veil",
      "Juega la campaña de Ashen Veil.", "No instalado",
      "Añade Ashen Veil desde el launcher (Instalación, Contenido descargable) para jugarlo.", "Versus online",
      "Busca una partida contra otros jugadores en Vastrel.", "Bastion online",
      "Resiste a los Grell con otros jugadores en Vastrel.", "Prowl online",
      "Caza humanos como los Grell con otros jugadores en Vastrel."};
  // Keys are the language codes that PatchMenus cuts from the file names, which are lower-cased
  // first, so a key with a capital letter would never be found. The "int" record must stay,
  // because TextsFor falls back on it for a code that has no record. A map holds one record per
  // key, so a code listed twice would lose one of its records without a warning. The "coming soon"
  // texts carry no leading space; PatchMenuTexts puts one in front when it appends them.
  static const std::map<std::string, MenuPatchTexts> texts = {
      {"int",
       {"Quit Game", "Close Dunmere 3 and return to the desktop.", "(coming soon)", "Ashen Veil",
        "Play the Ashen Veil campaign.", "Not Installed",
        "Add Ashen Veil from the launcher (Installation, Downloadable content) to play it.", "Versus Online",
        "Find a match against other players on Vastrel.", "Bastion online",
        "Fight off the Grell with other players on Vastrel.", "Prowl online",
        "Hunt humans as the Grell with other players on Vastrel."}},
      {"esn", kSpanish},
      {"esm", kSpanish},
      {"deu",
       {"Spiel beenden", "Dunmere 3 schließen und zum Desktop zurückkehren.", "(demnächst)", "Ashen Veil",
        "Spiele die Kampagne Ashen Veil.", "Nicht installiert",
        "Füge Ashen Veil im Launcher hinzu (Installation, Herunterladbare Inhalte), um es zu spielen.",
        "Versus online", "Finde ein Match gegen andere Spieler auf Vastrel.", "Bastion online",
        "Wehre die Grell mit anderen Spielern auf Vastrel ab.", "Prowl online",
        "Jage als Grell Menschen mit anderen Spielern auf Vastrel."}},
      {"fra",
       {"Quitter le jeu", "Fermer Dunmere 3 et revenir au bureau.", "(bientôt)", "Ashen Veil",
        "Jouer la campagne Ashen Veil.", "Non installé",
        "Ajoutez Ashen Veil depuis le lanceur (Installation, Contenu téléchargeable) pour y jouer.",
        "Versus en ligne", "Trouvez un match contre d'autres joueurs sur Vastrel.", "Bastion en ligne",
        "Repoussez les Grell avec d'autres joueurs sur Vastrel.", "Prowl en ligne",
        "Chassez les humains en tant que Grell avec d'autres joueurs sur Vastrel."}},
      {"ita",
       {"Esci dal gioco", "Chiudi Dunmere 3 e torna al desktop.", "(in arrivo)", "Ashen Veil",
        "Gioca la campagna Ashen Veil.", "Non installato",
        "Aggiungi Ashen Veil dal launcher (Installazione, Contenuti scaricabili) per giocarci.", "Versus online",
        "Trova una partita contro altri giocatori su Vastrel.", "Bastion online",
        "Respingi i Grell con altri giocatori su Vastrel.", "Prowl online",
        "Caccia gli umani come Grell con altri giocatori su Vastrel."}},
      {"ptb",
       {"Sair do jogo", "Fecha o Dunmere 3 e volta para a área de trabalho.", "(em breve)", "Ashen Veil",
        "Jogue a campanha Ashen Veil.", "Não instalado",
        "Adicione Ashen Veil pelo launcher (Instalação, Conteúdo para download) para jogar.", "Versus online",
        "Encontre uma partida contra outros jogadores na Vastrel.", "Bastion online",
        "Enfrente os Grell com outros jogadores na Vastrel.", "Prowl online",
        "Cace humanos como os Grell com outros jogadores na Vastrel."}},
      {"pol",
       {"Wyjdź z gry", "Zamknij Dunmere 3 i wróć na pulpit.", "(wkrótce)", "Ashen Veil",
        "Zagraj w kampanię Ashen Veil.", "Nie zainstalowano",
        "Dodaj Ashen Veil w launcherze (Instalacja, Zawartość do pobrania), aby w nią zagrać.", "Versus online",
        "Znajdź mecz przeciwko innym graczom w Vastrel.", "Bastion online",
        "Odpieraj Grell z innymi graczami w Vastrel.", "Prowl online",
        "Poluj na ludzi jako Grell z innymi graczami w Vastrel."}},
      {"rus",
       {"Выйти из игры", "Закрыть Dunmere 3 и вернуться на рабочий стол.", "(скоро)", "Ashen Veil",
        "Пройти кампанию Ashen Veil.", "Не установлено",
        "Добавьте Ashen Veil в лаунчере (Установка, Загружаемый контент), чтобы играть.", "Versus онлайн",
        "Найдите матч против других игроков в Vastrel.", "Bastion онлайн",
        "Отбивайтесь от Grell вместе с другими игроками в Vastrel.", "Prowl онлайн",
        "Охотьтесь на людей за Grell вместе с другими игроками в Vastrel."}},
      {"cze",
       {"Ukončit hru", "Zavře Dunmere 3 a vrátí se na plochu.", "(již brzy)", "Ashen Veil",
        "Hrajte kampaň Ashen Veil.", "Nenainstalováno",
        "Přidejte Ashen Veil ve spouštěči (Instalace, Stahovatelný obsah), abyste ji mohli hrát.",
        "Versus online", "Najděte zápas proti jiným hráčům na Vastrel.", "Bastion online",
        "Odrážejte Grell s dalšími hráči na Vastrel.", "Prowl online",
        "Lovte lidi za Grell s dalšími hráči na Vastrel."}},
      {"hun",
       {"Kilépés a játékból", "Bezárja a Dunmere 3-at, és visszatér az asztalra.", "(hamarosan)", "Ashen Veil",
        "Játszd az Ashen Veil hadjáratot.", "Nincs telepítve",
        "Add hozzá az Ashen Veilt az indítóban (Telepítés, Letölthető tartalom), hogy játszhass vele.",
        "Versus online", "Keress meccset más játékosok ellen a Vastrelen.", "Bastion online",
        "Verd vissza a Grelleket más játékosokkal a Vastrelen.", "Prowl online",
        "Vadássz emberekre Grellként más játékosokkal a Vastrelen."}},
      {"jpn",
       {"ゲームを終了", "Dunmere 3 を閉じてデスクトップに戻ります。", "(近日公開)", "Ashen Veil",
        "Ashen Veil キャンペーンをプレイします。", "未インストール",
        "ランチャー（インストール、ダウンロードコンテンツ）から Ashen Veil を追加するとプレイできます。",
        "Versus オンライン", "Vastrel で他のプレイヤーとの対戦を探します。", "Bastion オンライン",
        "Vastrel で他のプレイヤーと共に Grell を迎え撃ちます。", "Prowl オンライン",
        "Vastrel で他のプレイヤーと共に Grell として人間を狩ります。"}},
      {"kor",
       {"게임 종료", "Dunmere 3을 닫고 바탕 화면으로 돌아갑니다.", "(출시 예정)", "Ashen Veil",
        "Ashen Veil 캠페인을 플레이합니다.", "설치되지 않음",
        "런처(설치, 다운로드 콘텐츠)에서 Ashen Veil을 추가하면 플레이할 수 있습니다.", "Versus 온라인",
        "Vastrel에서 다른 플레이어와의 대전을 찾습니다.", "Bastion 온라인",
        "Vastrel에서 다른 플레이어와 함께 Grell을 막아 냅니다.", "Prowl 온라인",
        "Vastrel에서 다른 플레이어와 함께 Grell이 되어 인간을 사냥합니다."}},
      {"chn",
       {"離開遊戲", "關閉 Dunmere 3 並返回桌面。", "(即將推出)", "Ashen Veil", "遊玩 Ashen Veil 戰役。", "未安裝",
        "請從啟動器（安裝、下載內容）加入 Ashen Veil 後再遊玩。", "Versus 線上",
        "在 Vastrel 上尋找與其他玩家的對戰。", "Bastion 線上", "在 Vastrel 上與其他玩家一起擊退 Grell。",
        "Prowl 線上", "在 Vastrel 上與其他玩家一起扮演 Grell 獵殺人類。"}},
  };
  // The reference stays valid until the statics are destroyed at program exit, and the map is
  // const, so callers can keep pointers and references into it between calls.
  return texts;
}

// Built once and shared like the menu table, with six fields filled by position. The long messages
// are written as several adjacent literals that the compiler joins, so only a comma ends a field.
// Dropping the comma after a message would glue the next text onto it, move the rest up by one and
// leave the last pointer null.
const std::map<std::string, OnlineTexts>& LocalizedOnlineTexts() {
  // Each piece of a split message carries its own space at the break, because joining adds nothing
  // between the pieces: "no está vinculado, " and "inicia sesión" would otherwise run together.
  // The record is shared by both Spanish codes below.
  static const OnlineTexts kSpanish = {
      "No se puede jugar online en Vastrel",
      "El juego online necesita una conexión con Vastrel con tu cuenta. Si este equipo no está vinculado, "
      "inicia sesión desde el launcher, en Cuenta. Si lo está, comprueba tu conexión a internet y vuelve a "
      "intentarlo; puede que Vastrel no esté disponible durante un rato.",
      "MOSTRAR ID", "UNIRSE CON CÓDIGO", "Sin conexión con la sala de Vastrel",
      "No se pudo crear, unir ni mantener abierta la sala de Vastrel, así que el juego sigue en Local. Para "
      "volver a intentarlo, elige {joinable} o {invite} en las opciones del grupo."};
  // The codes are the same fourteen as in the menu table, and "int" is again the fallback record.
  // The words in braces are placeholders and not text to translate: they must stay spelled exactly
  // the same in every language, while their place in the sentence is free. The wording around them
  // has to suit a name that is not known here, which is why Hungarian writes "a(z)" and Korean
  // writes "을(를)", each covering both forms that the inserted word could call for. Japanese and
  // Chinese set no spaces around them or at the literal breaks.
  static const std::map<std::string, OnlineTexts> texts = {
      {"int",
       {"Cannot play online on Vastrel",
        "Online play needs a connection to Vastrel with your account. If this computer is not linked to it, sign "
        "in from the launcher, in Account. If it is, check your internet connection and try again; Vastrel may "
        "be down for a while.",
        "SHOW ID", "JOIN BY CODE", "No connection to the Vastrel room",
        "The Vastrel room could not be created, joined or kept open, so the game stays in Local. To try again, "
        "choose {joinable} or {invite} in the party options."}},
      {"esn", kSpanish},
      {"esm", kSpanish},
      {"deu",
       {"Online-Spiel auf Vastrel nicht möglich",
        "Online-Spiele brauchen eine Verbindung zu Vastrel mit deinem Konto. Ist dieser Computer nicht damit "
        "verknüpft, melde dich im Launcher unter Konto an. Ist er es, prüfe deine Internetverbindung und versuche "
        "es erneut; Vastrel ist vielleicht eine Weile nicht erreichbar.",
        "ID ZEIGEN", "MIT CODE BEITRETEN", "Keine Verbindung zum Vastrel-Raum",
        "Der Vastrel-Raum konnte nicht erstellt, betreten oder offen gehalten werden, daher bleibt das Spiel "
        "lokal. Um es erneut zu versuchen, wähle {joinable} oder {invite} in den Gruppenoptionen."}},
      {"fra",
       {"Impossible de jouer en ligne sur Vastrel",
        "Le jeu en ligne nécessite une connexion à Vastrel avec votre compte. Si cet ordinateur n'y est pas lié, "
        "connectez-vous depuis le lanceur, dans Compte. S'il l'est, vérifiez votre connexion internet et "
        "réessayez ; Vastrel est peut-être indisponible pour un moment.",
        "AFFICHER L'ID", "REJOINDRE PAR CODE", "Pas de connexion au salon Vastrel",
        "Le salon Vastrel n'a pas pu être créé, rejoint ou maintenu ouvert, le jeu reste donc en Local. Pour "
        "réessayer, choisissez {joinable} ou {invite} dans les options du groupe."}},
      {"ita",
       {"Impossibile giocare online su Vastrel",
        "Il gioco online richiede una connessione a Vastrel con il tuo account. Se questo computer non è "
        "collegato, accedi dal launcher, in Account. Se lo è, controlla la connessione a internet e riprova; "
        "Vastrel potrebbe non essere disponibile per un po'.",
        "MOSTRA ID", "UNISCITI CON CODICE", "Nessuna connessione alla stanza Vastrel",
        "Non è stato possibile creare, raggiungere o tenere aperta la stanza Vastrel, quindi il gioco resta in "
        "Locale. Per riprovare, scegli {joinable} o {invite} nelle opzioni del gruppo."}},
      {"ptb",
       {"Não é possível jogar online na Vastrel",
        "O jogo online precisa de uma conexão com a Vastrel com a sua conta. Se este computador não estiver "
        "vinculado, entre pelo launcher, em Conta. Se estiver, verifique sua conexão com a internet e tente de "
        "novo; a Vastrel pode estar fora do ar por um tempo.",
        "MOSTRAR ID", "ENTRAR POR CÓDIGO", "Sem conexão com a sala da Vastrel",
        "Não foi possível criar, entrar ou manter aberta a sala da Vastrel, então o jogo continua em Local. Para "
        "tentar de novo, escolha {joinable} ou {invite} nas opções do grupo."}},
      {"pol",
       {"Nie można grać online w Vastrel",
        "Gra online wymaga połączenia z Vastrel przy użyciu twojego konta. Jeśli ten komputer nie jest z nim "
        "powiązany, zaloguj się w launcherze, w sekcji Konto. Jeśli jest, sprawdź połączenie z internetem i "
        "spróbuj ponownie; Vastrel może być chwilowo niedostępny.",
        "POKAŻ ID", "DOŁĄCZ KODEM", "Brak połączenia z pokojem Vastrel",
        "Nie udało się utworzyć pokoju Vastrel, dołączyć do niego ani utrzymać go otwartego, więc gra pozostaje "
        "lokalna. Aby spróbować ponownie, wybierz {joinable} lub {invite} w opcjach drużyny."}},
      {"rus",
       {"Невозможно играть по сети в Vastrel",
        "Для игры по сети нужно подключение к Vastrel с вашей учётной записью. Если этот компьютер не привязан к "
        "ней, войдите в лаунчере, в разделе «Учётная запись». Если привязан, проверьте подключение к интернету и "
        "попробуйте снова; возможно, Vastrel временно недоступен.",
        "ПОКАЗАТЬ ID", "ВОЙТИ ПО КОДУ", "Нет связи с комнатой Vastrel",
        "Комнату Vastrel не удалось создать, войти в неё или удержать открытой, поэтому игра остаётся локальной. "
        "Чтобы попробовать снова, выберите {joinable} или {invite} в настройках группы."}},
      {"cze",
       {"Na Vastrel nelze hrát online",
        "Hra online vyžaduje připojení k Vastrel s vaším účtem. Pokud tento počítač není propojen, přihlaste se "
        "ve spouštěči v části Účet. Pokud je, zkontrolujte připojení k internetu a zkuste to znovu; Vastrel může "
        "být chvíli nedostupný.",
        "ZOBRAZIT ID", "PŘIPOJIT SE KÓDEM", "Žádné spojení s místností Vastrel",
        "Místnost Vastrel se nepodařilo vytvořit, připojit se k ní ani udržet otevřenou, proto hra zůstává "
        "místní. Chcete-li to zkusit znovu, zvolte {joinable} nebo {invite} v možnostech skupiny."}},
      {"hun",
       {"Nem lehet online játszani a Vastrelen",
        "Az online játékhoz kapcsolat kell a Vastrellel a fiókoddal. Ha ez a számítógép nincs hozzá kapcsolva, "
        "jelentkezz be az indítóban, a Fiók részben. Ha igen, ellenőrizd az internetkapcsolatot, és próbáld "
        "újra; lehet, hogy a Vastrel egy ideig nem érhető el.",
        "AZONOSÍTÓ MUTATÁSA", "CSATLAKOZÁS KÓDDAL", "Nincs kapcsolat a Vastrel szobával",
        "A Vastrel szobát nem sikerült létrehozni, csatlakozni hozzá vagy nyitva tartani, ezért a játék helyi "
        "marad. Az újrapróbáláshoz válaszd a(z) {joinable} vagy {invite} lehetőséget a csapat beállításaiban."}},
      {"jpn",
       {"Vastrel でオンラインプレイできません",
        "オンラインプレイには、あなたのアカウントで Vastrel に接続する必要があります。このコンピューターが連携されていない場合は、"
        "ランチャーの「アカウント」からサインインしてください。連携済みの場合は、インターネット接続を確認してもう一度お試しください。"
        "Vastrel が一時的に停止している可能性があります。",
        "IDを表示", "コードで参加", "Vastrel ルームに接続できません",
        "Vastrel ルームを作成、参加、または維持できなかったため、ゲームはローカルのままです。もう一度試すには、パーティーオプションで"
        "{joinable}または{invite}を選んでください。"}},
      {"kor",
       {"Vastrel에서 온라인 플레이를 할 수 없습니다",
        "온라인 플레이에는 계정으로 Vastrel에 연결해야 합니다. 이 컴퓨터가 연결되어 있지 않다면 런처의 계정에서 로그인하세요. "
        "연결되어 있다면 인터넷 연결을 확인하고 다시 시도하세요. Vastrel이 잠시 중단되었을 수 있습니다.",
        "ID 표시", "코드로 참가", "Vastrel 방에 연결되지 않음",
        "Vastrel 방을 만들거나 참가하거나 유지할 수 없어 게임이 로컬로 유지됩니다. 다시 시도하려면 파티 옵션에서 {joinable} "
        "또는 {invite}을(를) 선택하세요."}},
      {"chn",
       {"無法在 Vastrel 上進行線上遊戲",
        "線上遊戲需要以你的帳號連線到 Vastrel。如果這台電腦尚未連結，請在啟動器的「帳號」中登入。如果已連結，請檢查網路連線後再試一次；"
        "Vastrel 可能暫時無法使用。",
        "顯示 ID", "以代碼加入", "與 Vastrel 房間的連線中斷",
        "無法建立、加入或維持 Vastrel 房間，因此遊戲維持在本機模式。若要再試一次，請在隊伍選項中選擇{joinable}或{invite}。"}},
  };
  // Handed out by reference, so OnlineTextsFor can in turn return a reference to one record
  // without copying it.
  return texts;
}

// The match is exact and case-sensitive, with no fallback by similarity. "esm" finds the Spanish
// record, while "ESM", an empty code or a code that is not in the table gives the "int" record.
// Callers therefore get a complete record for whatever file name the language was cut from.
const OnlineTexts& OnlineTextsFor(const std::string& language) {
  const auto& table = LocalizedOnlineTexts();
  // Uses find because the table is const, and operator[], which inserts a record for an unknown
  // key, cannot be called on it.
  auto it = table.find(language);
  // Both arms name a record inside the static map, so the returned reference binds to it directly.
  // An arm that built a record on the spot would make the result a temporary and leave the caller
  // with a dangling reference. If "int" were removed from the table, at() would throw
  // std::out_of_range on the first unknown code.
  return it == table.end() ? table.at("int") : it->second;
}

// Same lookup as OnlineTextsFor, on the menu table. The two tables are searched separately, so a
// language added to just one of them would show its own texts there and the "int" texts from the
// other.
const MenuPatchTexts& TextsFor(const std::string& language) {
  const auto& table = LocalizedTexts();
  auto it = table.find(language);
  // With "dungameui.fra" the code is "fra" and the French record comes back; with a code such as
  // "xyz" the find ends at table.end() and the "int" record is used.
  return it == table.end() ? table.at("int") : it->second;
}

// Works in two steps: it first rewrites keys the section already has, then appends the port's own.
// It is meant to run once per section, because it does not recognise its own output: a second run
// would append the suffix again and add every new key a second time. PatchMenus calls it for the
// "MainMenu" section of each interface texts file, with the record for that file's language.
void PatchMenuTexts(CoalescedSection& section, const MenuPatchTexts& texts) {
  // Both flags are read once before the loop, so every key of the section is patched under the
  // same settings.
  const bool coming_soon = FLAGS_menu_coming_soon_storage_();
  const bool dlc = FLAGS_dlc_campaign_storage_();
  // The separating space belongs to the suffix, so a label "Foo" becomes "Foo (coming soon)" with
  // the "int" record. Converting it here saves doing so for each matching key.
  const CoalescedString suffix = CoalescedString::FromUtf8(std::string(" ") + texts.coming_soon);
  // Label and tooltip are chosen by the same flag so that they agree. With the "int" record, the
  // flag on gives "Ashen Veil" and "Play the Ashen Veil campaign."; off, it gives "Not Installed"
  // and the hint on how to add it.
  const char* label = dlc ? texts.dlc_name : texts.not_installed;
  const char* tooltip = dlc ? texts.dlc_tooltip : texts.not_installed_tooltip;
  // Compared with whole key names, case included. "TOOLTIP_JoinPublic" does not match
  // "JoinPublic", so tooltips keep their text and only the labels get the suffix.
  static const char* const kOnlineEntries[] = {"JoinPublic",      "CreatePublic",  "Recreational",
                                               "BastionStandard", "SiegeStandard", "Competitive"};
  // Iterates by reference because the values are changed in place. A key that occurs more than
  // once is patched each time, and one that is absent is simply not patched, since this loop adds
  // nothing.
  for (CoalescedKey& key : section.keys) {
    const std::string name = key.name.Ascii();
    if (name == "CampaignDLC") {
      // Replaces the whole value, so whatever the game's file held under this name does not
      // matter.
      key.value = CoalescedString::FromUtf8(label);
    } else if (name == "TOOLTIP_CampaignDLC") {
      key.value = CoalescedString::FromUtf8(tooltip);
    } else if (coming_soon && std::ranges::find(kOnlineEntries, name) != std::end(kOnlineEntries)) {
      // Appends instead of replacing, which keeps the game's own translated label. The port has no
      // text of its own for these six entries, only the suffix.
      key.value.text += suffix.text;
      // The flag has to cover both halves of the joined text. Taking only the suffix's flag would
      // clear it for a wide label with a narrow suffix, and leaving the label's flag alone would
      // miss a narrow label that gains a wide suffix.
      key.value.wide = key.value.wide || suffix.wide;
      // The value now holds at least the suffix's space, so a marker for an empty value can no
      // longer apply even if the label had been empty.
      key.value.empty_marker = false;
    }
  }
  // Four entries, each with a label and a tooltip, added whatever the flags say. The label keys
  // come from the constants in the header, but the tooltip keys are spelled out as "TOOLTIP_" plus
  // the same name: kQuitLabel is "TolvaQuit", its tooltip "TOOLTIP_TolvaQuit". Renaming a constant
  // means changing the literal beside it as well, or the pair no longer matches.
  const std::pair<const char*, const char*> added[] = {
      {kVersusOnlineLabel, texts.versus_online},   {"TOOLTIP_TolvaVersusOnline", texts.versus_online_tooltip},
      {kBastionOnlineLabel, texts.bastion_online}, {"TOOLTIP_TolvaBastionOnline", texts.bastion_online_tooltip},
      {kProwlOnlineLabel, texts.prowl_online},     {"TOOLTIP_TolvaProwlOnline", texts.prowl_online_tooltip},
      {kQuitLabel, texts.quit},                    {"TOOLTIP_TolvaQuit", texts.quit_tooltip},
  };
  // Runs after the loop over section.keys has ended, because push_back can reallocate the vector
  // and would invalidate that loop's iterators. Key names are plain ASCII, while the values hold
  // accents, Cyrillic and Asian scripts and so must go through the UTF-8 conversion.
  for (const auto& [name, value] : added) {
    section.keys.push_back({CoalescedString::FromAscii(name), CoalescedString::FromUtf8(value)});
  }
}

}  // namespace tolva::menu::detail
