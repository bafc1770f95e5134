/*
 * Tests how the launcher tells whether its runtime is installed and up to date. With a plain build
 * folder, status() compares the modification times of the two programs. With a kit,
 * runtime_status() compares the kit's keys, the build record, the object files and the program,
 * and names the kind of update needed. runtime_current() gives the short yes or no, and is checked
 * on the same files after the table of cases has run.
 */
#include "runtime_status/status.h"

#include <gtest/gtest.h>

#include "builder/state.h"
#include "runtime_status/tests/helpers.h"

namespace tolva::runtime {
namespace {

using testing::kit_json;
using testing::Launcher;
using testing::TempDir;
using testing::read;
using testing::write;

TEST(BuildStatus, ComparesModificationTimesToTheNanosecond) {
  TempDir t;
  write(t / "build" / "tolva", "b");
  write(t / "runtime" / "tolva", "r");
  const auto when = fs::last_write_time(t / "runtime" / "tolva");
  // Equal times must mean no update, and two separate writes would not reliably give equal times.
  fs::last_write_time(t / "build" / "tolva", when);
  auto same = status(t / "runtime", t / "build");
  EXPECT_EQ(same, (RuntimeStatus{true, true, false, (t / "runtime" / "tolva").string(), "build", std::nullopt}));
  fs::last_write_time(t / "build" / "tolva", when + std::chrono::nanoseconds(1));
  EXPECT_TRUE(status(t / "runtime", t / "build").update_available);

  fs::remove(t / "runtime" / "tolva");
  // The build program behind the link exists, so only a check of the link itself can report this
  // as not installed.
  fs::create_symlink(t / "build" / "tolva", t / "runtime" / "tolva");
  auto linked = status(t / "runtime", t / "build");
  EXPECT_FALSE(linked.installed) << "a link is not an installed program";
  EXPECT_TRUE(linked.update_available);

  nlohmann::ordered_json none = status(t / "nowhere", std::nullopt);
  EXPECT_EQ(none.dump(), R"({"installed":false,"buildFound":false,"updateAvailable":false,"path":")" +
                             (t / "nowhere" / "tolva").string() + R"(","source":"none","updateKind":null})");
}

TEST(RuntimeStatus, WithAKitComparesTheBuildRecord) {
  Launcher l;
  const auto registry = testing::fixture_registry();
  const auto& version = registry.versions[0];
  const auto kit = l.root / "kit";
  l.vars["TOLVA_KIT"] = kit.string();
  l.vars["PATH"] = (l.root / "bin").string();
  // A stand-alone script plays the compiler, and its version has to match the "clang 19.1.7" of
  // the record, or no row could be current.
  write(l.root / "bin" / "clang++", "#!/bin/sh\necho 'clang version 19.1.7'\n");
  fs::permissions(l.root / "bin" / "clang++", fs::perms::owner_all);
  l.set_game_folder(l.make_game());
  const auto work = l.work("world");
  // The object path is relative to the work folder, where the loop writes obj/a.cpp.o.
  const builder::BuildState record{"r1", builder::KitKeys{"b", "l"}, version.xex_sha256, "clang 19.1.7",
                                   {"obj/a.cpp.o"}};

  struct Case {
    std::string what;
    std::string kit;        // kit.json text
    bool record = true;
    bool object = true;
    bool program = true;
    bool installed;
    // Empty means nothing to do. Otherwise "build" or "link", as expected in updateKind.
    std::optional<std::string> kind;
  };
  // Each row after the first differs from the current state in one respect. The unreadable kit,
  // the missing record, the lost object and key b2 against b call for a build. Key l2 against l,
  // or a lost program, calls for a link alone.
  const Case cases[] = {
      {"current", kit_json("b", "l"), true, true, true, true, std::nullopt},
      {"an unreadable kit", "{", true, true, true, true, "build"},
      {"no build record", kit_json("b", "l"), false, true, true, false, "build"},
      {"a missing object", kit_json("b", "l"), true, false, true, true, "build"},
      {"a new build key", kit_json("b2", "l"), true, true, true, true, "build"},
      {"a new link key", kit_json("b", "l2"), true, true, true, true, "link"},
      {"no program", kit_json("b", "l"), true, true, false, false, "link"},
  };
  for (const auto& c : cases) {
    // The work folder goes as a whole, so neither the record nor the object of the last row can
    // make this one look complete.
    fs::remove_all(work);
    fs::remove(l.runtime() / "tolva");
    write(kit / "kit.json", c.kit);
    if (c.record) {
      fs::create_directories(work);
      ASSERT_TRUE(builder::write_state(work, record));
    }
    if (c.object) write(work / "obj" / "a.cpp.o", "object");
    if (c.program) write(l.runtime() / "tolva", "program");
    auto s = runtime_status(l.where(), registry);
    ASSERT_TRUE(s) << c.what << ": " << s.error();
    // Comparing the JSON text also checks field names and order, and a failure prints both
    // statuses in full.
    EXPECT_EQ(nlohmann::ordered_json(*s).dump(),
              nlohmann::ordered_json(RuntimeStatus{c.installed, true, c.kind.has_value(),
                                                            (l.runtime() / "tolva").string(), "kit", c.kind})
                  .dump())
        << c.what;
  }
  // Relies on the last row having left no program behind.
  EXPECT_FALSE(runtime_current(l.where(), registry)) << "no program";

  // Readiness follows the registry it is given: one that lacks the game has it to build.
  write(kit / "kit.json", kit_json("b", "l"));
  // Puts back everything the "current" row had, since the row before left the program out. Now
  // only the registry differs between the two checks below.
  fs::create_directories(work);
  ASSERT_TRUE(builder::write_state(work, record));
  write(work / "obj" / "a.cpp.o", "object");
  write(l.runtime() / "tolva", "program");
  EXPECT_TRUE(runtime_current(l.where(), registry));
  // The files are unchanged, but an empty registry cannot match the game, so there is no version
  // to be current for.
  EXPECT_FALSE(runtime_current(l.where(), versions::Registry{}));
}

TEST(RuntimeStatus, WithoutASource) {
  Launcher l;
  auto s = runtime_status(l.where(), testing::fixture_registry());
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (RuntimeStatus{false, false, false, (l.runtime() / "tolva").string(), "none", std::nullopt}));
  l.vars.erase("XDG_DATA_HOME");
  l.vars.erase("HOME");
  // Without a data folder the status is an error, while runtime_current() below simply answers no.
  EXPECT_FALSE(runtime_status(l.where(), testing::fixture_registry()));
  EXPECT_FALSE(runtime_current(l.where(), versions::Registry::bundled()));
}

}  // namespace
}  // namespace tolva::runtime
