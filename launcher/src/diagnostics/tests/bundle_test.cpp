// A diagnostic bundle's files and summary: what it holds, cleaned, in which
// order, and what it says it lacks.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "builder/state.h"
#include "diagnostics/bundle.h"
#include "diagnostics/redact.h"
#include "diagnostics/tests/bundle_fixture.h"
#include "testing/deadline.h"

namespace tolva::diagnostics {
namespace {

using namespace testing;

TEST(CreateBundle, WritesEveryChosenFileCleanedInPlanOrderWithItsSummaryFirst) {
  Installation in;
  write_file(in.data / "runtime/tolva.toml", "gpu_plugin = \"vulkan\"\nuser_name = \"Kite\"\nfield_of_view = 90.5\n"
                                             "pad_custom = [1, 2]\nbind_vastrel_overlay = { key = \"F1\" }\n");
  write_file(in.data / "launcher.toml", "ui_language = \"en\"\ngpu = \"uuid-of-the-card\"\naccount = \"vastrel\"\n");
  in.log("tolva_run.log",
         "[12:00:00] [Tolva] Active gamertag: Kite\n[12:00:01] [info] home /home/ann/x\n"
         "[12:00:02] [error] token 0123456789abcdef0123456789abcdef at 10.1.2.3\n");
  write_file(in.data / "build/w1/build.log", "compiling for ann\n");
  std::filesystem::create_directories(in.out().parent_path());

  auto created = create(in.sources, in.out(), {}, {"line one by Kite", "line two"},
                        services(std::string("  PID: 42 of ann\n")));
  ASSERT_TRUE(created) << nlohmann::ordered_json(created.error()).dump();
  const std::vector<std::string> want_names{"summary.txt",         "system.txt",
                                            "settings/tolva.toml", "settings/launcher.toml",
                                            "logs/tolva_run.log",  "build/build.log",
                                            "launcher/game-output.txt", "crash/coredumpctl-info.txt"};
  EXPECT_EQ(created->files, want_names);
  EXPECT_EQ(created->path, in.out().string());
  EXPECT_EQ(created->bytes, fs::file_size(in.out()));
  EXPECT_EQ(folder_names(in.out().parent_path()), std::vector<std::string>{"bundle.zip"});

  const auto files = unzip(in.out());
  EXPECT_EQ(names_of(files), want_names);
  for (const auto& e : central_directory(in.out())) {
    EXPECT_EQ(e.method, 8) << e.name;  // Deflate
    EXPECT_EQ(e.time, 0) << e.name;    // 00:00:00
    EXPECT_EQ(e.date, 0x21) << e.name;  // 1980-01-01
  }
  EXPECT_EQ(central_directory(in.out()).size(), want_names.size());

  EXPECT_EQ(file_in(files, "system.txt"),
            "Operating system: linux (x86_64)\nOS version: unknown\nProcessor: Ryzen 7\nMemory: 32 GB\n"
            "Graphics: Radeon\nCompiler: none found\nGraphics drivers: see the start of the newest game log.\n");
  EXPECT_EQ(file_in(files, "settings/tolva.toml"),
            "gpu_plugin = \"vulkan\"\nfield_of_view = 90.5\npad_custom = [1, 2]\nbind_vastrel_overlay = { key = \"F1\" }\n");
  EXPECT_EQ(file_in(files, "settings/launcher.toml"), "ui_language = \"en\"\naccount = \"vastrel\"\ngpu = \"chosen\"\n");
  EXPECT_EQ(file_in(files, "logs/tolva_run.log"),
            "[12:00:00] [Tolva] Active gamertag: <gamertag>\n[12:00:01] [info] home <home>/x\n"
            "[12:00:02] [error] token <secret> at <ip>\n");
  EXPECT_EQ(file_in(files, "build/build.log"), "compiling for <user>\n");
  EXPECT_EQ(file_in(files, "launcher/game-output.txt"), "line one by <gamertag>\nline two\n");
  EXPECT_EQ(file_in(files, "crash/coredumpctl-info.txt"), "  PID: 42 of <user>\n");
  EXPECT_EQ(file_in(files, "summary.txt"),
            "Tolva diagnostic file\n"
            "=====================\n"
            "\n"
            "Created: 2023-11-14 22:13 UTC\n"
            "Time zone of this computer: UTC+01:00 (the times in the game logs are local times)\n"
            "Launcher: 0.6.14 (linux x86_64)\n"
            "Game build: w1\n"
            "\n"
            "Newest game run: tolva_run.log, last written 2023-11-14 21:56 UTC\n"
            "Its last error lines:\n"
            "  [12:00:02] [error] token <secret> at <ip>\n"
            "\n"
            "Files in it:\n"
            "  summary.txt\n  system.txt\n  settings/tolva.toml\n  settings/launcher.toml\n  logs/tolva_run.log\n"
            "  build/build.log\n  launcher/game-output.txt\n  crash/coredumpctl-info.txt\n"
            "\n"
            "Left out: saves, achievements, the shader cache, the game's files and the generated code.\n"
            "Private data is replaced by <home>, <user>, <gamertag>, <game>, <saves>, <host>, <ip>, <mac>,\n"
            "<email>, <room>, <device> and <secret>.\n");
}

TEST(CreateBundle, NamesWhatWasMissingAndKeepsOnlyTheSummaryWhenAskedTo) {
  Installation in;
  std::string log = "[1] [Tolva] Active gamertag\n";
  for (int i = 0; i < 20; ++i) log += "[2] [error] failure " + std::to_string(i) + "\n";
  for (int i = 0; i < 250; ++i) log += "[3] [info] tick\n";
  in.log("tolva_a.log", log);
  in.log("tolva_a.1.log", "[0] [info] first piece\n");
  write_file(in.data / "runtime/tolva.toml", "caf\xe9 = 1\n");  // not UTF-8
  fs::create_directories(in.out().parent_path());
  auto left_out = std::vector<std::string>{"system.txt", "logs/tolva_a.log", "nothing by that name"};
  auto created = create(in.sources, in.out(), left_out, {}, services());
  ASSERT_TRUE(created);
  EXPECT_EQ(created->files, std::vector<std::string>{"summary.txt"});
  const auto summary = file_in(unzip(in.out()), "summary.txt");
  std::string errors;
  for (int i = 5; i < 20; ++i) errors += "  [2] [error] failure " + std::to_string(i) + "\n";
  EXPECT_NE(summary.find("Newest game run: tolva_a.log, last written 2023-11-14 21:56 UTC\n"
                         "Its log was written in 2 pieces, joined here in order.\n"
                         "180 repeated lines of it (1 different ones) were shortened; the end of its log lists them.\n"
                         "Its last error lines:\n" + errors + "\nFiles in it:\n  summary.txt\n\n"
                         "Not found or not readable:\n  settings/tolva.toml\n"
                         "  launcher/game-output.txt (no game output this session)\n"
                         "  crash/coredumpctl-info.txt\n\n"),
            std::string::npos)
      << summary;
}

TEST(CreateBundle, SaysWhenNoGameRanAndGivesTheTimeZone) {
  struct Case {
    std::optional<long> offset;
    std::string zone;
  };
  const Case cases[] = {{3600 + 1800, "UTC+01:30"}, {-59, "UTC+00:00"}, {-60, "UTC-00:01"},
                        {-5 * 3600, "UTC-05:00"}, {std::nullopt, "unknown"}};
  for (const auto& c : cases) {
    Installation in;
    fs::create_directories(in.out().parent_path());
    auto s = services();
    s.utc_offset = [&] { return c.offset; };
    auto created = create(in.sources, in.out(), {"system.txt"}, {"x"}, s);
    ASSERT_TRUE(created);
    const auto summary = file_in(unzip(in.out()), "summary.txt");
    EXPECT_NE(summary.find("Time zone of this computer: " + c.zone + " (the"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\n\nNo game run found.\n\nFiles in it:\n"), std::string::npos) << summary;
  }
}

TEST(CreateBundle, AnswersNothingChosenWithoutTouchingTheDisk) {
  Installation in;
  fs::create_directories(in.out().parent_path());
  auto all = plan(in.sources);
  std::vector<std::string> names;
  for (const auto& e : all) names.push_back(e.name);
  auto created = create(in.sources, in.out(), names, {"x"}, services());
  ASSERT_FALSE(created);
  EXPECT_EQ(nlohmann::ordered_json(created.error()).dump(), R"({"kind":"nothingChosen"})");
  EXPECT_TRUE(fs::is_empty(in.out().parent_path()));
}

TEST(SettingsExtract, WritesOnlyListedKeysInListOrder) {
  EXPECT_EQ(settings_extract("zzz = 1\ngpu_plugin = \"a\\\"b\"\nfullscreen = false\n", false),
            "gpu_plugin = \"a\\\"b\"\nfullscreen = false\n");
  EXPECT_EQ(settings_extract("not [ toml", false), "");
  EXPECT_EQ(settings_extract("not [ toml", true), "gpu = \"automatic\"\n");
  EXPECT_EQ(settings_extract("gpu = 7\nui_language = \"de\"\nseen_release_notes = \"0.6.13\"\n", true),
            "ui_language = \"de\"\nseen_release_notes = \"0.6.13\"\ngpu = \"chosen\"\n");
}

TEST(SystemReport, NamesTheSystemAndTheGameProgramsCards) {
  TempDir d;
  write_file(d / "os-release", "NAME=Debian\r\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\r\nPRETTY_NAME=x\n");
  Sources s;
  s.system = {.arch = "x86_64", .os = "linux"};
  s.gpus = {{"Radeon", "discrete"}, {"llvmpipe", "cpu"}};
  s.compiler = "clang 19.1.7";
  EXPECT_EQ(system_report(s, d / "os-release"),
            "Operating system: linux (x86_64)\nOS version: Debian GNU/Linux 12 (bookworm)\nProcessor: unknown\n"
            "Memory: unknown\nGraphics: Radeon (discrete)\nGraphics: llvmpipe (cpu)\nCompiler: clang 19.1.7\n"
            "Graphics drivers: see the start of the newest game log.\n");
  s.gpus.clear();
  EXPECT_NE(system_report(s, d / "none").find("OS version: unknown\nProcessor: unknown\nMemory: unknown\n"
                                              "Graphics: the processor's\n"),
            std::string::npos);
}

// A kit folder whose kit.json gives `revision`.
fs::path write_kit(const fs::path& kit, const std::string& revision) {
  write_file(kit / "kit.json", R"({
    "format": 1, "platform": "linux-amd64", "revision": ")" + revision + R"(",
    "keys": {"build": "b", "link": "l"},
    "codegen": {"generator": "bin/codegen", "manifests": "manifests"},
    "compile": {"precompile": ["{cxx}", "{header}"], "command": ["{cxx}", "-c", "{source}"]},
    "link": {"command": ["{cxx}", "{objects}", "-o", "{output}"], "host_objects": []},
    "stage": []
  })");
  return kit;
}

TEST(CreateBundle, ReadsTheKitAndTheBuildRecordIntoTheSummary) {
  Installation in;
  in.sources.kit = write_kit(in.dir / "kit", "r7");
  write_file(in.data / "build/w9/build.log", "ok\n");
  ASSERT_TRUE(builder::write_state(in.data / "build/w9", {.kitRevision = "r6", .compiler = "clang 19.1.7"}));
  fs::create_directories(in.out().parent_path());
  ASSERT_TRUE(create(in.sources, in.out(), {}, {"x"}, services()));
  EXPECT_NE(file_in(unzip(in.out()), "summary.txt")
                .find("Launcher: 0.6.14 (linux x86_64)\nKit revision: r7\nGame build: w9\nBuilt by kit r6 with clang 19.1.7\n"),
            std::string::npos);
}

TEST(CreateBundle, ListsTheCoreDumpReportAsMissingWhenItsProgramFailsOrSaysNothing) {
  for (auto answer : {std::expected<std::string, std::string>(std::unexpected(std::string("failed"))),
                      std::expected<std::string, std::string>(" \n\t\n")}) {
    Installation in;
    fs::create_directories(in.out().parent_path());
    auto created = create(in.sources, in.out(), {}, {"x"}, services(answer));
    ASSERT_TRUE(created);
    EXPECT_EQ(std::ranges::count(created->files, std::string("crash/coredumpctl-info.txt")), 0);
    EXPECT_NE(file_in(unzip(in.out()), "summary.txt").find("Not found or not readable:\n  crash/coredumpctl-info.txt\n"),
              std::string::npos);
  }
}

// A common account name is no reason to garble the placeholders, and the
// kit's revision ends in a build key that support compares, no secret.
TEST(CreateBundle, KeepsThePlaceholdersAndTheKitsRevisionWhateverTheUsersName) {
  Installation in;
  const auto [home, users] = home_and_users(env_of({{"HOME", "/home/user"}, {"USER", "user"}}));
  in.sources.private_values = {.home = home, .users = users, .gamertags = {"User"}};
  const std::string revision = "tolva 0.6.14 " + std::string(32, 'a') + "0123456789abcdef0123456789abcdef";
  in.sources.kit = write_kit(in.dir / "kit", revision);
  write_file(in.data / "build/w9/build.log", "user built in /home/user/work with " + revision + "\n");
  ASSERT_TRUE(builder::write_state(in.data / "build/w9", {.kitRevision = revision, .compiler = "clang 19.1.7"}));
  in.log("tolva_run.log", "[1] [Tolva] Active gamertag: user\n[2] [info] token " + std::string(40, 'b') + "12\n");
  fs::create_directories(in.out().parent_path());
  ASSERT_TRUE(create(in.sources, in.out(), {}, {"x"}, services()));
  const auto files = unzip(in.out());
  const auto summary = file_in(files, "summary.txt");
  EXPECT_NE(summary.find("Kit revision: " + revision + "\nGame build: w9\nBuilt by kit " + revision +
                         " with clang 19.1.7\n"),
            std::string::npos)
      << summary;
  EXPECT_TRUE(summary.ends_with(
      "Private data is replaced by <home>, <user>, <gamertag>, <game>, <saves>, <host>, <ip>, <mac>,\n"
      "<email>, <room>, <device> and <secret>.\n"))
      << summary;
  EXPECT_EQ(file_in(files, "build/build.log"), "<user> built in <home>/work with " + revision + "\n");
  EXPECT_EQ(file_in(files, "logs/tolva_run.log"), "[1] [Tolva] Active gamertag: <user>\n[2] [info] token <secret>\n");
}

TEST(Created, ReachesThePageWithItsKeysInOrder) {
  EXPECT_EQ(nlohmann::ordered_json(Created{"/tmp/b.zip", 12, {"summary.txt", "system.txt"}}).dump(),
            R"({"path":"/tmp/b.zip","bytes":12,"files":["summary.txt","system.txt"]})");
}

TEST(CommandOutput, GivesTheOutputOfAProgramThatEndsWell) {
  TempDir d;
  write_program(d / "ok", "echo \"out $1\"; echo err >&2");
  write_program(d / "fails", "echo partial; exit 3");
  write_program(d / "slow", "exec sleep 30");
  write_program(d / "loud", "head -c 3000000 /dev/zero | tr '\\0' a");
  EXPECT_EQ(command_output({(d / "ok").string(), "x"}), "out x\n");
  EXPECT_FALSE(command_output({(d / "fails").string()}));
  EXPECT_FALSE(command_output({(d / "missing").string()}));
  EXPECT_FALSE(command_output({}));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(command_output({(d / "slow").string()}, std::chrono::milliseconds(100)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, tolva::testing::Scaled(std::chrono::seconds(5)));
  auto loud = command_output({(d / "loud").string()});
  ASSERT_TRUE(loud) << loud.error();
  EXPECT_EQ(loud->size(), kFileLimit);
}

}  // namespace
}  // namespace tolva::diagnostics
