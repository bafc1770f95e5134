/*
 * Gives the dialogs a shared clock, a check for a held close button and a warning text for
 * settings that could not be saved. Dialogs read time through DialogNow, which a test can redirect
 * with SetDialogClockForTesting; one mutex guards that replacement.
 */
#include "menu/dialog_shared.h"

#include <mutex>
#include <vector>

#include "online/coop_ui_kit.h"

namespace tolva::menu {
namespace {

// A local static is built on first use, so the clock works even when called during static
// initialisation elsewhere.
std::mutex& ClockMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<DialogClock::time_point()>& TestClock() {
  static std::function<DialogClock::time_point()> clock;
  return clock;
}

}  // namespace

DialogClock::time_point DialogNow() {
  // The replacement clock runs with the mutex held, so it must not call DialogNow or
  // SetDialogClockForTesting itself.
  std::lock_guard lock(ClockMutex());
  return TestClock() ? TestClock()() : DialogClock::now();
}

// An empty function brings the real clock back.
void SetDialogClockForTesting(std::function<DialogClock::time_point()> clock) {
  std::lock_guard lock(ClockMutex());
  TestClock() = std::move(clock);
}

bool CloseInputStillHeld(rex::input::InputSystem* input, const input::PlayerAssignment& assignment) {
  std::vector<rex::input::DeviceId> pads;
  for (const auto& slot : assignment.Slots()) {
    // Keyboard slots have no pad to ask about; with nothing but those, the list stays empty.
    if (!slot.keyboard) pads.push_back(slot.device.id);
  }
  return kitobj028::CloseInputHeld(input, pads);
}

const char* SettingsNotSavedText(unsigned int language) {
  switch (language) {
    case 2: return "設定ファイルに保存できません。変更はゲームを終了するまで有効です。";
    case 3: return "Die Einstellungsdatei lässt sich nicht schreiben: Änderungen gelten nur bis zum Spielende.";
    case 4: return "Impossible d'écrire le fichier de réglages : les changements valent jusqu'à la fermeture du jeu.";
    case 5: return "No se puede escribir el archivo de ajustes: los cambios duran hasta cerrar el juego.";
    case 6: return "Impossibile scrivere il file delle impostazioni: le modifiche valgono fino alla chiusura del gioco.";
    case 7: return "설정 파일을 쓸 수 없습니다. 변경 사항은 게임을 닫을 때까지만 유지됩니다.";
    case 8: return "無法寫入設定檔：變更只在關閉遊戲前有效。";
    case 9: return "Não é possível gravar o arquivo de ajustes: as mudanças valem até fechar o jogo.";
    case 11: return "Nie można zapisać pliku ustawień: zmiany obowiązują do zamknięcia gry.";
    case 12: return "Не удаётся записать файл настроек: изменения действуют до закрытия игры.";
    case 100: return "Soubor nastavení nelze zapsat: změny platí jen do ukončení hry.";
    case 101: return "A beállítások fájlja nem írható: a változások csak a játék bezárásáig érvényesek.";
    default: return "The settings file cannot be written: changes last until the game closes.";
  }
}

}  // namespace tolva::menu
