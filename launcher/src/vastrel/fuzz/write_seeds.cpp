// Writes the answers fuzz target's starting inputs: a status byte (0 for 200,
// 1 for 400, 2 for 401, 6 for 429), then answers as the service gives them.
#include <string_view>

#include "seed_folder.h"

int main(int argc, char** argv) {
  const std::filesystem::path dir = tolva::fuzz::SeedFolder(argc, argv);
  using namespace std::string_view_literals;
  const std::string_view seeds[] = {
      "\0{\"token\":\"t1\",\"gamertag\":\"Ash\",\"tag\":77,\"email_verified\":false,\"verify_by\":\"2027-01-30\"}"sv,
      "\0{\"challenge\":\"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\"}"sv,
      "\0{\"token\":\"a\\r\\nX-Other: 1\",\"tag\":-3,\"gamertag\":1}"sv,
      "\6{\"error\":\"rate_limited\",\"message\":\"Slow down\",\"retry_in\":30,\"attempts_left\":2}"sv,
      "\2{\"error\":5,\"message\":[]}"sv,
      "\1<html>Bad Gateway</html>"sv,
  };
  tolva::fuzz::WriteSeeds(dir, "answer", seeds);
  return 0;
}
