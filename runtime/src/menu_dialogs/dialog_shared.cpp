/*
 * Gives the menus a replaceable clock, a check for a closing input that is still held, and one
 * translated warning. The clock override sits behind a mutex, so one thread can replace it while
 * another asks for the time.
 */
#include "menu_dialogs/dialog_shared.h"

#include <mutex>
#include <vector>

#include "menu/language_tables.h"
#include "online/coop_ui_kit.h"

namespace tolva::menu {
namespace {

std::mutex& ClockMutex() {
  static std::mutex mutex;
  return mutex;
}

// An empty function means no override, so DialogNow falls through to the steady clock.
std::function<DialogClock::time_point()>& TestClock() {
  static std::function<DialogClock::time_point()> clock;
  return clock;
}

}  // namespace

DialogClock::time_point DialogNow() {
  std::lock_guard lock(ClockMutex());
  // The test clock runs with the mutex held, and std::mutex is not recursive, so it must not call
  // DialogNow or SetDialogClockForTesting itself.
  return TestClock() ? TestClock()() : DialogClock::now();
}

void SetDialogClockForTesting(std::function<DialogClock::time_point()> clock) {
  std::lock_guard lock(ClockMutex());
  TestClock() = std::move(clock);
}

bool CloseInputStillHeld(rex::input::InputSystem* input, const input::PlayerAssignment& assignment) {
  std::vector<rex::input::DeviceId> pads;
  // Keyboard slots name no pad to poll, so their device ids are left out.
  for (const auto& slot : assignment.Slots()) {
    if (!slot.keyboard) pads.push_back(slot.device.id);
  }
  return kitobj028::CloseInputHeld(input, pads);
}

namespace {

// InLanguage picks the entry, so the order must match the other language tables.
constexpr const char* kSettingsNotSaved[kLanguages] = {
    "The settings file cannot be written: changes last until the game closes.",
    "設定ファイルに保存できません。変更はゲームを終了するまで有効です。",
    "Die Einstellungsdatei lässt sich nicht schreiben: Änderungen gelten nur bis zum Spielende.",
    "Impossible d'écrire le fichier de réglages : les changements valent jusqu'à la fermeture du jeu.",
    "No se puede escribir el archivo de ajustes: los cambios duran hasta cerrar el juego.",
    "Impossibile scrivere il file delle impostazioni: le modifiche valgono fino alla chiusura del gioco.",
    "설정 파일을 쓸 수 없습니다. 변경 사항은 게임을 닫을 때까지만 유지됩니다.",
    "無法寫入設定檔：變更只在關閉遊戲前有效。",
    "Não é possível gravar o arquivo de ajustes: as mudanças valem até fechar o jogo.",
    "Nie można zapisać pliku ustawień: zmiany obowiązują do zamknięcia gry.",
    "Не удаётся записать файл настроек: изменения действуют до закрытия игры.",
    "Soubor nastavení nelze zapsat: změny platí jen do ukončení hry.",
    "A beállítások fájlja nem írható: a változások csak a játék bezárásáig érvényesek.",
};

}  // namespace

const char* SettingsNotSavedText(unsigned int language) { return InLanguage(kSettingsNotSaved, language); }

}  // namespace tolva::menu
