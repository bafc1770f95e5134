// Writes the settings editor fuzz target's starting inputs: a key, a value
// and a settings file as players leave them.
#include <string_view>

#include "seed_folder.h"

int main(int argc, char** argv) {
  const std::filesystem::path dir = tolva::fuzz::SeedFolder(argc, argv);
  using namespace std::string_view_literals;
  const std::string_view seeds[] = {
      "render_scale\n0.75\n# Tolva runtime settings\nfullscreen = true\nrender_scale = 1.0 # hand-tuned\n\n[pad]\ndeadzone = 0.2\n"sv,
      "vsync\nfalse\r\n"
      "title = \"Dunm\xc3\xa8re\"\r\nfov = 90\r\n"sv,
      "language\n\"int\"\n\xEF\xBB\xBF# only comments\n\n"sv,
      "key_bindings\n[\"W\", \"A\"]\nkey_bindings = [\n  \"Up\",\n  \"Left\",\n]\nnote = '''\nmany\nlines'''\n"sv,
      "\"odd key\"\n{ a = 1 }\na.b = 2\n[[profiles]]\nname = \"x\"\n"sv,
      "gamma\nnan\ngamma = inf\nwhen = 2027-01-01T12:00:00Z\n"sv,
  };
  tolva::fuzz::WriteSeeds(dir, "settings", seeds);
  return 0;
}
