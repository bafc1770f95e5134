// Writes the event channel fuzz target's starting inputs: a piece-size byte,
// then event streams as the service sends them.
#include <string_view>

#include "seed_folder.h"

int main(int argc, char** argv) {
  const std::filesystem::path dir = tolva::fuzz::SeedFolder(argc, argv);
  using namespace std::string_view_literals;
  const std::string_view seeds[] = {
      "\3event: friends\ndata: {\"online\":[\"Ash\"]}\n\n: keep-alive\n\nevent: notice\ndata: {\"text\":\"caf\xc3\xa9\"}\n\n"sv,
      "\7event: status\r\ndata: {\"a\":\r\ndata: 1}\r\n\r\nid: 4\nretry: 10\n\n"sv,
      "\0data: not json\n\nevent:\xe2\x82\ndata:\xf0\x9f\x98\x80\n\n\n"sv,
  };
  tolva::fuzz::WriteSeeds(dir, "events", seeds);
  return 0;
}
