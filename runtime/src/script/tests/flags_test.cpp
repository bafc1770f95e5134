/*
 * Checks how the script code's flags are registered and how texts become their values. A table of
 * expected rows drives the registration test, while the others set a flag by name and read its
 * storage, or write the storage and read by name; both ways must reach the same value. The flags
 * are shared by the whole process, so the fixture resets the registry after each test, which lets
 * the next one find the defaults again.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rex/cvar.h"
#include "rex/testing/cvar_registry.h"
#include "script/script.h"

namespace {

using rex::cvar::FlagType;

// The reset sits in the destructor so that it also runs when a failed ASSERT leaves the test
// early.
class HookFlags : public ::testing::Test {
 protected:
  ~HookFlags() override { rex::cvar::testing::ResetRegistry(); }
};

// What the registry should report for one flag. The default is given as text, so a Boolean's is
// "true" or "false".
struct Row {
  const char* name;
  FlagType type;
  const char* default_value;
  const char* category;
};
// The order of the rows is itself tested: it must be the order in which the registry lists these
// flags, so a new row goes where its flag is listed.
constexpr Row kRows[] = {
    {"script_trace", FlagType::Boolean, "false", "Tolva/Debug"},
    {"script_trace_args", FlagType::String, "HandleMenuSelection", "Tolva/Debug"},
    {"script_dump_classes", FlagType::String, "", "Tolva/Debug"},
    {"script_dump_code", FlagType::Boolean, "false", "Tolva/Debug"},
    {"online_idle_kick", FlagType::Boolean, "true", "Tolva/Online"},
    {"kitobj059", FlagType::Boolean, "true", "Tolva/Online"},
    {"vastrel_join_code", FlagType::String, "", "Tolva/Online"},
    {"startup_party", FlagType::String, "joinable", "Network"},
};

TEST_F(HookFlags, RegisterInOrderWithTheirTypesDefaultsAndCategories) {
  // Read before anything set them, the storages hold the defaults.
  EXPECT_FALSE(FLAGS_script_trace_storage_());
  EXPECT_EQ(FLAGS_script_trace_args_storage_(), "HandleMenuSelection");
  EXPECT_EQ(FLAGS_script_dump_classes_storage_(), "");
  EXPECT_FALSE(FLAGS_script_dump_code_storage_());
  EXPECT_TRUE(FLAGS_online_idle_kick_storage_());
  EXPECT_TRUE(FLAGS_kitobj059_storage_());
  EXPECT_EQ(FLAGS_vastrel_join_code_storage_(), "");
  EXPECT_EQ(FLAGS_startup_party_storage_(), "joinable");

  std::vector<std::string> ours;
  // The registry may list flags of other code too, so only names from the table are kept, in
  // listed order. A missing flag, a second entry of the same name or a swapped pair makes the two
  // lists differ.
  for (const rex::cvar::FlagEntry* e : rex::cvar::ListFlags()) {
    if (std::any_of(std::begin(kRows), std::end(kRows), [&](const Row& r) { return e->name == r.name; })) {
      ours.push_back(e->name);
    }
  }
  std::vector<std::string> want;
  for (const Row& r : kRows) want.push_back(r.name);
  EXPECT_EQ(ours, want);

  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    const rex::cvar::FlagEntry* e = rex::cvar::GetFlagInfo(r.name);
    // The lines below dereference the entry, so a missing flag ends the test here; the trace above
    // names the row that failed.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, r.type);
    EXPECT_EQ(e->default_value, r.default_value);
    EXPECT_EQ(rex::cvar::GetFlagByName(r.name), r.default_value);
    EXPECT_EQ(e->category, r.category);
    EXPECT_EQ(e->lifecycle, rex::cvar::Lifecycle::kHotReload);
    EXPECT_FALSE(e->constraints.min.has_value());
    EXPECT_FALSE(e->constraints.max.has_value());
    EXPECT_FALSE(e->debug_only);
    EXPECT_EQ(e->source, rex::cvar::FlagSource::kDefault);
    EXPECT_FALSE(e->description.empty());
    // A command may be unset, hence the check. One that is set must leave the value at its
    // default, which the next line confirms.
    if (e->command) e->command();  // does nothing
    EXPECT_EQ(rex::cvar::GetFlagByName(r.name), r.default_value);
    // Made a std::string so that the contents are compared and not two pointers.
    if (std::string(r.name) == "startup_party") {
      EXPECT_EQ(e->constraints.allowed,
                (std::vector<std::string>{"joinable", "invite_only", "system_link", "local"}));
    } else {
      EXPECT_TRUE(e->constraints.allowed.empty());
    }
  }
}

TEST_F(HookFlags, DescriptionsReadAsRegistered) {
  EXPECT_EQ(rex::cvar::GetFlagInfo("script_trace")->description,
            "Log the first call of every UnrealScript function (slow, for reverse engineering)");
  EXPECT_EQ(rex::cvar::GetFlagInfo("kitobj059")->description,
            "When an online match's host leaves, the game's own host migration carries the match on "
            "with another player as its host (off: the match ends for everyone, as on Xbox Live "
            "without migration)");
  EXPECT_EQ(rex::cvar::GetFlagInfo("startup_party")->description,
            "With network_mode = \"online\", the party the game starts with: the type the player last "
            "chose in the party options (joinable, invite_only, system_link or local). Joinable and "
            "Invite only host a room on Vastrel; when Vastrel does not answer the game starts in "
            "Local, and this is left as it was");
}

TEST_F(HookFlags, BooleansTakeOnlyTheirThreeTrueTexts) {
  struct Case {
    const char* text;
    bool want;
  } cases[] = {{"1", true},     {"yes", true},  {"true", true},  {"True", false}, {"on", false},
               {"TRUE", false}, {"0", false},   {"", false},     {" true", false}};
  for (const Case& c : cases) {
    // Starting from the opposite value shows that the text was really applied: "" begins at true
    // and must end at false.
    FLAGS_script_trace_storage_() = !c.want;
    // Setting succeeds for unknown texts as well, which simply mean false: "on" is accepted and
    // stores false. The text itself is not kept, so "yes" reads back as "true".
    EXPECT_TRUE(rex::cvar::SetFlagByName("script_trace", c.text)) << c.text;
    EXPECT_EQ(FLAGS_script_trace_storage_(), c.want) << c.text;
    EXPECT_EQ(rex::cvar::GetFlagByName("script_trace"), c.want ? "true" : "false");
  }
}

TEST_F(HookFlags, TextsAreStoredUnchangedAndStartupPartyKeepsToItsList) {
  // Spaces and the empty last item survive, so whoever splits this list has to cope with them.
  EXPECT_TRUE(rex::cvar::SetFlagByName("script_trace_args", " A,B ,"));
  EXPECT_EQ(FLAGS_script_trace_args_storage_(), " A,B ,");
  EXPECT_EQ(rex::cvar::GetFlagByName("script_trace_args"), " A,B ,");

  EXPECT_TRUE(rex::cvar::SetFlagByName("startup_party", "system_link"));
  EXPECT_EQ(FLAGS_startup_party_storage_(), "system_link");
  // The allowed values are matched by case: "Local" is not "local", so it is refused and the
  // earlier value stays.
  EXPECT_FALSE(rex::cvar::SetFlagByName("startup_party", "Local"));
  EXPECT_EQ(FLAGS_startup_party_storage_(), "system_link");

  // A value stored by the hooks themselves is what the next read sees.
  FLAGS_startup_party_storage_() = "invite_only";
  EXPECT_EQ(rex::cvar::GetFlagByName("startup_party"), "invite_only");
}

}  // namespace
