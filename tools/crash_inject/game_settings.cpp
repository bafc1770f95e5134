// The game's own settings writer, as its menus drive it: each change handed
// to the writer thread, then the wait the game makes before it ends.
//   tolva-crash-game-settings FILE KEY=VALUE...
// Exit status 1 when the last write failed (its log line says why).
#include <cstdio>
#include <string>

#include "menu/settings_writer.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tolva-crash-game-settings FILE KEY=VALUE...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const std::string change = argv[i];
    const auto eq = change.find('=');
    if (eq == std::string::npos) return 2;
    tolva::menu::SaveSettingLater(argv[1], change.substr(0, eq), change.substr(eq + 1));
  }
  tolva::menu::FlushSettings();
  return tolva::menu::LastSettingsWriteFailed() ? 1 : 0;
}
