// Writes the redactor fuzz target's starting inputs: the home, game and saves
// folders, a user, a gamertag, a host and a kept text, each on a line, then
// log text that names them.
#include <string_view>

#include "seed_folder.h"

int main(int argc, char** argv) {
  const std::filesystem::path dir = tolva::fuzz::SeedFolder(argc, argv);
  using namespace std::string_view_literals;
  const std::string_view seeds[] = {
      "/home/ash\n/home/ash/Games/Dunmere 3\n/home/ash/.local/share/tolva/saves\nash\nAshfall\nash-desk\ntolva 0.1.0 ash1\n"
      "[2027-01-01 12:00:00.000] [info] Game folder C:\\Users\\ASH\\Games /home/ash/x \\/home\\/ash\\/y\n"
      "Signed in as Ashfall#0042 on ash-desk.local from 192.168.1.20, mail ash@example.org\n"
      "audio device 'Ash Headset' token eyJhbGciOi.eyJzdWIi.abc room QX7P-2KLM tolva 0.1.0 ash1\n"sv,
      "/var/home/Bob\n\n\nbob\nuser\nbox\n\n<home>/<user> bob_bob bob. BOB\xc3\xa9 \xff" "bob fe80::1%eth0 00:1a:2b:3c:4d:5e\n"sv,
  };
  tolva::fuzz::WriteSeeds(dir, "redact", seeds);
  return 0;
}
