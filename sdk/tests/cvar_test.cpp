/*
 * Tests the flag registry through its public calls: setting by name, command line, environment,
 * config file, defaults file and registration. The flags defined at the top live as long as the
 * process, so the Flags fixture resets the registry around each test and gives each its own
 * temporary folder. Many tests walk a table whose rows set or load a text and then compare the
 * value read back, the reason given or the captured log lines. ResetRegistry restores values but
 * neither a replaced default nor the key name check, so tests that change those must undo it
 * themselves.
 */
#include "rex/cvar.h"

#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <map>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "rex/flag_defaults.h"
#include "rex/sdk_flags.h"
#include "rex/testing/cvar_registry.h"
#include "rex/testing/log_capture.h"

// The tables below repeat these defaults and descriptions as literal text, so a change here has to
// be made there too.
REX_DEFINE_FLAG(bool, test_bool, false, "Test", "A boolean")
REX_DEFINE_FLAG(std::int32_t, test_int, 10, "Test", "A whole number")
REX_DEFINE_FLAG(double, test_double, 1.5, "Test", "A number")
REX_DEFINE_FLAG(std::string, test_text, "start", "Test", "A text")
REX_DEFINE_FLAG(double, test_ranged, 1.0, "Test", "A number in range", .range(0.5, 2.0))
REX_DEFINE_FLAG(std::int32_t, test_ranged_int, 5, "Test", "A whole number in range", .range(1, 9))
REX_DEFINE_FLAG(std::string, test_choice, "b", "Test", "One of a few", .allowed({"a", "b", "c"}))
REX_DEFINE_FLAG(std::string, bind_test_mark, "F8", "Binds", "A key")
REX_DEFINE_FLAG(std::string, test_restart, "x", "Test", "Needs a restart",
                .lifecycle(rex::cvar::Lifecycle::kRequiresRestart))
REX_DEFINE_FLAG(std::string, keybind_test, "F8", "Test", "Keys of a pad control")
REX_DEFINE_FLAG(std::string, test_corner, "left", "Test", "One of two corners",
                .validate("left or right", [](std::string_view text) { return text == "left" || text == "right"; }))

namespace {

namespace cvar = rex::cvar;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The reset runs on both sides: before, so that a test starts from defaults, and after, so that
// callbacks capturing a test's locals are gone before another test changes a flag.
class Flags : public ::testing::Test {
 protected:
  void SetUp() override { cvar::testing::ResetRegistry(); }
  void TearDown() override { cvar::testing::ResetRegistry(); }

  // Every test flag's value, to show that a refusal changed nothing.
  static std::vector<std::string> Snapshot() {
    // Values are compared as text and by position, so two snapshots match only if each listed flag
    // is unchanged.
    std::vector<std::string> values;
    for (const char* name : {"test_bool", "test_int", "test_double", "test_text", "test_ranged",
                             "test_ranged_int", "test_choice", "test_restart"}) {
      values.push_back(cvar::GetFlagByName(name));
    }
    return values;
  }

  std::filesystem::path WriteFile(const std::string& name, const std::string& text) {
    auto path = dir_ / name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a test loads it. Writing the same name again replaces the old content.
    std::ofstream(path) << text;
    return path;
  }

  // The process id and the test's name keep test processes that run side by side out of each
  // other's files.
  std::filesystem::path dir_ = [] {
    auto d = std::filesystem::temp_directory_path() /
             ("tolva-cvar-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(d);
    return d;
  }();
  // Runs after TearDown and removes whatever the test put in the folder, links included.
  ~Flags() override { std::filesystem::remove_all(dir_); }
};

// Unknown text is not refused for a boolean: the set succeeds and the value becomes false. Only
// "1", "yes" and "true" in exactly this form give true, so "True" and " true" are false.
TEST_F(Flags, BooleanTextsFollowTheExactLowerCaseRule) {
  struct Case { const char* text; const char* want; };
  const Case cases[] = {
      {"1", "true"},     {"yes", "true"},  {"true", "true"},  {"True", "false"}, {"TRUE", "false"},
      {"on", "false"},   {"Yes", "false"}, {"0", "false"},    {"false", "false"}, {"", "false"},
      {" true", "false"}, {"true ", "false"}, {"2", "false"},
  };
  for (const auto& c : cases) {
    // Starts from the opposite of the wanted value, so a set that did nothing would be caught. For
    // "on" the storage is true first and must end up false.
    FLAGS_test_bool_storage_() = !cvar::ParseBool(c.want);
    EXPECT_TRUE(cvar::SetFlagByName("test_bool", c.text)) << c.text;
    EXPECT_EQ(cvar::GetFlagByName("test_bool"), c.want) << '"' << c.text << '"';
    // Looks at the variable itself as well, since code reads the flag there and not through its
    // text.
    EXPECT_EQ(FLAGS_test_bool_storage_(), std::string(c.want) == "true") << c.text;
  }
}

// For a refused row `want` is the flag's default. Doubles read back with six decimals, so "1e2"
// gives "100.000000". The integer rows sit on both sides of the 32-bit limit: 2147483647 is taken,
// 2147483648 is not.
TEST_F(Flags, NumbersAreDecimalTextAndAnythingElseKeepsTheValue) {
  struct Case { const char* name; const char* text; bool accepted; const char* want; };
  const Case cases[] = {
      {"test_double", "30", true, "30.000000"},
      {"test_double", "0.25", true, "0.250000"},
      {"test_double", "-1.5", true, "-1.500000"},
      {"test_double", "1e2", true, "100.000000"},
      {"test_double", "abc", false, "1.500000"},
      {"test_double", "nan", false, "1.500000"},
      {"test_double", "inf", false, "1.500000"},
      {"test_double", "-inf", false, "1.500000"},
      {"test_double", "", false, "1.500000"},
      {"test_double", "2.5x", false, "1.500000"},
      {"test_double", " 2", false, "1.500000"},
      {"test_double", "1e999", false, "1.500000"},
      {"test_int", "42", true, "42"},
      {"test_int", "-7", true, "-7"},
      {"test_int", "2147483647", true, "2147483647"},
      {"test_int", "-2147483648", true, "-2147483648"},
      {"test_int", "2147483648", false, "10"},
      {"test_int", "1.5", false, "10"},
      {"test_int", "0x10", false, "10"},
      {"test_int", "+5", false, "10"},
      {"test_int", "", false, "10"},
      {"test_int", "ten", false, "10"},
      {"test_text", "", true, ""},
      {"test_text", "any text = \"x\"\n", true, "any text = \"x\"\n"},
  };
  for (const auto& c : cases) {
    // Without a reset per row, a refused row would show the value of the row before it instead of
    // the default.
    cvar::testing::ResetRegistry();
    EXPECT_EQ(cvar::SetFlagByName(c.name, c.text), c.accepted) << c.name << " = " << c.text;
    EXPECT_EQ(cvar::GetFlagByName(c.name), c.want) << c.name << " = " << c.text;
  }
}

// A null reason marks a row that must be accepted. Both ends of a range belong to it: 0.5 and 2
// pass for test_ranged, 2.01 does not. Allowed values are compared with case, so "C" is refused
// where "c" is taken.
TEST_F(Flags, ConstraintsRefuseOutOfRangeAndNotAllowedValuesWithAReason) {
  struct Case { const char* name; const char* text; const char* reason; };
  const Case cases[] = {
      {"test_ranged", "0.5", nullptr},
      {"test_ranged", "2", nullptr},
      {"test_ranged", "2.01", "flag test_ranged takes a value from 0.5 to 2, not \"2.01\""},
      {"test_ranged", "-1", "flag test_ranged takes a value from 0.5 to 2, not \"-1\""},
      {"test_ranged", "big", "flag test_ranged takes a number, not \"big\""},
      {"test_ranged_int", "9", nullptr},
      {"test_ranged_int", "10", "flag test_ranged_int takes a value from 1 to 9, not \"10\""},
      {"test_ranged_int", "0", "flag test_ranged_int takes a value from 1 to 9, not \"0\""},
      {"test_int", "x", "flag test_int takes a whole number, not \"x\""},
      {"test_choice", "c", nullptr},
      {"test_choice", "C", "flag test_choice takes one of \"a\", \"b\", \"c\", not \"C\""},
      {"test_choice", "", "flag test_choice takes one of \"a\", \"b\", \"c\", not \"\""},
      {"present_effect", "metalfx",
       "flag present_effect takes one of \"bilinear\", \"cas\", \"fsr\", not \"metalfx\""},
      {"no_such_flag", "1", "there is no flag no_such_flag"},
  };
  for (const auto& c : cases) {
    cvar::testing::ResetRegistry();
    // Taken after the reset and before the set, so the comparison below covers just this row's
    // attempt.
    auto before = Snapshot();
    auto result = cvar::SetFlag(c.name, c.text);
    if (!c.reason) {
      // The message after << is evaluated only if the expectation fails, so error() is not touched
      // on a result that holds a value.
      EXPECT_TRUE(result.has_value()) << c.name << " = " << c.text << ": " << result.error();
      continue;
    }
    ASSERT_FALSE(result.has_value()) << c.name << " = " << c.text;
    EXPECT_EQ(result.error(), c.reason);
    // The short form must refuse the same text. The snapshot comes after both attempts and so
    // covers the two together.
    EXPECT_FALSE(cvar::SetFlagByName(c.name, c.text));
    EXPECT_EQ(Snapshot(), before) << c.name << " = " << c.text;
  }
  EXPECT_EQ(cvar::GetFlagByName("present_effect"), "bilinear");
}

// An unknown name gives a null entry, an empty text or false. The reset has no result to check; it
// only has to return normally.
TEST_F(Flags, UnknownNamesAnswerNothing) {
  EXPECT_EQ(cvar::GetFlagInfo("no_such_flag"), nullptr);
  EXPECT_EQ(cvar::GetFlagByName("no_such_flag"), "");
  EXPECT_FALSE(cvar::SetFlagByName("no_such_flag", "1"));
  cvar::ResetToDefault("no_such_flag");
  EXPECT_FALSE(cvar::SetFlagByName("", ""));
}

// The set values differ from the defaults, and two SDK flags are included to show that the rule is
// not special to the flags defined here.
TEST_F(Flags, ResetToDefaultPutsTheRegisteredDefaultBack) {
  struct Case { const char* name; const char* value; const char* default_text; };
  const Case cases[] = {
      {"test_bool", "true", "false"},  {"test_int", "3", "10"},          {"test_double", "7", "1.500000"},
      {"test_text", "other", "start"}, {"window_width", "1920", "1280"}, {"mnk_sensitivity", "2.5", "1.000000"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(cvar::SetFlagByName(c.name, c.value)) << c.name;
    // Makes sure there is something to undo; otherwise the check after the reset would prove
    // nothing.
    EXPECT_NE(cvar::GetFlagByName(c.name), c.default_text) << c.name;
    cvar::ResetToDefault(c.name);
    EXPECT_EQ(cvar::GetFlagByName(c.name), c.default_text) << c.name;
    // The stored default has the same form as a value read back, for example "1.500000" and not
    // "1.5".
    EXPECT_EQ(cvar::GetFlagInfo(c.name)->default_value, c.default_text) << c.name;
  }
}

TEST_F(Flags, ChangeCallbacksSeeTheGivenTextAfterEveryChangeOnly) {
  std::vector<std::string> seen;
  // The callback holds a reference to `seen`, which ends with the test body. TearDown's reset
  // drops callbacks before it runs a setter, so this one is not called afterwards.
  cvar::RegisterChangeCallback("test_double", [&](const std::string& text) {
    // The new value is visible, and the registry may be used from here.
    seen.push_back(text + " -> " + cvar::GetFlagByName("test_double"));
  });
  cvar::SetFlagByName("test_double", "2");
  cvar::SetFlagByName("test_double", "nope");  // refused: no call
  cvar::SetFlagByName("test_double", "2.0");   // same value: no call
  cvar::ResetToDefault("test_double");
  // Init takes char**, so the arguments are writable arrays and not string literals.
  char arg0[] = "tolva", arg1[] = "--test_double=4";
  char* argv[] = {arg0, arg1};
  cvar::Init(2, argv);
  // The left side is the text as given and the right side the stored value: "2" arrives as typed
  // but reads back as "2.000000". The reset passes the default's text, and a change through Init
  // is reported as well.
  EXPECT_THAT(seen, ElementsAre("2 -> 2.000000", "1.500000 -> 1.500000", "4 -> 4.000000"));
}

// A value given at start is already in force, so Init leaves no mark. A later change of a
// kRequiresRestart flag does.
TEST_F(Flags, OnlyLaterChangesOfRestartFlagsWaitForARestart) {
  char arg0[] = "tolva", arg1[] = "--test_restart=y";
  char* argv[] = {arg0, arg1};
  cvar::Init(2, argv);
  EXPECT_TRUE(cvar::PendingRestartFlags().empty());

  cvar::SetFlagByName("test_text", "changed");  // hot reload: no mark
  // Init already set "y", so this is no change. The mark depends on the value and not on the call.
  cvar::SetFlagByName("test_restart", "y");     // unchanged: no mark
  EXPECT_TRUE(cvar::PendingRestartFlags().empty());
  cvar::SetFlagByName("test_restart", "z");
  EXPECT_THAT(cvar::PendingRestartFlags(), ElementsAre("test_restart"));
  cvar::ClearPendingRestartFlags();
  EXPECT_TRUE(cvar::PendingRestartFlags().empty());
  // Clearing the marks leaves the value at "z", so going back to the default "x" is a change and
  // marks the flag again.
  cvar::ResetToDefault("test_restart");
  EXPECT_THAT(cvar::PendingRestartFlags(), ElementsAre("test_restart"));
}

// A bare "--test_bool" means true, while a bare "--test_text" is refused and does not swallow the
// "-x" after it. The text is split at the first "=", so "--test_text=a=b" stores "a=b". A bad
// argument is logged and the rest are still applied.
TEST_F(Flags, InitAppliesFlagsAndReturnsTheOtherArgumentsInOrder) {
  rex::testing::ScopedLogCapture log;
  std::vector<std::string> args = {"tolva",          "--test_bool",         "first",
                                   "--test_int=5",   "--no_such=3",         "--test_double=abc",
                                   "second",         "--test_text",         "-x",
                                   "--test_text=a=b", "--",                 "--test_int=6"};
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must stay alive and unchanged while Init
  // reads them.
  for (auto& a : args) argv.push_back(a.data());
  auto rest = cvar::Init(static_cast<int>(argv.size()), argv.data());

  // The program name and the "--" itself are left out. What follows "--" is passed on unread, so
  // test_int stays 5 and "--test_int=6" comes back as plain text.
  EXPECT_THAT(rest, ElementsAre("first", "second", "-x", "--test_int=6"));
  EXPECT_TRUE(FLAGS_test_bool_storage_());
  EXPECT_EQ(FLAGS_test_int_storage_(), 5);
  EXPECT_EQ(FLAGS_test_double_storage_(), 1.5);
  EXPECT_EQ(FLAGS_test_text_storage_(), "a=b");
  EXPECT_EQ(cvar::GetFlagInfo("test_int")->source, cvar::FlagSource::kCommandLine);
  EXPECT_TRUE(log.Contains("Ignoring --no_such=3: there is no flag no_such"));
  EXPECT_TRUE(log.Contains("Ignoring --test_double=abc: flag test_double takes a number, not \"abc\""));
  EXPECT_TRUE(log.Contains("Ignoring --test_text: flag test_text needs a value (--test_text=...)"));
}

// The variable is "REX_" plus the flag's name in capitals: REX_TEST_INT sets test_int. A bad value
// is logged under the variable's name and leaves the flag alone.
TEST_F(Flags, EnvironmentSetsFlagsByUpperCaseName) {
  rex::testing::ScopedLogCapture log;
  ::setenv("REX_TEST_INT", "77", 1);
  ::setenv("REX_TEST_DOUBLE", "bad", 1);
  ::setenv("REX_LOG_VERBOSE", "yes", 1);
  // The variables are removed right after this call, so that they cannot reach later tests in the
  // same process.
  cvar::ApplyEnvironment();
  ::unsetenv("REX_TEST_INT");
  ::unsetenv("REX_TEST_DOUBLE");
  ::unsetenv("REX_LOG_VERBOSE");
  EXPECT_EQ(FLAGS_test_int_storage_(), 77);
  EXPECT_EQ(FLAGS_test_double_storage_(), 1.5);
  EXPECT_TRUE(FLAGS_log_verbose_storage_());
  EXPECT_EQ(cvar::GetFlagInfo("test_int")->source, cvar::FlagSource::kEnvironment);
  EXPECT_TRUE(log.Contains("Ignoring REX_TEST_DOUBLE: flag test_double takes a number, not \"bad\""));
}

// A refused key does not stop the others: three lines here are logged while the good ones take
// effect. A key inside a table such as [log_levels] does not set the flag of the same name.
TEST_F(Flags, ConfigKeysSetFlagsOfTheSameName) {
  rex::testing::ScopedLogCapture log;
  auto path = WriteFile("tolva.toml", R"(# written by the launcher
test_bool = true
test_int = 42
test_double = 60
test_ranged = 1.25
test_text = "quoted \"text\""
test_choice = "z"
unknown_key = 1
test_restart = [1, 2]

[log_levels]
test_text = "trace"
)");
  EXPECT_TRUE(cvar::LoadConfig(path));
  EXPECT_TRUE(FLAGS_test_bool_storage_());
  EXPECT_EQ(FLAGS_test_int_storage_(), 42);
  EXPECT_EQ(cvar::GetFlagByName("test_double"), "60.000000") << "a TOML integer sets a Double flag";
  EXPECT_EQ(FLAGS_test_ranged_storage_(), 1.25);
  EXPECT_EQ(FLAGS_test_text_storage_(), "quoted \"text\"") << "not the [log_levels] entry";
  EXPECT_EQ(FLAGS_test_choice_storage_(), "b");
  EXPECT_EQ(FLAGS_test_restart_storage_(), "x");
  EXPECT_EQ(cvar::GetFlagInfo("test_int")->source, cvar::FlagSource::kConfigFile);
  EXPECT_TRUE(log.Contains(path.string() + " line 7: flag test_choice takes one of"));
  EXPECT_TRUE(log.Contains(path.string() + " line 9: flag test_restart takes text, not an array, a date or a time"));
  EXPECT_TRUE(log.Contains(path.string() + " line 8: there is no option unknown_key; it is not used"));
  EXPECT_TRUE(cvar::PendingRestartFlags().empty());
}

// The order is the point: the file is loaded after the command line and still must not replace its
// value. The flag also keeps kCommandLine as its source.
TEST_F(Flags, CommandLineWinsOverTheConfigFile) {
  std::vector<std::string> args = {"tolva", "--test_text=system_link"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  cvar::Init(static_cast<int>(argv.size()), argv.data());
  EXPECT_TRUE(cvar::LoadConfig(WriteFile("tolva.toml", "test_text = \"online\"\ntest_int = 9\n")));
  EXPECT_EQ(FLAGS_test_text_storage_(), "system_link");
  EXPECT_EQ(cvar::GetFlagInfo("test_text")->source, cvar::FlagSource::kCommandLine);
  EXPECT_EQ(FLAGS_test_int_storage_(), 9) << "the file still sets what the command line left alone";
}

// LoadConfig returns true even when the value is refused, so the value read back is what tells.
// The type written in the file counts: the number 1 does not set a boolean, though the text "1"
// given by name does. A number may stand for text, but a switch or a date may not.
TEST_F(Flags, ConfigValueFormsForEachType) {
  struct Case { const char* line; const char* name; const char* want; };
  const Case cases[] = {
      {"test_bool = false", "test_bool", "false"},
      {"test_bool = 1", "test_bool", "false"},
      {"test_bool = \"yes\"", "test_bool", "true"},
      {"test_double = 0.1", "test_double", "0.100000"},
      {"test_double = -3", "test_double", "-3.000000"},
      {"test_double = nan", "test_double", "1.500000"},
      {"test_double = inf", "test_double", "1.500000"},
      {"test_double = \"2.5\"", "test_double", "2.500000"},
      {"test_int = 1.5", "test_int", "10"},
      {"test_int = 4294967296", "test_int", "10"},
      {"test_text = 12", "test_text", "12"},
      {"test_text = 2.5", "test_text", "2.5"},
      {"test_text = true", "test_text", "start"},
      {"test_text = \"12\"", "test_text", "12"},
      {"test_text = 2024-01-01", "test_text", "start"},
  };
  for (const auto& c : cases) {
    // Goes back to the defaults so that a refused row reads "10" or "start" and not what an
    // earlier row loaded.
    cvar::testing::ResetRegistry();
    EXPECT_TRUE(cvar::LoadConfig(WriteFile("case.toml", std::string(c.line) + "\n"))) << c.line;
    EXPECT_EQ(cvar::GetFlagByName(c.name), c.want) << c.line;
  }
}

// A hand-edited file: every value that is not taken is said once, with the
// file, the line, the key and the value used instead; the file stays as it is.
TEST_F(Flags, EveryValueTheFileHoldsAndIsNotTakenIsLoggedOnceWithWhatIsUsed) {
  // Stands in for the real key names: only F8 and F9 exist here, which makes "NotAKey" and "Bogus"
  // unknown.
  cvar::SetKeyNameCheck([](std::string_view name) { return name == "F8" || name == "F9"; });
  struct Case {
    std::string line;
    std::string name;
    std::string value;  // after the load
    std::string logged;  // after "Config <file> line 1: "; empty: nothing
  };
  // For keybind_test each name of the comma list is checked, so "F9, Bogus" is refused because of
  // "Bogus" alone and the whole old value stays. "F9 , F8" is kept with its spaces, and an empty
  // text is accepted for both key flags.
  const Case cases[] = {
      {"test_txet = \"typo\"", "test_text", "start", "there is no option test_txet; it is not used"},
      {"test_text = 5", "test_text", "5", ""},
      {"test_text = false", "test_text", "start",
       "flag test_text takes text, not the switch false; it keeps its value \"start\""},
      {"test_bool = 1", "test_bool", "false", "flag test_bool takes true or false, not the number 1; it keeps its value \"false\""},
      {"test_bool = \"maybe\"", "test_bool", "false",
       "flag test_bool takes true or false, not the text \"maybe\"; it keeps its value \"false\""},
      {"test_int = true", "test_int", "10", "flag test_int takes a whole number, not the switch true; it keeps its value \"10\""},
      {"test_int = \"ten\"", "test_int", "10", "flag test_int takes a whole number, not \"ten\"; it keeps its value \"10\""},
      {"bind_test_mark = \"NotAKey\"", "bind_test_mark", "F8",
       "flag bind_test_mark names no key: \"NotAKey\"; it keeps its value \"F8\""},
      {"bind_test_mark = \"F9\"", "bind_test_mark", "F9", ""},
      {"bind_test_mark = \"\"", "bind_test_mark", "", ""},
      {"test_text = \"fine\"", "test_text", "fine", ""},
      {"keybind_test = \"F9, Bogus\"", "keybind_test", "F8",
       "flag keybind_test names no key: \"Bogus\"; it keeps its value \"F8\""},
      {"keybind_test = \"F9 , F8\"", "keybind_test", "F9 , F8", ""},
      {"keybind_test = \"\"", "keybind_test", "", ""},
      {"test_corner = \"full\"", "test_corner", "left",
       "flag test_corner takes left or right, not \"full\"; it keeps its value \"left\""},
      {"test_corner = \"right\"", "test_corner", "right", ""},
      {"test_ranged_int = -5", "test_ranged_int", "5",
       "flag test_ranged_int takes a value from 1 to 9, not \"-5\"; it keeps its value \"5\""},
      {"test_choice = 5", "test_choice", "b",
       "flag test_choice takes one of \"a\", \"b\", \"c\", not \"5\"; it keeps its value \"b\""},
  };
  for (const auto& c : cases) {
    // Resets the flags that the rows use, because the messages quote the value that stays, such as
    // "F8", and that must be the default.
    for (const char* name : {"keybind_test", "test_corner", "test_ranged_int", "test_choice"}) cvar::ResetToDefault(name);
    cvar::ResetToDefault("bind_test_mark");
    cvar::ResetToDefault("test_text");
    cvar::ResetToDefault("test_bool");
    cvar::ResetToDefault("test_int");
    const auto path = WriteFile("tolva.toml", c.line + "\n");
    // Capturing starts only after the resets and the file are done, so the log belongs to
    // LoadConfig.
    rex::testing::ScopedLogCapture log;
    EXPECT_TRUE(cvar::LoadConfig(path)) << c.line;
    EXPECT_EQ(cvar::GetFlagByName(c.name), c.value) << c.line;
    std::vector<std::string> warned;
    // Lines below warning level are left out; the test limits only what is said as a warning or
    // worse.
    for (const auto& line : log.sink().lines())
      if (line.level >= spdlog::level::warn) warned.push_back(line.text);
    if (c.logged.empty()) {
      EXPECT_TRUE(warned.empty()) << c.line << ": " << (warned.empty() ? "" : warned[0]);
    } else {
      // ElementsAre wants exactly this one line, so a value reported twice fails as well as one
      // not reported.
      EXPECT_THAT(warned, ElementsAre("Config " + path.string() + " line 1: " + c.logged)) << c.line;
    }
    // Reads the file back byte for byte to show that loading did not rewrite or correct it.
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.line + "\n") << "the file is left as it was";
  }
  // ResetRegistry does not touch this check, so it is removed here; otherwise later tests would
  // know only F8 and F9 as keys.
  cvar::SetKeyNameCheck({});
}

TEST_F(Flags, BrokenConfigNamesTheLineAndAppliesNothing) {
  // Each text has a valid first line and breaks on the second: an open string, a repeated key, a
  // missing key name, an open table header. If lines were applied as they were read, test_int
  // would already be 5.
  const char* files[] = {
      "test_int = 5\ntest_text = \"unterminated\n",
      "test_int = 5\ntest_int = 6\n",
      "test_int = 5\n= 3\n",
      "test_int = 5\n[table\n",
  };
  for (const char* content : files) {
    rex::testing::ScopedLogCapture log;
    auto before = Snapshot();
    auto path = WriteFile("broken.toml", content);
    EXPECT_FALSE(cvar::LoadConfig(path)) << content;
    EXPECT_EQ(Snapshot(), before) << content;
    auto lines = log.sink().lines();
    // Stops the test here if the count is wrong, since the next lines read lines[0].
    ASSERT_EQ(lines.size(), 1u) << content;
    EXPECT_EQ(lines[0].level, spdlog::level::warn);
    EXPECT_THAT(lines[0].text, HasSubstr(path.string() + " line 2"));
    EXPECT_THAT(lines[0].text, HasSubstr("no option was applied"));
  }
}

// A settings file the player made a folder, or a link to nothing, is named
// as the player named it, and sets nothing.
TEST_F(Flags, ConfigThatIsAFolderOrADanglingLinkIsSaidByItsOwnName) {
  const auto folder = dir_ / "folder.toml";
  std::filesystem::create_directory(folder);
  const auto link = dir_ / "linked.toml";
  // The folder "gone" is not created, so the link exists while its target does not.
  std::filesystem::create_symlink(dir_ / "gone" / "tolva.toml", link);
  struct Case { std::filesystem::path path; std::string said; };
  const Case cases[] = {
      {folder, "Config " + folder.string() + " is a folder, not a file; no option was applied"},
      {link, "Config " + link.string() + " is a link to " + (dir_ / "gone" / "tolva.toml").string() +
                 ", which does not exist; no option was applied"},
  };
  for (const auto& c : cases) {
    rex::testing::ScopedLogCapture log;
    auto before = Snapshot();
    EXPECT_FALSE(cvar::LoadConfig(c.path)) << c.path;
    EXPECT_EQ(Snapshot(), before);
    // The message has to name the link itself and, apart from it, the target. ElementsAre also
    // rules out a second line.
    EXPECT_THAT(log.texts(), ElementsAre(c.said));
  }
  // is_symlink looks at the link and not at its target, so it is true for a dangling one.
  EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the player's link stays";
}

// A file that does not exist counts as loaded with nothing in it: true, no change and no log line.
// A dangling link, by contrast, gives false and a message.
TEST_F(Flags, MissingConfigIsNoError) {
  rex::testing::ScopedLogCapture log;
  auto before = Snapshot();
  EXPECT_TRUE(cvar::LoadConfig(dir_ / "absent.toml"));
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(log.texts().empty());
}

TEST_F(Flags, RegistrarOwnsItsFlagAndASecondRegistrationOfTheNameFails) {
  // Static, so that the variable outlives the registrars that refer to it.
  static bool storage = true;
  {
    cvar::FlagRegistrar first(cvar::MakeFlag("test_scoped", storage, "Test", "scoped"));
    EXPECT_NE(cvar::GetFlagInfo("test_scoped"), nullptr);
    // The default is taken from the variable's value at registration, here true.
    EXPECT_EQ(cvar::GetFlagInfo("test_scoped")->default_value, "true");
    {
      rex::testing::ScopedLogCapture log;
      // This registrar ends with the inner block while the first still lives. Its destructor must
      // not remove an entry that it did not add.
      cvar::FlagRegistrar second(cvar::MakeFlag("test_scoped", storage, "Other", "again"));
      EXPECT_TRUE(log.Contains("Flag test_scoped is registered twice"));
    }
    ASSERT_NE(cvar::GetFlagInfo("test_scoped"), nullptr) << "the failed twin must not unregister it";
    // "Test" and not "Other" shows that the first registration stayed unchanged.
    EXPECT_EQ(cvar::GetFlagInfo("test_scoped")->category, "Test");
    // After the move there are two registrars but only one owner. `moved` is destroyed before the
    // emptied `first`, and once both are gone the flag is too.
    cvar::FlagRegistrar moved = std::move(first);
    EXPECT_NE(cvar::GetFlagInfo("test_scoped"), nullptr);
  }
  EXPECT_EQ(cvar::GetFlagInfo("test_scoped"), nullptr);
}

// Reads back what .range, .allowed and .lifecycle put into the entries. test_bool has no modifier
// and shows that kHotReload is the default.
TEST_F(Flags, ModifiersLandOnTheRegisteredEntry) {
  const auto* ranged = cvar::GetFlagInfo("test_ranged");
  ASSERT_NE(ranged, nullptr);
  EXPECT_EQ(ranged->constraints.min, 0.5);
  EXPECT_EQ(ranged->constraints.max, 2.0);
  EXPECT_THAT(cvar::GetFlagInfo("test_choice")->constraints.allowed, ElementsAre("a", "b", "c"));
  EXPECT_EQ(cvar::GetFlagInfo("test_restart")->lifecycle, cvar::Lifecycle::kRequiresRestart);
  EXPECT_EQ(cvar::GetFlagInfo("test_bool")->lifecycle, cvar::Lifecycle::kHotReload);
}

// Pins names, types, defaults and allowed texts that config files and command lines rely on. A
// change to one of these SDK flags needs its row changed as well.
TEST_F(Flags, SdkFlagsHaveTheirTypesDefaultsAndAllowedValues) {
  using T = cvar::FlagType;
  struct Case { const char* name; T type; const char* value; std::vector<std::string> allowed; };
  const Case cases[] = {
      {"game_data_root", T::String, "", {}},
      {"user_data_root", T::String, "", {}},
      {"update_data_root", T::String, "", {}},
      {"cache_root", T::String, "", {}},
      {"metadata_root", T::String, "", {}},
      {"log_file", T::String, "", {}},
      {"log_level", T::String, "", {}},
      {"log_verbose", T::Boolean, "false", {}},
      {"fullscreen", T::Boolean, "false", {}},
      {"window_width", T::Int32, "1280", {}},
      {"window_height", T::Int32, "720", {}},
      {"monitor", T::Int32, "0", {}},
      {"rexcrt_heap_size_mb", T::Int32, "256", {}},
      {"network_mode", T::String, "online", {}},
      {"vastrel_live", T::Boolean, "false", {}},
      {"vastrel_direct", T::Boolean, "true", {}},
      {"user_language", T::Int32, "1", {}},
      {"user_country", T::Int32, "0", {}},
      {"user_name", T::String, "", {}},
      {"audio_mute", T::Boolean, "false", {}},
      {"swap_post_effect", T::String, "none", {"none", "fxaa", "fxaa_extreme"}},
      {"anisotropic_override", T::String, "0", {"0", "3", "5"}},
      {"present_effect", T::String, "bilinear", {"bilinear", "cas", "fsr"}},
      {"present_cas_additional_sharpness", T::Double, "0.000000", {}},
      {"present_fsr_sharpness_reduction", T::Double, "0.200000", {}},
      {"vsync", T::Boolean, "true", {}},
      {"guest_vblank_rate", T::Int32, "60", {}},
      {"draw_resolution_scale_x", T::Int32, "1", {}},
      {"draw_resolution_scale_y", T::Int32, "1", {}},
      {"draw_resolution_scale_denominator", T::Int32, "1", {}},
      {"texture_cache_memory_limit_soft", T::Int32, "384", {}},
      {"texture_cache_memory_limit_hard", T::Int32, "768", {}},
      {"mnk_sensitivity", T::Double, "1.000000", {}},
      {"mnk_mode", T::Boolean, "true", {}},
      {"mnk_mouse", T::Boolean, "true", {}},
      {"mnk_aim_toggle", T::Boolean, "false", {}},
      {"mnk_zoom_hold", T::Boolean, "false", {}},
      {"mnk_run_toggle", T::Boolean, "false", {}},
      {"pad_remap", T::String, "A,B,X,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,Right", {}},
      {"pad_custom", T::Boolean, "false", {}},
      {"perf_log_csv", T::String, "", {}},
      {"bind_vastrel_overlay", T::String, "F1", {}},
  };
  for (const auto& c : cases) {
    const auto* e = cvar::GetFlagInfo(c.name);
    // A missing flag ends the test, since the lines below read through the pointer.
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->type, c.type) << c.name;
    EXPECT_EQ(cvar::GetFlagByName(c.name), c.value) << c.name;
    EXPECT_EQ(e->default_value, c.value) << c.name;
    EXPECT_EQ(e->constraints.allowed, c.allowed) << c.name;
    EXPECT_FALSE(e->description.empty()) << c.name;
  }
  int keybinds = 0;
  for (const auto* e : cvar::ListFlags()) {
    // keybind_test above has the same prefix; its category "Test" keeps it out of the count.
    if (e->name.starts_with("keybind_") && e->category != "Test") {
      ++keybinds;
      EXPECT_EQ(e->type, T::String) << e->name;
      EXPECT_LE(e->default_value.size(), 6u) << e->name;
    }
  }
  // The exact number makes an added or removed keybind_ flag show up here, as these flags have no
  // rows in the table.
  EXPECT_EQ(keybinds, 25);
  EXPECT_EQ(FLAGS_network_mode_storage_(), "online");
  EXPECT_EQ(FLAGS_window_width_storage_(), 1280);
}

// The defaults file lists every registered flag with its default, in a form
// the config loader reads back to exactly those defaults.
TEST_F(Flags, TheDefaultsFileListsEveryFlagWithItsDefaultAndDescription) {
  // Holds what needs escaping in TOML: quotes, a backslash, a line break and a control character,
  // next to a letter that can stay as it is. The flag's name has spaces, so its key must be quoted
  // too.
  static std::string odd_text = "a \"quoted\" \\ text\n\x01 é";
  cvar::FlagRegistrar odd(cvar::MakeFlag("test odd name", odd_text, "", "Line one\nline two \xFF"));
  const std::string text = cvar::DefaultsFileText();
  toml::table table;
  ASSERT_NO_THROW(table = toml::parse(text)) << text;
  const auto flags = cvar::ListFlags();
  // Equal sizes together with the contains check below mean that the file has no extra and no
  // missing keys.
  EXPECT_EQ(table.size(), flags.size());
  std::map<std::string, std::string> defaults;
  for (const cvar::FlagEntry* e : flags) {
    EXPECT_TRUE(table.contains(e->name)) << e->name;
    defaults[e->name] = cvar::GetFlagByName(e->name);
  }
  // Moves two values away from their defaults, so that the load has something to put back.
  // Otherwise the comparison would pass even if nothing was read.
  odd_text = "changed";
  FLAGS_test_int_storage_() = 3;
  ASSERT_TRUE(cvar::LoadConfigText(text, "tolva.default.toml"));
  for (const auto& [name, value] : defaults) EXPECT_EQ(cvar::GetFlagByName(name), value) << name;
  EXPECT_THAT(text, HasSubstr("\n# --- Test ---\n"));
  // The file uses short TOML numbers, 1.5 here, although the same flag reads back as "1.500000".
  EXPECT_THAT(text, HasSubstr("\n# A whole number\ntest_int = 10\n"));
  EXPECT_THAT(text, HasSubstr("\n# A number\ntest_double = 1.5\n"));
  EXPECT_THAT(text, HasSubstr("\n# A boolean\ntest_bool = false\n"));
  // The line break in the description becomes a space, because a raw one would end the comment and
  // leave "line two" as broken TOML. The stray byte 0xFF becomes U+FFFD, written as the three
  // bytes EF BF BD.
  EXPECT_THAT(text, HasSubstr("\n# Line one line two \xEF\xBF\xBD\n\"test odd name\" = \"a \\\"quoted\\\" \\\\ text\\n\\u0001 é\"\n"));
  // Text that is not UTF-8 cannot stand in a TOML file: each stray byte becomes U+FFFD.
  EXPECT_EQ(cvar::TomlString("a\xC3 \xED\xA0\x80"), "\"a\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

// Replacing the default checks the text like a set does but leaves the current value alone:
// test_int still reads "10" while the defaults file already says 7. Only the reset brings the 7
// into use.
TEST_F(Flags, ARegisteredDefaultCanDifferFromTheStartValue) {
  EXPECT_TRUE(cvar::SetRegisteredDefault("test_int", "7"));
  EXPECT_FALSE(cvar::SetRegisteredDefault("test_int", "seven"));
  EXPECT_FALSE(cvar::SetRegisteredDefault("no_such_flag", "1"));
  EXPECT_EQ(cvar::GetFlagByName("test_int"), "10");
  EXPECT_THAT(cvar::DefaultsFileText(), HasSubstr("\ntest_int = 7\n"));
  cvar::ResetToDefault("test_int");
  EXPECT_EQ(cvar::GetFlagByName("test_int"), "7");
  // ResetRegistry goes back to the registered default, whatever it is by then, so a 7 left here
  // would spread to later tests.
  EXPECT_TRUE(cvar::SetRegisteredDefault("test_int", "10"));
  cvar::ResetToDefault("test_int");
}

TEST_F(Flags, ReadsAndWritesByNameFromManyThreads) {
  std::atomic<bool> bad{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &bad] {
      for (int i = 0; i < 2000; ++i) {
        // Each thread writes before it reads, so "start" can no longer appear and a value other
        // than "odd" or "even" means a torn read.
        cvar::SetFlagByName("test_text", t % 2 ? "odd" : "even");
        auto v = cvar::GetFlagByName("test_text");
        if (v != "odd" && v != "even") bad = true;
      }
    });
  }
  // The lambdas refer to `bad`, so it is checked, and may go out of scope, only after the threads
  // have ended.
  for (auto& t : threads) t.join();
  EXPECT_FALSE(bad);
}

}  // namespace
