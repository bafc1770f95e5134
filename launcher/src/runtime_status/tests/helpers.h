// A launcher's surroundings in a temporary folder: its environment, data
// folder, settings with a game folder, and the fixture game.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "disc_image/testing/temp_dir.h"
#include "runtime_status/source.h"
#include "settings/settings.h"
#include "versions/versions.h"

namespace tolva::runtime::testing {

namespace fs = std::filesystem;
using disc_image::fixture::TempDir;

// Missing parent folders are made first, so a test can name a deep path at once. An existing file
// is replaced.
inline void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// fails when the file is missing.
inline std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Tests steer the launcher through vars, which holds just the names put there, so the real
// environment of the test run does not leak in.
struct Launcher {
  TempDir root;
  std::map<std::string, std::string> vars;

  Launcher() { vars["XDG_DATA_HOME"] = (root / "data").string(); vars["HOME"] = (root / "home").string(); }
  fs::path data() const { return root / "data" / "com.dunmere3tolva.launcher"; }
  fs::path runtime() const { return data() / "runtime"; }
  fs::path work(const std::string& id) const { return data() / "build" / id; }
  Locations where(std::optional<fs::path> resources = std::nullopt,
                  std::optional<fs::path> executable = std::nullopt) const {
    // The lookup owns this copy, so a Locations keeps the values of the moment it was made. After
    // changing vars, a test must call where() again to see the change.
    auto copy = vars;
    return {[copy](std::string_view name) -> std::optional<std::string> {
              auto it = copy.find(std::string(name));
              if (it == copy.end()) return std::nullopt;
              return it->second;
            },
            std::move(resources), std::move(executable)};
  }
  // Needs XDG_DATA_HOME or HOME still in vars, since the settings path comes from the same
  // environment the tested code gets. It saves fresh default settings with just the game folder
  // filled in, replacing what was saved before.
  void set_game_folder(const fs::path& folder) const {
    auto paths = settings::settings_paths(where().env);
    settings::Settings s;
    s.game_folder = folder.string();
    if (!paths || !paths->save(s)) throw std::runtime_error("cannot write the settings");
  }
  // The fixture game, as tolva_fixture_xex writes it.
  fs::path make_game() const {
    auto game = root / "game";
    // The fixture program runs as its own process with the folder as its argument. A non-zero
    // result throws, so the test stops here and not at a later, misleading check.
    if (std::system((std::string(TOLVA_FIXTURE_XEX) + " " + game.string()).c_str()) != 0)
      throw std::runtime_error("cannot write the fixture game");
    return game;
  }
};

// A kit.json with these build and link keys.
inline std::string kit_json(const std::string& build_key, const std::string& link_key) {
  // The keys are pasted in unescaped, so they must be plain text: "b2" and "l" give {"build":
  // "b2", "link": "l"}.
  return R"({"format": 1, "platform": "linux-amd64", "revision": "r1", "keys": {"build": ")" + build_key +
         R"(", "link": ")" + link_key +
         R"("}, "codegen": {"generator": "bin/codegen", "manifests": "manifests"},
  "compile": {"precompile": [], "command": []}, "link": {"command": [], "host_objects": []}, "stage": []})";
}

inline versions::Registry fixture_registry() { return *versions::Registry::parse(read(TOLVA_FIXTURE_VERSIONS)); }

}  // namespace tolva::runtime::testing
