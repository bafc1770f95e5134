// The controls menu's own texts, one record per menu language.
#include "menu/controls_rows.h"

namespace tolva::controls {
namespace {

// The 51 strings fill Texts by position, not by name, so a string added, dropped or moved here has
// to change in the struct and in each table below as well. "Back" stands here twice, first as the
// movement direction and later beside "Tab" as the menu's way back. This table also serves the
// language values that have no case in LocalizedTexts.
constexpr Texts kEnglish{
    "KEYBOARD AND MOUSE", "CONTROLS", "Choose an action and press the key or mouse button.",
    "The game's scheme, or your own.", "ASSIGNMENT", "SETTINGS", "MOVEMENT", "WEAPONS", "COMBAT", "ACTIONS",
    "Forward", "Back", "Left", "Right", "Weapon %d", "Hustle run (key of its own)", "Press a key or mouse button...",
    "Press the button you want for this action...", "Fixed: Esc, Enter, Backspace and the arrow keys.", "CUSTOM",
    "Look", "Mouse sensitivity", "Sensitivity while aiming", "Zoom sensitivity", "Invert Y axis",
    "Mouse acceleration", "Aim", "Zoom", "Hustle run", "Hold", "Press", "Off", "No", "Yes", "Change", "Clear",
    "Defaults", "Tab", "Back", "Scheme", "Unavailable", "Space", "Shift", "Caps Lock", "Left click", "Right click",
    "Middle click", "Side 1", "Side 2", "Wheel up", "Wheel down"};

// Language value 2. The two entries that both read "Back" in English differ here, 後退 for the
// movement and 戻る for leaving, so they cannot be merged into one field. Shift and Caps Lock stay
// in Latin letters.
constexpr Texts kJapanese{
    "キーボードとマウス", "操作設定", "アクションを選び、キーかマウスボタンを押してください。",
    "ゲームの操作タイプ、または自分の配置。", "割り当て", "設定", "移動", "武器", "戦闘", "アクション", "前進",
    "後退", "左", "右", "武器 %d", "ハッスルラン (専用キー)", "キーかマウスボタンを押してください...",
    "このアクションに使うボタンを押してください...", "固定: Esc、Enter、Backspace、矢印キー。", "カスタム",
    "視点", "マウス感度", "エイム中の感度", "ズーム感度", "Y軸反転", "マウス加速", "エイム", "ズーム",
    "ハッスルラン", "長押し", "押す", "オフ", "いいえ", "はい", "変更", "消去", "初期設定", "タブ", "戻る",
    "操作タイプ", "利用不可", "スペース", "Shift", "Caps Lock", "左クリック", "右クリック", "中クリック",
    "サイド 1", "サイド 2", "ホイール上", "ホイール下"};

// Language value 3. Names of keys are translated too, both in the sentence on fixed keys (Eingabe,
// Rücktaste) and in the key names near the end (Umschalt, Feststell), so a change to one place
// should be matched in the other.
constexpr Texts kGerman{
    "TASTATUR UND MAUS", "STEUERUNG", "Wähle eine Aktion und drücke die Taste oder Maustaste.",
    "Das Schema des Spiels oder dein eigenes.", "BELEGUNG", "EINSTELLUNGEN", "BEWEGUNG", "WAFFEN", "KAMPF",
    "AKTIONEN", "Vorwärts", "Zurück", "Links", "Rechts", "Waffe %d", "Sprint (eigene Taste)",
    "Drücke eine Taste oder Maustaste...", "Drücke die Taste für diese Aktion...",
    "Fest: Esc, Eingabe, Rücktaste und Pfeiltasten.", "EIGENE", "Umsehen", "Mausempfindlichkeit",
    "Empfindlichkeit beim Zielen", "Zoom-Empfindlichkeit", "Y-Achse umkehren", "Mausbeschleunigung", "Zielen",
    "Zoom", "Sprint", "Halten", "Drücken", "Aus", "Nein", "Ja", "Ändern", "Löschen", "Standard", "Tab",
    "Zurück", "Schema", "Nicht verfügbar", "Leertaste", "Umschalt", "Feststell", "Linksklick", "Rechtsklick",
    "Mittelklick", "Seite 1", "Seite 2", "Rad hoch", "Rad runter"};

// Language value 4. "Désactivée" is feminine, in agreement with "Course", the run entry a few
// strings before it; using that text for another setting could break the agreement. "Onglet" is a
// tab of a menu, not the Tab key.
constexpr Texts kFrench{
    "CLAVIER ET SOURIS", "COMMANDES", "Choisissez une action et appuyez sur la touche ou le bouton de souris.",
    "Le schéma du jeu, ou le vôtre.", "ATTRIBUTION", "RÉGLAGES", "DÉPLACEMENT", "ARMES", "COMBAT", "ACTIONS",
    "Avancer", "Reculer", "Gauche", "Droite", "Arme %d", "Course (touche dédiée)",
    "Appuyez sur une touche ou un bouton de souris...", "Appuyez sur le bouton voulu pour cette action...",
    "Fixes : Échap, Entrée, Retour arrière et les flèches.", "PERSO", "Regard", "Sensibilité de la souris",
    "Sensibilité en visée", "Sensibilité du zoom", "Inverser l'axe Y", "Accélération de la souris", "Viser",
    "Zoom", "Course", "Maintenir", "Appuyer", "Désactivée", "Non", "Oui", "Changer", "Effacer", "Par défaut", "Onglet",
    "Retour", "Schéma", "Indisponible", "Espace", "Maj", "Verr. Maj", "Clic gauche", "Clic droit",
    "Clic central", "Latéral 1", "Latéral 2", "Molette haut", "Molette bas"};

// Language value 5. "Atrás" serves both as the movement and as the way back, and "Desactivada"
// agrees with the feminine "Carrera". "No" is the Spanish word here, not a string left in English.
constexpr Texts kSpanish{
    "TECLADO Y RATÓN", "CONTROLES", "Elige una acción y pulsa la tecla o el botón del ratón.",
    "El esquema del juego, o el tuyo.", "ASIGNACIÓN", "AJUSTES", "MOVIMIENTO", "ARMAS", "COMBATE", "ACCIONES",
    "Adelante", "Atrás", "Izquierda", "Derecha", "Arma %d", "Carrera (tecla propia)",
    "Pulsa una tecla o un botón del ratón...", "Pulsa el botón que quieres para esta acción...",
    "Fijas: Esc, Intro, Retroceso y las flechas.", "PROPIO", "Mirar", "Sensibilidad del ratón",
    "Sensibilidad al apuntar", "Sensibilidad del zoom", "Invertir eje Y", "Aceleración del ratón", "Apuntar",
    "Zoom", "Carrera", "Mantener", "Pulsar", "Desactivada", "No", "Sí", "Cambiar", "Borrar", "Predeterminado", "Tab",
    "Atrás", "Esquema", "No disponible", "Espacio", "Mayús", "Bloq Mayús", "Clic izquierdo", "Clic derecho",
    "Clic central", "Lateral 1", "Lateral 2", "Rueda arriba", "Rueda abajo"};

// Language value 6. "Disattivata" agrees with the feminine "Corsa". "Tieni" and "Premi" are the
// hold and press entries and keep the same form of address as the longer prompts, which also begin
// with "Premi".
constexpr Texts kItalian{
    "TASTIERA E MOUSE", "COMANDI", "Scegli un'azione e premi il tasto o il pulsante del mouse.",
    "Lo schema del gioco, o il tuo.", "ASSEGNAZIONE", "IMPOSTAZIONI", "MOVIMENTO", "ARMI", "COMBATTIMENTO",
    "AZIONI", "Avanti", "Indietro", "Sinistra", "Destra", "Arma %d", "Corsa (tasto proprio)",
    "Premi un tasto o un pulsante del mouse...", "Premi il pulsante che vuoi per questa azione...",
    "Fissi: Esc, Invio, Backspace e le frecce.", "PERSONALE", "Visuale", "Sensibilità del mouse",
    "Sensibilità mirando", "Sensibilità dello zoom", "Inverti asse Y", "Accelerazione del mouse", "Mira",
    "Zoom", "Corsa", "Tieni", "Premi", "Disattivata", "No", "Sì", "Cambia", "Cancella", "Predefiniti", "Tab",
    "Indietro", "Schema", "Non disponibile", "Spazio", "Maiusc", "Bloc Maiusc", "Clic sinistro",
    "Clic destro", "Clic centrale", "Laterale 1", "Laterale 2", "Rotella su", "Rotella giù"};

// Language value 7. 뒤로 is both the movement and the way back, while the tab entry is written in
// Hangul as 탭. As in the other tables, the literals hold the source file's own characters, so the
// file has to stay in the encoding the compiler is told to expect.
constexpr Texts kKorean{
    "키보드 및 마우스", "조작", "동작을 고른 뒤 키나 마우스 버튼을 누르십시오.", "게임의 조작 방식 또는 나만의 배치.",
    "할당", "설정", "이동", "무기", "전투", "동작", "앞으로", "뒤로", "왼쪽", "오른쪽", "무기 %d",
    "질주 (전용 키)", "키나 마우스 버튼을 누르십시오...", "이 동작에 쓸 버튼을 누르십시오...",
    "고정: Esc, Enter, Backspace, 화살표 키.", "사용자 지정", "시점", "마우스 감도", "조준 중 감도", "줌 감도",
    "Y축 반전", "마우스 가속", "조준", "줌", "질주", "누르고 있기", "누르기", "끔", "아니요", "예", "변경",
    "지우기", "기본값", "탭", "뒤로", "조작 방식", "사용할 수 없음", "스페이스", "Shift", "Caps Lock",
    "왼쪽 클릭", "오른쪽 클릭", "가운데 클릭", "측면 1", "측면 2", "휠 위", "휠 아래"};

// Language value 8, in traditional characters. The sentence on fixed keys uses the full-width
// colon and the Chinese list comma, so whatever font draws it needs those glyphs besides the
// ideographs. The left and right movements read 向左 and 向右, apart from the mouse buttons 左鍵 and 右鍵.
constexpr Texts kChinese{
    "鍵盤和滑鼠", "操作", "選擇一個動作，然後按下按鍵或滑鼠按鈕。", "遊戲的操作方式，或你自己的配置。", "按鍵配置",
    "設定", "移動", "武器", "戰鬥", "動作", "前進", "後退", "向左", "向右", "武器 %d", "衝刺 (專用按鍵)",
    "請按下按鍵或滑鼠按鈕...", "請按下要用於此動作的按鈕...", "固定：Esc、Enter、Backspace 與方向鍵。", "自訂",
    "視角", "滑鼠靈敏度", "瞄準時靈敏度", "縮放靈敏度", "反轉 Y 軸", "滑鼠加速", "瞄準", "縮放", "衝刺", "按住",
    "按下", "關閉", "否", "是", "變更", "清除", "預設值", "Tab", "返回", "操作方式", "無法使用", "空白鍵",
    "Shift", "Caps Lock", "左鍵", "右鍵", "中鍵", "側鍵 1", "側鍵 2", "滾輪上", "滾輪下"};

// Language value 9; the next table answers to 11, as 10 has no texts of its own. The wording is
// Brazilian ("mouse", "Esquerdo" clicks), and "Desligada" agrees with the feminine "Corrida".
constexpr Texts kPortuguese{
    "TECLADO E MOUSE", "CONTROLES", "Escolha uma ação e pressione a tecla ou o botão do mouse.",
    "O esquema do jogo, ou o seu.", "ATRIBUIÇÃO", "AJUSTES", "MOVIMENTO", "ARMAS", "COMBATE", "AÇÕES",
    "Frente", "Trás", "Esquerda", "Direita", "Arma %d", "Corrida (tecla própria)",
    "Pressione uma tecla ou botão do mouse...", "Pressione o botão que deseja para esta ação...",
    "Fixas: Esc, Enter, Backspace e as setas.", "PRÓPRIO", "Olhar", "Sensibilidade do mouse",
    "Sensibilidade ao mirar", "Sensibilidade do zoom", "Inverter eixo Y", "Aceleração do mouse", "Mirar",
    "Zoom", "Corrida", "Segurar", "Pressionar", "Desligada", "Não", "Sim", "Alterar", "Limpar", "Padrão", "Tab",
    "Voltar", "Esquema", "Indisponível", "Espaço", "Shift", "Caps Lock", "Clique esquerdo", "Clique direito",
    "Clique do meio", "Lateral 1", "Lateral 2", "Roda acima", "Roda abaixo"};

// Language value 11. The off entry is the abbreviation "Wył.", which needs no agreement in gender
// with the setting it stands beside. "Wstecz" is both the movement and the way back.
constexpr Texts kPolish{
    "KLAWIATURA I MYSZ", "STEROWANIE", "Wybierz akcję i naciśnij klawisz lub przycisk myszy.",
    "Schemat gry albo twój własny.", "PRZYPISANIE", "USTAWIENIA", "RUCH", "BROŃ", "WALKA", "AKCJE", "Naprzód",
    "Wstecz", "W lewo", "W prawo", "Broń %d", "Sprint (własny klawisz)", "Naciśnij klawisz lub przycisk myszy...",
    "Naciśnij przycisk dla tej akcji...", "Stałe: Esc, Enter, Backspace i strzałki.", "WŁASNY", "Rozglądanie",
    "Czułość myszy", "Czułość przy celowaniu", "Czułość przybliżenia", "Odwróć oś Y", "Przyspieszenie myszy",
    "Celowanie", "Przybliżenie", "Sprint", "Przytrzymaj", "Naciśnij", "Wył.", "Nie", "Tak", "Zmień", "Wyczyść",
    "Domyślne", "Tab", "Wstecz", "Schemat", "Niedostępne", "Spacja", "Shift", "Caps Lock", "Lewy klik",
    "Prawy klik", "Środkowy klik", "Boczny 1", "Boczny 2", "Kółko w górę", "Kółko w dół"};

// Language value 12. "Выкл." is an abbreviation as in Polish, so it fits a setting of any gender.
// Some of these strings run well past their English counterparts, such as the one for sensitivity
// while aiming, which makes this table a good test of a row's width.
constexpr Texts kRussian{
    "КЛАВИАТУРА И МЫШЬ", "УПРАВЛЕНИЕ", "Выберите действие и нажмите клавишу или кнопку мыши.",
    "Схема игры или ваша собственная.", "НАЗНАЧЕНИЕ", "НАСТРОЙКИ", "ДВИЖЕНИЕ", "ОРУЖИЕ", "БОЙ", "ДЕЙСТВИЯ",
    "Вперёд", "Назад", "Влево", "Вправо", "Оружие %d", "Рывок (своя клавиша)",
    "Нажмите клавишу или кнопку мыши...", "Нажмите кнопку для этого действия...",
    "Закреплены: Esc, Enter, Backspace и стрелки.", "СВОЯ", "Обзор", "Чувствительность мыши",
    "Чувствительность при прицеливании", "Чувствительность прицела", "Инверсия оси Y", "Ускорение мыши",
    "Прицеливание", "Приближение", "Рывок", "Удерживать", "Нажать", "Выкл.", "Нет", "Да", "Изменить",
    "Очистить", "По умолчанию", "Tab", "Назад", "Схема", "Недоступно", "Пробел", "Shift", "Caps Lock",
    "Левый щелчок", "Правый щелчок", "Средний щелчок", "Боковая 1", "Боковая 2", "Колесо вверх",
    "Колесо вниз"};

// Language value 100, not the next number after Russian. The mouse entries name the button ("Levé
// tlačítko") where English names the click, and the two "Back" entries differ again: "Vzad" for
// the movement, "Zpět" for leaving.
constexpr Texts kCzech{
    "KLÁVESNICE A MYŠ", "OVLÁDÁNÍ", "Vyberte akci a stiskněte klávesu nebo tlačítko myši.",
    "Schéma hry, nebo vaše vlastní.", "PŘIŘAZENÍ", "NASTAVENÍ", "POHYB", "ZBRANĚ", "BOJ", "AKCE", "Vpřed",
    "Vzad", "Vlevo", "Vpravo", "Zbraň %d", "Sprint (vlastní klávesa)", "Stiskněte klávesu nebo tlačítko myši...",
    "Stiskněte tlačítko pro tuto akci...", "Pevné: Esc, Enter, Backspace a šipky.", "VLASTNÍ", "Rozhled",
    "Citlivost myši", "Citlivost při míření", "Citlivost přiblížení", "Obrátit osu Y", "Zrychlení myši",
    "Míření", "Přiblížení", "Sprint", "Držet", "Stisknout", "Vyp.", "Ne", "Ano", "Změnit", "Vymazat",
    "Výchozí", "Tab", "Zpět", "Schéma", "Nedostupné", "Mezerník", "Shift", "Caps Lock", "Levé tlačítko",
    "Pravé tlačítko", "Prostřední tlačítko", "Boční 1", "Boční 2", "Kolečko nahoru", "Kolečko dolů"};

// Language value 101. The weapon text puts its number first: 3 gives "3. fegyver" where English
// gives "Weapon 3". The number therefore has to go in through the %d, and code that appended it to
// a fixed word would be wrong here.
constexpr Texts kHungarian{
    "BILLENTYŰZET ÉS EGÉR", "IRÁNYÍTÁS", "Válassz egy műveletet, és nyomd meg a billentyűt vagy egérgombot.",
    "A játék sémája, vagy a sajátod.", "KIOSZTÁS", "BEÁLLÍTÁSOK", "MOZGÁS", "FEGYVEREK", "HARC", "MŰVELETEK",
    "Előre", "Hátra", "Balra", "Jobbra", "%d. fegyver", "Sprint (saját billentyű)",
    "Nyomj meg egy billentyűt vagy egérgombot...", "Nyomd meg a gombot ehhez a művelethez...",
    "Rögzített: Esc, Enter, Backspace és a nyilak.", "SAJÁT", "Nézelődés", "Egérérzékenység",
    "Érzékenység célzáskor", "Nagyítás érzékenysége", "Y tengely megfordítása", "Egérgyorsítás", "Célzás",
    "Nagyítás", "Sprint", "Nyomva tartás", "Lenyomás", "Ki", "Nem", "Igen", "Módosítás", "Törlés",
    "Alapértékek", "Tab", "Vissza", "Séma", "Nem elérhető", "Szóköz", "Shift", "Caps Lock", "Bal kattintás",
    "Jobb kattintás", "Középső kattintás", "Oldalsó 1", "Oldalsó 2", "Görgő fel", "Görgő le"};

}  // namespace

// Picks the table by the menu's language value and returns a copy. Values without a case, such as
// 0, 1 and 10, get English, so no caller has to check the value first. The cases cover the same
// values as LanguageSlot in language_tables.h; a new language needs a case in both, or its menus
// would mix two languages.
Texts LocalizedTexts(unsigned int language) {
  switch (language) {
    case 2: return kJapanese;
    case 3: return kGerman;
    case 4: return kFrench;
    case 5: return kSpanish;
    case 6: return kItalian;
    case 7: return kKorean;
    case 8: return kChinese;
    case 9: return kPortuguese;
    case 11: return kPolish;
    case 12: return kRussian;
    // The values jump from 12 to 100, so they cannot index an array directly; hence the switch.
    case 100: return kCzech;
    case 101: return kHungarian;
    default: return kEnglish;
  }
}

}  // namespace tolva::controls
