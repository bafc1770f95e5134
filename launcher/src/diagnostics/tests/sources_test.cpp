/*
 * Checks which files a diagnostic report would hold and where its facts come from. plan turns a
 * Sources into rows with name, kind, expected size and whether the row is included;
 * diagnostic_sources fills a Sources from a Gathering. The Gathering carries the environment and
 * the functions that ask about graphics, compiler and kit, so a test can replace them and keep to
 * its temporary folder.
 */
#include <gtest/gtest.h>

#include "diagnostics/sources.h"
#include "diagnostics/tests/fixture.h"

namespace tolva::diagnostics {
namespace {

using namespace testing;

std::vector<std::string> plan_names(const std::vector<PlanEntry>& plan) {
  std::vector<std::string> out;
  for (const auto& e : plan) out.push_back(e.name);
  return out;
}

// Only the folder is set; the other fields keep their defaults, so there are no crash folders to
// search.
Sources sources_in(const fs::path& folder) {
  Sources s;
  s.folder = folder;
  return s;
}

TEST(Plan, OfAFreshInstallationHoldsTheFourFilesThatAlwaysExist) {
  TempDir d;
  auto plan = diagnostics::plan(sources_in(d.path()));
  // These rows need no file on disk. The sizes are fixed estimates, with 0 for the two outputs,
  // and the crash row starts out not included.
  EXPECT_EQ(plan, (std::vector<PlanEntry>{{"summary.txt", "summary", 2048, true},
                                          {"system.txt", "system", 1024, true},
                                          {"launcher/game-output.txt", "gameOutput", 0, true},
                                          {"crash/coredumpctl-info.txt", "crashReport", 0, false}}));
  // ordered_json keeps the fields in the order in which they were added, so the dumped text can be
  // compared as a whole.
  nlohmann::ordered_json j = plan.front();
  EXPECT_EQ(j.dump(), R"({"name":"summary.txt","kind":"summary","bytes":2048,"included":true})");
}

TEST(Plan, ListsSettingsLogsTheBuildLogAndCrashReportsWithTheirSizes) {
  TempDir d;
  write_file(d / "runtime/tolva.toml", "fullscreen = true\n");
  write_file(d / "launcher.toml", "ui_language = \"en\"\n");
  write_file(d / "runtime/logs/tolva_big.log", "[Tolva] Active gamertag\n");
  // Growing the file keeps the gamertag line at its start, and the hole behind it takes hardly any
  // disk space.
  fs::resize_file(d / "runtime/logs/tolva_big.log", 300ull * 1024 * 1024);  // sparse
  write_file(d / "build/w1/build.log", "");
  fs::resize_file(d / "build/w1/build.log", 5'000'000);
  write_file(d / "crash/Tolva-2024.IPS", "a");
  write_file(d / "crash/tolva.crash", "bb");
  // This file has the wrong ending and the next one the wrong beginning, so neither gets a row.
  // Tolva-2024.IPS above does, because upper and lower case count the same.
  write_file(d / "crash/tolvax.txt", "c");
  write_file(d / "crash/other.crash", "d");
  auto s = sources_in(d.path());
  s.crash_folders = {d / "crash", d / "no-such-folder"};
  auto plan = diagnostics::plan(s);
  // The rows are read by index below, so a wrong list must stop the test here.
  ASSERT_EQ(plan_names(plan), (std::vector<std::string>{"summary.txt", "system.txt", "settings/tolva.toml",
                                                        "settings/launcher.toml", "logs/tolva_big.log",
                                                        "build/build.log", "launcher/game-output.txt",
                                                        "crash/tolva.crash", "crash/Tolva-2024.IPS",
                                                        "crash/coredumpctl-info.txt"}))
      << nlohmann::ordered_json(plan).dump();
  // Settings rows carry fixed sizes, 2048 and 512, although the files here hold fewer than 20
  // bytes each.
  EXPECT_EQ(plan[2].bytes, 2048u);
  EXPECT_EQ(plan[3].bytes, 512u);
  // The 300 MiB log is capped at 256 MiB, and the 5,000,000 byte build log below at 2 MiB.
  EXPECT_EQ(plan[4].bytes, 268'435'456u);
  EXPECT_EQ(plan[5].bytes, 2'097'152u);
  EXPECT_EQ(plan[5].kind, "buildLog");
  for (const auto& e : plan) EXPECT_EQ(e.included, e.kind != "crashReport") << e.name;
  // A crash report shows its real size, here the two bytes "bb". Row 7 is tolva.crash, which was
  // written after Tolva-2024.IPS and so comes first.
  EXPECT_EQ(plan[7].bytes, 2u);
}

TEST(Plan, GivesNoSettingsRowForAFolderInTheSettingsFilesPlace) {
  TempDir d;
  fs::create_directories(d / "runtime/tolva.toml");
  // The four rows are those of a fresh installation.
  EXPECT_EQ(plan_names(diagnostics::plan(sources_in(d.path()))).size(), 4u);
}

TEST(CrashReportFiles, KeepsTheTwoNewestMatchingFiles) {
  TempDir d;
  int t = 100;
  // The times rise from 100 to 104. The last two names are the newest but lack a matching ending,
  // so they must not use up one of the two places; tolva-a.ips matches but is the third newest.
  for (auto name : {"tolva-a.ips", "TOLVA-b.crash", "tolva-c.ips", "tolva", "tolva.ips.txt"}) {
    write_file(d / name, "x");
    set_mtime(d / name, t++);
  }
  auto files = crash_report_files({d.path()});
  EXPECT_EQ(files, (std::vector<fs::path>{d / "tolva-c.ips", d / "TOLVA-b.crash"}));
  EXPECT_TRUE(crash_report_files({}).empty());
}

// The fixed values are set after the caller's, so they win over the same keys in more. The
// hostname file is missing until a test writes it, and the hostname program never exists.
Gathering gathering(const TempDir& d, std::map<std::string, std::string> more = {}) {
  more["XDG_DATA_HOME"] = (d / "data").string();
  more["HOME"] = "/home/ann";
  more["USER"] = "ann";
  Gathering g;
  g.env = env_of(more);
  g.version = "0.6.14";
  g.system_root = d / "machine";
  g.list_gpus = [](const fs::path&) -> std::expected<gpus::GpuList, std::string> {
    return gpus::GpuList{{{"Radeon", "u1", "discrete", 0x1002}, {"llvmpipe", "u2", "cpu", 0x10005}}, "u1"};
  };
  g.compiler = [] { return std::optional<std::string>("clang 19.1.7"); };
  g.find_kit = [](std::optional<fs::path>) { return std::optional<fs::path>("/opt/kit"); };
  g.hosts = {.hostname_file = d / "hostname", .hostname_program = (d / "no-hostname").string()};
  return g;
}

TEST(DiagnosticSources, GathersTheMachineTheInstallationAndThePrivateValues) {
  TempDir d;
  write_file(d / "hostname", "annbox\n");
  // The data folder is looked for under XDG_DATA_HOME, which gathering points into the temporary
  // folder.
  const auto data = d / "data/com.dunmere3tolva.launcher";
  write_file(data / "launcher.toml", "saves_folder = \"/data/saves\"\n");
  write_file(data / "runtime/tolva.toml", "game_data_root = \"/games/d3\"\nuser_name = \"Kite\"\n");
  auto s = diagnostic_sources(gathering(d));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->folder, data);
  EXPECT_EQ(s->kit, fs::path("/opt/kit"));
  EXPECT_EQ(s->version, "0.6.14");
  EXPECT_EQ(s->system.os, "linux");
  // Of each graphics device only the name and the type are carried over.
  EXPECT_EQ(s->gpus, (std::vector<std::pair<std::string, std::string>>{{"Radeon", "discrete"}, {"llvmpipe", "cpu"}}));
  EXPECT_EQ(s->compiler, "clang 19.1.7");
  EXPECT_TRUE(s->crash_folders.empty());
  // Each value comes from a different place: home and user from the environment, the host from the
  // hostname file, the saves folder from launcher.toml, and the gamertag and game folder from
  // tolva.toml.
  const auto& p = s->private_values;
  EXPECT_EQ(p.home, fs::path("/home/ann"));
  EXPECT_EQ(p.users, std::vector<std::string>{"ann"});
  EXPECT_EQ(p.hosts, std::vector<std::string>{"annbox"});
  EXPECT_EQ(p.saves_folder, fs::path("/data/saves"));
  EXPECT_EQ(p.gamertags, std::vector<std::string>{"Kite"});
  EXPECT_EQ(p.game_folder, fs::path("/games/d3"));
}

TEST(DiagnosticSources, GoesOnWithoutSettingsOrGraphicsAndFailsWithoutADataFolder) {
  TempDir d;
  auto g = gathering(d);
  write_file(d / "data/com.dunmere3tolva.launcher/launcher.toml", "not toml [");
  // A listing that returns an error only leaves the list empty, while one that throws, further
  // down, fails the whole call with the exception's text.
  g.list_gpus = [](const fs::path&) -> std::expected<gpus::GpuList, std::string> {
    return std::unexpected(std::string("the runtime is not installed"));
  };
  g.compiler = [] { return std::optional<std::string>(); };
  auto s = diagnostic_sources(g);
  ASSERT_TRUE(s) << s.error();
  EXPECT_TRUE(s->gpus.empty());
  EXPECT_FALSE(s->compiler);
  EXPECT_TRUE(s->private_values.gamertags.empty());

  g.list_gpus = [](const fs::path&) -> std::expected<gpus::GpuList, std::string> {
    throw std::runtime_error("listing crashed");
  };
  EXPECT_EQ(diagnostic_sources(g).error(), "listing crashed");

  // Without HOME or XDG_DATA_HOME there is no data folder. list_gpus would still throw here, so
  // getting the folder's error shows that the folder is settled before the graphics are listed.
  g.env = env_of({});
  auto none = diagnostic_sources(g);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), settings::data_dir(g.env).error());
}

}  // namespace
}  // namespace tolva::diagnostics
