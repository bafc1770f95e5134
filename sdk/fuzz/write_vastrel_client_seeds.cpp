// Writes the Vastrel client fuzz target's starting inputs: records of a kind
// byte (0 friends, 1 status, 2 events, 3 a room answer, 4 a rooms call,
// 5 a time, 6 an announcement), a 16-bit length and the bytes.
#include <string>
#include <string_view>
#include <vector>

#include "seed_folder.h"

namespace {

// Writes the length high byte first, as the fuzz target reads it: 300 bytes give 1 and 44. Only 16
// bits are kept, so `bytes` must not exceed 65535.
std::string Record(int kind, std::string_view bytes) {
  std::string out{static_cast<char>(kind), static_cast<char>(bytes.size() >> 8), static_cast<char>(bytes.size())};
  return out.append(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = tolva::fuzz::SeedFolder(argc, argv);
  // Records joined with + form one input and share the rooms' state. A rooms call stands before
  // its answer, because an answer with no request waiting is dropped. Most seeds mix values to
  // take with values to refuse: friend ids -1 and 4294967296, an empty name, month 13. The
  // warnings' times lie around the target's fixed clock of 2027-01-01 12:00 UTC: 12:30 is half an
  // hour ahead, and 13:00:00.5+01:00 half a second. The zero byte is built with std::string(1,
  // '\0') because a "\0" literal would convert to empty text.
  const std::vector<std::string> seeds = {
      Record(0, R"({"friends":[{"id":7,"name":"Ash#0042","favourite":true,"presence":{"status":"playing","title_id":"4D5307E6","party":"joinable"}},)"
                R"({"id":-1,"name":"Bad"},{"id":8,"name":""},{"id":4294967296,"name":"Big#1"},{"id":9,"name":"Quiet#3","presence":{"status":"offline","last_seen":"2026-12-31T10:00:00Z"}}],)"
                R"("invitations":[{"id":"inv-1","from":{"id":7,"name":"Ash#0042"}},{"id":12},{"id":""},{"id":1.5}],"me":{"availability":"busy"}})"),
      Record(1, R"({"motd":"<p>Welcome&nbsp;back</p><script>x()</script>","maintenance":false,"game":{"motd":"Double &amp; XP","maintenance":true},)"
                R"("warnings":[{"action":"maint_on","scope":"all","at":"2027-01-01T12:30:00Z"},{"action":"restart","scope":"all","at":"2027-01-01T13:00:00.5+01:00"},)"
                R"({"action":"game_off","scope":"game","at":"2027-02-31T12:00:00Z"},{"action":"close_rooms","scope":"game","at":"2026-01-01T00:00:00Z"}]})"),
      Record(2, "event: invitation\ndata: {\"id\":\"inv-2\",\"from\":{\"id\":3,\"name\":\"Bo#7\"}}\n\n"
                "event: presence\ndata: {\"id\":7,\"presence\":{\"status\":\"online\"}}\n\n"
                "event: room.member_joined\ndata: {\"code\":\"QX7P2KLM\",\"name\":\"Bo#7\",\"members\":[\"Ash#42\",\"Bo#7\"]}\n\n") +
          Record(4, std::string(1, '\0')) +
          Record(3, R"({"code":"QX7P2KLM","party":"joinable","host":true,"members":["Ash#42"],"virtual_ip":167772161,"players":4})") +
          Record(2, "event: room.host_changed\ndata: {\"code\":\"QX7P2KLM\",\"host\":\"Bo#7\",\"reason\":\"silent\"}\n\n"
                    "event: match.found\ndata: {\"phase\":\"join\",\"players\":[\"A#1\"],\"code\":\"ZZZZ9999\"}\n\n"),
      Record(4, "\1QX7P-2KLM") + Record(3, "room_full") + Record(4, "\4") + Record(3, R"({"room":null})"),
      Record(5, "2027-01-01T12:00:00Z") + Record(5, "2024-02-29T23:59:60.123-05:30") + Record(5, "2027-13-01T00:00:00Z"),
      Record(6, "<div><b>Servers</b> are&#x20;back <!-- note --> &#169; &bogus; <style>p{}</style>done</div>"),
  };
  tolva::fuzz::WriteSeeds(dir, "client", seeds);
  return 0;
}
