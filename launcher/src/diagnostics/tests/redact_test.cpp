#include <gtest/gtest.h>

#include "diagnostics/redact.h"
#include "diagnostics/tests/fixture.h"

namespace tolva::diagnostics {
namespace {

using namespace testing;

struct Case {
  std::string text;
  std::string want;
};

void expect_cleaned(const Redactor& r, std::initializer_list<Case> cases) {
  for (const auto& c : cases) EXPECT_EQ(r.clean(c.text), c.want) << c.text;
}

TEST(Redactor, ReplacesWhatLooksPrivateWithoutAnyKnownValues) {
  const Redactor none(Private{});
  expect_cleaned(none, {
      {"/home/ann/.config/x", "<home>/.config/x"},
      {"C:\\Users\\Ann\\Documents", "<home>\\Documents"},
      {"/var/home/bo/x and /Users/cy/y", "<home>/x and <home>/y"},
      {"Someone#7 joined", "<gamertag> joined"},
      {"Kite#00421 stays", "Kite#00421 stays"},  // five digits are no tag
      {"output device 'Speakers (Jane)'", "output device <device>"},
      {"Audio Endpoint 'Headset' opened", "Audio Endpoint <device> opened"},
      {"mail ann.b+x@example.co.uk now", "mail <email> now"},
      {"00:1A:2B:3C:4D:5E and 00-1a-2b-3c-4d-5e", "<mac> and <mac>"},
      {"peer 192.168.0.12:3074", "peer <ip>:3074"},
      {"999.1.1.1", "999.1.1.1"},
      {"fe80::1%eth0 up", "<ip> up"},
      {"2001:db8:0:0:0:0:2:1", "<ip>"},
      {"a :: b", "a :: b"},
      {"std::vector", "std::vector"},  // "::" with no digit stays
      {"a::b", "a::b"},
      {"a::1", "<ip>"},
      {"room AB12-CD34 open", "room <room> open"},
      {"room ab12-cd34 open", "room ab12-cd34 open"},
      {"sha 0123456789abcdef0123456789abcdef01234567", "sha <secret>"},
      {"token eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9==", "token <secret>"},
      {"digits 1234567890123456789012345678901234567890", "digits 1234567890123456789012345678901234567890"},
      {"letters abcdefghijklmnopqrstuvwxyzabcdefgh", "letters abcdefghijklmnopqrstuvwxyzabcdefgh"},
      {"nothing private here", "nothing private here"},
      {"", ""},
  });
}

TEST(Redactor, FindsEscapedAddressesPathsAndTokensToo) {
  const Redactor none(Private{});
  expect_cleaned(none, {
      {"to=ann%40example.org&x", "to=<email>&x"},
      {R"({"mail":"ann\u0040example.org"})", R"({"mail":"<email>"})"},
      {R"({"path":"\/home\/ann\/.config"})", R"({"path":"<home>\/.config"})"},
      {R"("\/Users\/bo\/x")", R"("<home>\/x")"},
      {"key Zm9vL2Jhci9iYXorcXV4K1Rva2VuLzEyMzQ1Ng/xY2+z9Q==", "key <secret>"},
      {"lib /usr/lib/x86_64-linux-gnu/libvulkan_radeon.so", "lib /usr/lib/x86_64-linux-gnu/libvulkan_radeon.so"},
      {"jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI3In0.c2lnbmF0dXJlLXBhcnQtMTIzNDU2Nzg5MA end", "jwt <secret> end"},
  });
  const Redactor home(Private{.home = "/home/ann"});
  expect_cleaned(home, {{R"({"p":"\/home\/ann\/x"})", R"({"p":"<home>\/x"})"}});
}

TEST(Redactor, ReplacesTheKnownPrivateValuesLongestFirst) {
  const Redactor r(Private{.home = "/home/ann",
                           .users = {"ann", "x"},
                           .gamertags = {"Kite", "User", "USER", "ab", "  Slow Poke  "},
                           .game_folder = "/home/ann/Games/Dunmere 3/",
                           .saves_folder = "/data/saves/",
                           .hosts = {"annbox", "annbox.lan"}});
  expect_cleaned(r, {
      {"/home/ann/.config/x", "<home>/.config/x"},
      {"game at /home/ann/Games/Dunmere 3/default.xex", "game at <game>/default.xex"},
      {"C:\\data\\saves\\x and /DATA/SAVES/y", "C:<saves>\\x and <saves>/y"},
      {"Ann said", "<user> said"},
      {"annual report", "annual report"},
      {"ann.b", "<user>.b"},
      {"Kite#0042 joined", "<gamertag> joined"},
      {"kite left", "<gamertag> left"},
      {"slow poke won", "<gamertag> won"},
      {"User and user stay; ab stays", "User and user stay; ab stays"},
      {"host annbox.lan and annbox", "host <host> and <host>"},
      {"x marks the spot", "x marks the spot"},  // one byte: no rule
  });
}

TEST(Redactor, MakesNoRuleOfFoldersOfTwoBytesOrLess) {
  const Redactor r(Private{.home = "/", .game_folder = "C:", .saves_folder = "C:\\"});
  expect_cleaned(r, {{"C:/ and / stay", "C:/ and / stay"}});
}

TEST(Redactor, AppliesLiteralsOfEqualLengthInSourceOrder) {
  // "abcd" is both a gamertag and a host; the gamertag comes first.
  const Redactor r(Private{.users = {"ABCD"}, .gamertags = {"abcd"}, .hosts = {"abcd"}});
  expect_cleaned(r, {{"abcd here", "<gamertag> here"}});
}

TEST(Redactor, ReplacesUnicodeNamesInAnyCase) {
  const Redactor r(Private{.users = {"Jörg"}, .gamertags = {"Ærø"}});
  expect_cleaned(r, {{"JÖRG and ærø", "<user> and <gamertag>"}, {"Jörgen", "Jörgen"}});
}

TEST(Redactor, LeavesIllFormedBytesAndFindsTheRestAroundThem) {
  const Redactor none(Private{});
  EXPECT_EQ(none.clean("\xff 192.168.0.1 \xfe"), "\xff <ip> \xfe");
}

TEST(Redactor, CleansALargeTextInOnePass) {
  const Redactor r(Private{.users = {"ann"}});
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "[12:00:01] [info] ann at 10.0.0." + std::to_string(i % 250) + "\n";
  auto cleaned = r.clean(text);
  EXPECT_EQ(cleaned.find("ann"), std::string::npos);
  EXPECT_EQ(cleaned.find("10.0.0."), std::string::npos);
}

TEST(LiteralPattern, MatchesEitherSeparatorAndEscapesEverythingElse) {
  const Pattern p = literal_pattern("a.b/c(d)*", false);
  EXPECT_EQ(p.matches("A.B\\c(D)* axb/c(d)*").size(), 1u);
  const Pattern word = literal_pattern("ann", true);
  EXPECT_EQ(word.matches("ann").size(), 1u);
  EXPECT_EQ(word.matches("annual ann_x xann").size(), 0u);
}

TEST(HostNames, GathersEveryNameAndItsShortForm) {
  TempDir d;
  write_file(d / "hostname", "  annbox.lan\n");
  write_program(d / "hostname-program", "echo 'build-7.example.org'");
  write_program(d / "failing", "echo nope; exit 1");
  auto names = host_names(env_of({{"COMPUTERNAME", "WORK.corp"}}),
                          {.hostname_file = d / "hostname", .hostname_program = (d / "hostname-program").string()});
  EXPECT_EQ(names, (std::vector<std::string>{"WORK", "WORK.corp", "annbox", "annbox.lan", "build-7",
                                             "build-7.example.org"}));
  write_file(d / "local", "localhost\n");
  EXPECT_EQ(host_names(env_of({{"COMPUTERNAME", "a"}}),
                       {.hostname_file = d / "local", .hostname_program = (d / "failing").string()}),
            std::vector<std::string>{});
  EXPECT_EQ(host_names(env_of({}), {.hostname_file = d / "missing", .hostname_program = (d / "missing").string()}),
            std::vector<std::string>{});
}

TEST(HomeAndUsers, TakesTheHomeFolderAndTheNamesOfTheUser) {
  auto found = home_and_users(env_of({{"HOME", "/home/ann/"}, {"USER", "ann"}, {"LOGNAME", "root"}}));
  EXPECT_EQ(found.home, fs::path("/home/ann/"));
  EXPECT_EQ(found.users, (std::vector<std::string>{"ann", "root"}));
  auto windows = home_and_users(env_of({{"USERPROFILE", "C:/Users/Bo"}, {"USERNAME", "Bo"}}));
  EXPECT_EQ(windows.home, fs::path("C:/Users/Bo"));
  EXPECT_EQ(windows.users, std::vector<std::string>{"Bo"});
  auto none = home_and_users(env_of({}));
  EXPECT_FALSE(none.home);
  EXPECT_TRUE(none.users.empty());
}

}  // namespace
}  // namespace tolva::diagnostics
