// Text from the service or another player as the game's dialogs and the
// launcher's pages take it in: on its one line, no control character left.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vastrel/vastrel.h"

namespace tolva::vastrel {
namespace {

using ordered_json = nlohmann::ordered_json;

TEST(ShownText, PutsEveryNameOnItsOneLineWithNoControlCharacterLeft) {
  struct Case {
    std::string sent, shown;
  };
  const Case cases[] = {
      {"Brannoc#2210", "Brannoc#2210"},
      {"Evil\nName\r\n#7", "Evil Name  #7"},
      {"Tab\there\vand\ffeed", "Tab here and feed"},
      {"Bell\x07" "Del\x7F" "Nul" + std::string(1, '\0') + "Esc\x1B[2J", "Bell\uFFFDDel\uFFFDNul\uFFFDEsc\uFFFD[2J"},
      {"Next\u0085Line\u2028Sep\u2029Para", "Next Line Sep Para"},
      {"C1\u0080\u009B\u009F end", "C1\uFFFD\uFFFD\uFFFD end"},
      {"Zoë 王小明 🎮 ☕", "Zoë 王小明 🎮 ☕"},
      {"bad\xC3(bytes\xFF", "bad\uFFFD(bytes\uFFFD"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_text(c.sent), c.shown) << c.sent;
    EXPECT_EQ(shown_text(c.shown), c.shown) << "shown twice";
  }
  const std::string long_name(5000, 'W');
  EXPECT_EQ(shown_text(long_name + "\n"), long_name + " ");
}

// The sign-in's gamertag and a refusal's message reach the pages and the
// game; the token, which only goes into a header, is left as it came.
TEST(ShownText, SessionsAndRefusalsCarryNoControlCharacter) {
  auto read = read_session(ordered_json{{"token", "t0k"}, {"gamertag", "Ash\n\x07Grey"}, {"tag", 12}});
  EXPECT_EQ(read.session.gamertag, "Ash \uFFFDGrey");
  EXPECT_EQ(read.token, "t0k");
  auto refused = read_answer(403, R"({"error":"banned","message":"Gone\r\nfor good\u2028now"})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Gone  for good now");
  EXPECT_EQ(refused.error().error, "banned");
}

}  // namespace
}  // namespace tolva::vastrel
