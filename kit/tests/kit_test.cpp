// The project's own kit: its stand-in generator, and the whole road from a
// game folder to a running game program, through the commands' bodies with
// the real compiler search and the real clang.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <stb/stb_image_write.h>

#include "builder/compile.h"
#include "builder/kit.h"
#include "builder/text.h"
#include "diagnostics/sessions.h"
#include "dlc/dlc.h"
#include "host_env/command.h"
#include "menu/menu_images.h"
#include "process/start.h"
#include "process/supervisor.h"
#include "process/tests/recorder.h"
#include "prompts/atlases.h"
#include "prompts/legend_font.h"
#include "prompts/pad_glyphs.h"
#include "prompts/pc_glyphs.h"
#include "runtime_status/launch.h"
#include "runtime_status/runtime_install.h"
#include "rex/testing/xdbf_builder.h"
#include "runtime_status/tests/helpers.h"
#include "settings/folders.h"
#include "toolchain/compiler.h"
#include "vastrel/identity.h"
#include "vastrel/tests/fake_vastrel.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using runtime::testing::Launcher;
using Json = nlohmann::ordered_json;

const fs::path kKit = TOLVA_KIT_DIR;

os::Output generate(const fs::path& work) {
  auto out = os::Command((kKit / "bin" / "tolva-codegen").string())
                 .arg("codegen")
                 .arg("tolva_manifest.toml")
                 .current_dir(work)
                 .output();
  if (!out) throw std::runtime_error(out.error());
  return *out;
}

// Defined global functions of a file, by name: `nm`'s type letter and size.
struct Symbol {
  char type = 0;
  std::string size;
};
std::map<std::string, Symbol> defined_functions(const fs::path& file) {
  auto out = os::Command("nm").arg("-S").arg("--defined-only").arg(file.string()).output();
  if (!out || !out->status.success()) throw std::runtime_error("nm failed on " + file.string());
  std::map<std::string, Symbol> symbols;
  std::istringstream lines(out->out);
  static const std::regex line(R"(^[0-9a-f]+ ([0-9a-f]+) ([TW]) (\S+)$)");
  std::smatch m;
  for (std::string text; std::getline(lines, text);)
    if (std::regex_match(text, m, line)) symbols[m[3]] = {m[2].str()[0], m[1]};
  return symbols;
}

// The kit's game program holds every area whole, and each guest routine a
// kit object replaces is the kit object's, not the generated body.
void expect_whole_program(const fs::path& program) {
  auto kit = builder::read_kit(kKit);
  ASSERT_TRUE(kit);
  const auto linked = defined_functions(program);
  std::set<std::string> libraries;
  std::set<std::string> replaced;
  for (const auto& entry : kit->link.host_objects) {
    const auto name = fs::path(entry).filename().string();
    libraries.insert(name);
    for (const auto& [symbol, own] : defined_functions(kKit / entry)) {
      if (own.type != 'T') continue;
      auto in_program = linked.find(symbol);
      ASSERT_NE(in_program, linked.end()) << symbol << " of " << name << " is not in the game program";
      if (!std::regex_match(symbol, std::regex("sub_[0-9A-F]{8}"))) continue;
      replaced.insert(symbol);
      EXPECT_EQ(in_program->second.type, 'T') << symbol << " of " << name << " lost to the generated body";
      EXPECT_EQ(in_program->second.size, own.size) << symbol << " of " << name << " is another definition";
    }
  }
  for (const char* routine : {"sub_822DF9E0", "sub_822DF4D0", "sub_82319958"})
    EXPECT_TRUE(replaced.contains(routine)) << routine;
  for (const auto& area : fs::directory_iterator(TOLVA_RUNTIME_SOURCES)) {
    if (!fs::exists(area.path() / "CMakeLists.txt")) continue;
    // A header-only area (the log helper) is compiled into the areas that include it.
    const auto sources = fs::directory_iterator(area.path());
    if (std::none_of(fs::begin(sources), fs::end(sources), [](const fs::directory_entry& f) { return f.path().extension() == ".cpp"; }))
      continue;
    EXPECT_TRUE(libraries.contains("libtolva_" + area.path().filename().string() + ".a")) << area.path();
  }
  EXPECT_TRUE(libraries.contains("libtolva_dlc_hooks.a"));
}

// Builds and installs the game with the project's kit, as the launcher's Play does.
void commands_install(Launcher& l, const std::shared_ptr<runtime::testing::FakeApp>& app) {
  runtime::commands::ProgressToPages progress(app);
  std::atomic<bool> busy{false};
  runtime::commands::BuildServices services{versions::Registry::bundled(), builder::default_host(), &busy};
  auto installed = runtime::commands::install_runtime(l.where(), false, progress, services);
  ASSERT_TRUE(installed) << installed.error().dump() << "\n" << runtime::testing::read(l.work("world") / "build.log");
}

// The fixture game with the menus the patches read, built with the project's
// kit and installed.
void install_menus_game(Launcher& l, const std::shared_ptr<runtime::testing::FakeApp>& app, bool titled = false) {
  l.vars["TOLVA_KIT"] = kKit.string();
  l.vars["PATH"] = std::getenv("PATH");
  const auto game = l.make_game();
  // With title data: two achievements.
  if (titled) {
    ASSERT_EQ(std::system((std::string(TOLVA_FIXTURE_XEX) + " '" + game.string() + "' --achievements").c_str()), 0);
  }
  ASSERT_EQ(std::system((std::string(TOLVA_FIXTURE_MENUS) + " '" + game.string() + "'").c_str()), 0);
  l.set_game_folder(game);
  commands_install(l, app);
}

// The fixture edition's calls with `world` before their first call: the
// hooks learn the guest's names on their first call.
std::string fixture_calls_with(const std::string& world) {
  std::string script = runtime::testing::read(kKit / "manifests" / "tolva_00000000.calls");
  const auto calls_start = script.find("\nbody ");
  if (calls_start == std::string::npos) throw std::runtime_error("the fixture edition's calls make no call");
  return script.insert(calls_start + 1, world);
}

// The SDK layer's stand-in runtime draws with its "null" plugin only; `options` go into tolva.toml too.
// Each wanted text in some line, after the line that held the one before.
::testing::AssertionResult in_order(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  auto next = lines.begin();
  for (const auto& text : wanted) {
    next = std::find_if(next, lines.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
    if (next == lines.end()) {
      // Every line: a game's log is longer than gtest prints of a container.
      auto failure = ::testing::AssertionFailure() << text << " in order in\n";
      for (const auto& line : lines) failure << line << "\n";
      return failure;
    }
    ++next;
  }
  return ::testing::AssertionSuccess();
}

// How many lines hold `text`.
std::ptrdiff_t count_lines(const std::vector<std::string>& lines, const std::string& text) {
  return std::ranges::count_if(lines, [&](const std::string& s) { return s.find(text) != std::string::npos; });
}

void configure(Launcher& l, const std::string& options) {
  auto config = runtime::testing::read(l.runtime() / "tolva.toml");
  auto at = config.find("gpu_plugin = \"xenos\"");
  ASSERT_NE(at, std::string::npos) << config;
  runtime::testing::write(l.runtime() / "tolva.toml", config.replace(at, 20, "gpu_plugin = \"null\"") + options);
}

// Starts the installed game through the launcher's own start path with a
// room code, offline unless `online`, and gives back its output once it has ended.
std::vector<std::string> play(Launcher& l, const std::shared_ptr<runtime::testing::FakeApp>& app,
                              const std::string& options, bool online = false) {
  std::vector<std::string> lines;
  configure(l, options);
  // The game writes its desktop entry under the test's data home.
  setenv("XDG_DATA_HOME", (l.root / "data").string().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  runtime::GameProcess process;
  runtime::LaunchServices launch;
  launch.env = l.where().env;
  launch.list_gpus = [](const fs::path&) -> std::expected<gpus::RuntimeGpuList, std::string> {
    return std::unexpected(std::string("no list in this test"));
  };
  auto started = runtime::commands::launch_game(app, process, "ROOM-CODE1", !online, launch);
  EXPECT_TRUE(started) << started.error().dump();
  if (!started || !app->log.wait_for_exit()) return lines;
  lines = app->log.lines("stderr");
  auto out = app->log.lines("stdout");
  lines.insert(lines.end(), out.begin(), out.end());
  return lines;
}

TEST(ProjectKit, ReadsAsAKitWithTheRegistrysManifests) {
  auto kit = builder::read_kit(kKit);
  ASSERT_TRUE(kit) << Json(kit.error()).dump();
  EXPECT_EQ(kit->codegen.generator, "bin/tolva-codegen");
  for (const auto& v : versions::Registry::bundled().versions)
    EXPECT_TRUE(fs::is_regular_file(kKit / kit->codegen.manifests / fs::path(v.manifest).filename())) << v.manifest;
  for (const auto& o : kit->link.host_objects) EXPECT_TRUE(fs::is_regular_file(kKit / o)) << o;
}

// A game folder copied or unpacked anew gives the generated header a new
// time: the kit's precompiled header must still be taken, or every object
// would fail to compile after such a copy.
TEST(ProjectKit, ItsPrecompiledHeaderOutlivesANewTimeOnTheHeader) {
  auto cxx = toolchain::compiler();
  if (!cxx) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  auto kit = builder::read_kit(kKit);
  ASSERT_TRUE(kit);
  Launcher l;
  const fs::path root = l.root / "pch";
  const auto generated = root / "generated";
  fs::create_directories(generated);
  runtime::testing::write(generated / "tolva_pch.h", "inline int Answer() { return 42; }\n");
  runtime::testing::write(generated / "use.cpp", "int Use() { return Answer(); }\n");
  builder::Placeholders table{{"{kit}", kKit.string()}, {"{generated}", generated.string()}, {"{workdir}", root.string()},
                              {"{header}", (generated / "tolva_pch.h").string()}, {"{pch}", (root / "tolva_pch.pch").string()},
                              {"{source}", (generated / "use.cpp").string()}, {"{object}", (root / "use.o").string()}};
  auto run = [&](const std::vector<std::string>& words) {
    auto filled = builder::fill(words, cxx->command, {}, table);
    auto out = os::Command(filled.front()).args(std::vector<std::string>(filled.begin() + 1, filled.end())).output();
    if (!out) throw std::runtime_error(out.error());
    return *out;
  };
  auto precompiled = run(kit->compile.precompile);
  ASSERT_TRUE(precompiled.status.success()) << precompiled.err;
  const auto header = generated / "tolva_pch.h";
  fs::last_write_time(header, fs::last_write_time(header) + std::chrono::hours(1));
  auto compiled = run(kit->compile.command);
  EXPECT_TRUE(compiled.status.success()) << compiled.err;
  EXPECT_TRUE(fs::is_regular_file(root / "use.o"));
}

TEST(StandInGenerator, WritesTheSourcesAGameProgramNeeds) {
  Launcher l;
  const auto work = l.root / "work";
  fs::create_directories(work);
  fs::create_directory_symlink(l.make_game(), work / "game");
  runtime::testing::write(work / "tolva_manifest.toml", "sources = 2\nfunctions = [0x82000140, 0x82000400]\n");
  auto out = generate(work);
  ASSERT_TRUE(out.status.success()) << out.err;
  const auto generated = work / "generated" / "default";
  auto sources = builder::generated_sources(runtime::testing::read(generated / "sources.cmake"));
  EXPECT_EQ(sources, (std::vector<std::string>{"image_info.cpp", "functions_0.cpp", "functions_1.cpp"}));
  auto info = runtime::testing::read(generated / "image_info.cpp");
  EXPECT_NE(info.find("{0x82000100, sub_82000100}"), std::string::npos) << info;
  EXPECT_NE(info.find("{0x82000140, sub_82000140}"), std::string::npos);
  EXPECT_EQ(info.find("{0x82000400,"), std::string::npos) << "outside the 0x200-byte image";
  EXPECT_NE(info.find("info.code_base = 0x82000000;"), std::string::npos);
  EXPECT_NE(info.find("tolva::GeneratedImageInfo()"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(generated / "tolva_pch.h"));

  runtime::testing::write(work / "game" / "default.xex", "not an executable");
  auto bad = generate(work);
  EXPECT_EQ(bad.status.code, 1);
  EXPECT_NE(bad.err.find("error: default.xex is not an XEX2 executable"), std::string::npos) << bad.err;
}

// A hook the manifest places is called first in its function's body, with
// the register named, and declared in the common header; a manifest that
// names something else is refused.
TEST(StandInGenerator, CallsTheHooksTheManifestPlaces) {
  Launcher l;
  const auto work = l.root / "work";
  fs::create_directories(work);
  fs::create_directory_symlink(l.make_game(), work / "game");
  runtime::testing::write(work / "tolva_manifest.toml",
                          "sources = 1\n[[hooks]]\nfunction = 0x82000140\nhook = \"TolvaNoteEngineSettings\"\n"
                          "register = \"r3\"\n[[hooks]]\nfunction = 0x82000140\nhook = \"TolvaCheckRenderCommand\"\n"
                          "register = \"r31\"\n");
  auto out = generate(work);
  ASSERT_TRUE(out.status.success()) << out.err;
  const auto generated = work / "generated" / "default";
  const auto functions = runtime::testing::read(generated / "functions_0.cpp");
  EXPECT_NE(functions.find("REX_GUEST_IMPORT(sub_82000140) {\n  TolvaNoteEngineSettings(ctx.r3);\n"
                           "  TolvaCheckRenderCommand(ctx.r31);\n"),
            std::string::npos)
      << functions;
  const auto header = runtime::testing::read(generated / "tolva_pch.h");
  EXPECT_NE(header.find("void TolvaNoteEngineSettings(rex::ppc::Register& reg);"), std::string::npos) << header;
  EXPECT_NE(runtime::testing::read(generated / "image_info.cpp").find("{0x82000140, sub_82000140}"), std::string::npos);

  struct Case {
    std::string hook;
    std::string error;
  };
  const std::vector<Case> bad = {
      {"function = 0x82000140\nhook = \"system\"\nregister = \"r3\"", "the hook system is not one of the kit's"},
      {"function = 0x82000140\nhook = \"TolvaX(ctx); abort\"\nregister = \"r3\"", "is not one of the kit's"},
      {"function = 0x82000140\nhook = \"TolvaNoteEngineSettings\"\nregister = \"r32\"", "names no register r0 to r31"},
      {"function = 0x82000140\nhook = \"TolvaNoteEngineSettings\"\nregister = \"f1\"", "names no register r0 to r31"},
      {"function = 0x82000100\nhook = \"TolvaNoteEngineSettings\"\nregister = \"r3\"", "from the entry point"},
      {"hook = \"TolvaNoteEngineSettings\"\nregister = \"r3\"", "a hook names no function, hook and register"},
  };
  for (const Case& c : bad) {
    runtime::testing::write(work / "tolva_manifest.toml", "[[hooks]]\n" + c.hook + "\n");
    auto refused = generate(work);
    EXPECT_EQ(refused.status.code, 1) << c.hook;
    EXPECT_NE(refused.err.find(c.error), std::string::npos) << c.hook << "\n" << refused.err;
  }
}

// Status asks for a build, the build runs with the project's kit and sends
// progress, the status becomes installed, and the launched program's output
// reaches the pages.
TEST(ProjectKit, BuildsAndStartsTheFixtureGame) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  l.vars["TOLVA_KIT"] = kKit.string();
  l.vars["PATH"] = std::getenv("PATH");
  l.set_game_folder(l.make_game());
  const auto where = l.where();
  namespace commands = runtime::commands;

  auto before = commands::get_runtime_status(where);
  ASSERT_TRUE(before) << before.error().dump();
  EXPECT_EQ(before->dump(), Json({{"installed", false}, {"buildFound", true}, {"updateAvailable", true},
                                  {"path", (l.runtime() / "tolva").string()}, {"source", "kit"},
                                  {"updateKind", "build"}})
                                .dump());

  auto app = std::make_shared<runtime::testing::FakeApp>();
  commands::ProgressToPages progress(app);
  std::atomic<bool> busy{false};
  commands::BuildServices services{versions::Registry::bundled(), builder::default_host(), &busy};
  auto installed = commands::install_runtime(where, false, progress, services);
  ASSERT_TRUE(installed) << installed.error().dump() << "\n" << runtime::testing::read(l.work("world") / "build.log");
  EXPECT_EQ((*installed)["installed"], true) << installed->dump();
  EXPECT_EQ((*installed)["updateKind"], nullptr);
  auto phases = app->log.events();
  ASSERT_FALSE(phases.empty());
  EXPECT_EQ(phases.front().name, "runtime-build-progress");
  EXPECT_EQ(phases.front().payload.dump(), R"({"phase":"preparing","done":0,"total":0})");
  EXPECT_EQ(phases.back().payload["phase"], "installing");
  EXPECT_EQ(runtime::testing::read(l.runtime() / "README.txt").substr(0, 15), "Dunmere 3 for L");
  expect_whole_program(l.runtime() / "tolva");
  // Beside the program lies the list of its own settings with their
  // defaults: what the installed program writes of itself, word for word
  // but for the fixture edition's own test flags, with a new player's full
  // screen as the launcher shows it.
  const std::string defaults = runtime::testing::read(l.runtime() / "tolva.default.toml");
  auto listed = os::Command((l.runtime() / "tolva").string())
                    .arg("--write_flag_defaults=" + (l.root / "listed.toml").string()).output();
  ASSERT_TRUE(listed && listed->status.success());
  std::string own = runtime::testing::read(l.root / "listed.toml");
  const std::string testing = "\n# --- Testing ---\n# File of scripted calls for the stand-in game's fixture mode; empty: "
                              "the calls its build embedded\nfixture_calls = \"\"\n# A TOML file describing a stand-in "
                              "Vastrel service (account, friends, invitations, notices, room codes, search): for playing "
                              "the online menus without the service\nvastrel_stand_in = \"\"\n";
  const auto at = own.find(testing);
  ASSERT_NE(at, std::string::npos) << own;
  EXPECT_EQ(defaults, own.erase(at, testing.size()));
  for (const char* line : {"\nfullscreen = true\n", "\nrender_resolution = \"auto\"\n", "\nbind_vastrel_overlay = \"F1\"\n",
                           "\nnetwork_mode = \"online\"\n", "\nuser_language = 1\n", "\nframe_rate_limit = ",
                           "\nbind_console = \"Backtick\"\n", "\nbind_kitobj058 = \"F8\"\n"})
    EXPECT_NE(defaults.find(line), std::string::npos) << line << defaults;
  // Linked by lld, which the kit's link asks for.
  auto comment = os::Command("readelf").arg("-p").arg(".comment").arg((l.runtime() / "tolva").string()).output();
  ASSERT_TRUE(comment && comment->status.success());
  EXPECT_NE(comment->out.find(" LLD "), std::string::npos) << comment->out;
  // The helpers both programs share reach the game program through the kit.
  auto kit = builder::read_kit(kKit);
  ASSERT_TRUE(kit);
  EXPECT_NE(builder::join(kit->link.command, " ").find("libtolva_common.a"), std::string::npos);
  const auto linked = defined_functions(l.runtime() / "tolva");
  EXPECT_TRUE(linked.contains("_ZN5tolva6common10lossy_utf8B5cxx11ESt17basic_string_viewIcSt11char_traitsIcEE"));
  // The fixture edition's program holds the test harness.
  EXPECT_TRUE(std::ranges::any_of(linked, [](const auto& entry) { return entry.first.find("RunFixtureCalls") != std::string::npos; }));

  setenv("TOLVA_STANDIN_MODULE", "exit", 1);
  auto lines = play(l, app, "");
  bool ran = std::any_of(lines.begin(), lines.end(),
                         [](const std::string& s) { return s.find("Stand-in module running") != std::string::npos; });
  EXPECT_TRUE(ran) << ::testing::PrintToString(lines);
  for (const auto& line : lines) EXPECT_EQ(line.find("Ignoring"), std::string::npos) << line;

  // The add-on's patch, made by the built game program as the launcher asks
  // for it, from a game that has what the patch's tables need.
  const fs::path addon_game = l.root / "addon-game", addon_saves = l.root / "addon-saves";
  auto written = os::Command(TOLVA_STANDIN_GAME).arg("write").arg(addon_game.string()).arg(addon_saves.string()).output();
  ASSERT_TRUE(written && written->status.success());
  auto patch = dlc::prepare_patch(l.runtime(), addon_game, addon_saves);
  ASSERT_TRUE(patch) << patch.error();
  EXPECT_EQ(*patch, dlc::PatchKind::ashen_veil);
  auto parts = os::Command(TOLVA_STANDIN_GAME).arg("read")
                   .arg((dlc::patch_dir(l.runtime()) / "DunGame/Patches/ScriptPatch_DunGame.bin").string()).output();
  ASSERT_TRUE(parts) << parts.error();
  EXPECT_NE(parts->out.find("DunGame exports="), std::string::npos) << parts->out << parts->err;
  EXPECT_NE(parts->out.find(" enums=4 scripts=34 defaults=2"), std::string::npos) << parts->out << parts->err;

  // Every option the launcher can pass at a game's start, each known to the game program.
  auto join = runtime::launch_args("ROOM-CODE1", true);
  ASSERT_TRUE(join);
  runtime::LaunchPaths paths{.runtime_dir = l.runtime(), .saves_folder = l.root / "saves",
                             .cache_dir = l.root / "cache", .game_folder = l.root / "game"};
  // What the add-on's patch adds when Ashen Veil is installed: the patch made above, as the launcher finds it.
  auto dlc = [&](const fs::path& runtime_dir, const std::optional<fs::path>&, const fs::path&) {
    return dlc::launch_arguments(runtime_dir, addon_game, addon_saves);
  };
  auto args = runtime::launch_arguments(paths, {.device_uuid = "00112233-4455-6677-8899-aabbccddeeff"}, dlc);
  args.insert(args.end(), join->begin(), join->end());
  ASSERT_EQ(args.size(), 8u) << ::testing::PrintToString(args);
  EXPECT_NE(std::ranges::find(args, "--update_data_root=" + dlc::patch_dir(l.runtime()).string()), args.end());
  auto run = os::Command((l.runtime() / "tolva").string()).args(args).output();
  ASSERT_TRUE(run) << run.error();
  for (const auto& arg : args) {
    const auto name = arg.substr(2, arg.find('=') - 2);
    EXPECT_EQ(run->err.find("Ignoring " + arg), std::string::npos) << name << "\n" << run->err;
    EXPECT_EQ(run->out.find("Ignoring " + arg), std::string::npos) << name << "\n" << run->out;
  }

  // The stand-in presents a frame every 16 ms through the present hook, which
  // stamps it for the memory trace: its reading after 5 s counts frames.
  unsetenv("TOLVA_STANDIN_MODULE");
  // A slow start (the sanitizers' build takes seconds) still leaves time for one reading.
  std::vector<std::string> timed{"-s", "INT", "11", (l.runtime() / "tolva").string(), "--kitobj018=true",
                                 "--kitobj018_interval=5"};
  timed.insert(timed.end(), args.begin(), args.end());
  auto traced = os::Command("timeout").args(timed).output();
  ASSERT_TRUE(traced) << traced.error();
  static const std::regex reading(R"(\[Tolva memtrace\] t=[1-9][0-9]*s .* fps=([0-9]+))");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(traced->err, m, reading)) << traced->err;
  EXPECT_GT(std::stoi(m[1]), 0) << m[0];

  // A start that fails before the game runs (its folder gone) writes the
  // newest log but no gamertag line: the diagnostics still offer the runs.
  auto failed = os::Command((l.runtime() / "tolva").string()).arg("--game_data_root=" + (l.root / "gone").string()).output();
  ASSERT_TRUE(failed) << failed.error();
  fs::path newest;
  for (const auto& file : fs::directory_iterator(l.runtime() / "logs"))
    if (file.is_regular_file() && (newest.empty() || file.last_write_time() > fs::last_write_time(newest))) newest = file.path();
  const auto failed_log = runtime::testing::read(newest);
  EXPECT_NE(failed_log.find("--game_data_root does not exist"), std::string::npos) << failed_log;
  EXPECT_EQ(failed_log.find("[Tolva] Active gamertag"), std::string::npos) << failed_log;
  const auto sessions = diagnostics::game_sessions(l.data());
  ASSERT_FALSE(sessions.empty());
  EXPECT_NE(sessions.front().name, newest.filename().string());
  EXPECT_NE(runtime::testing::read(sessions.front().parts.front()).find("] [core] [info] [Tolva] Active gamertag: "),
            std::string::npos);
}

// What a player's game program holds of the test harness: the program the
// launcher builds with the project's kit from an edition's own manifest (the
// World one here, in place of the fixture's) lists no fixture_calls flag and
// defines no harness symbol (the fixture edition's has both, see above).
TEST(ProjectKit, ThePlayersProgramCarriesNoTestHarness) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  // The project's kit with the World manifest under the fixture's file name.
  const fs::path kit = l.root / "player-kit";
  fs::create_directories(kit / "manifests");
  for (const auto& entry : fs::directory_iterator(kKit))
    if (entry.path().filename() != "manifests") fs::create_symlink(entry.path(), kit / entry.path().filename());
  fs::copy_file(TOLVA_PLAYER_MANIFEST, kit / "manifests" / "tolva_00000000.toml");
  l.vars["TOLVA_KIT"] = kit.string();
  l.vars["PATH"] = std::getenv("PATH");
  l.set_game_folder(l.make_game());
  auto app = std::make_shared<runtime::testing::FakeApp>();
  commands_install(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path program = l.runtime() / "tolva";
  // The harness's own functions, as its archives in the kit define them.
  std::set<std::string> own;
  for (const char* archive : {"libtolva_fixture_calls.a", "libtolva_guest_builder.a"})
    for (const auto& [name, symbol] : defined_functions(kKit / "lib" / archive))
      if (symbol.type == 'T') own.insert(name);
  ASSERT_FALSE(own.empty());
  auto harness = [&](const std::map<std::string, Symbol>& symbols) {
    std::vector<std::string> found;
    for (const auto& [name, symbol] : symbols)
      if (own.contains(name)) found.push_back(name);
    return found;
  };
  EXPECT_EQ(harness(defined_functions(program)), std::vector<std::string>{});
  configure(l, "");
  setenv("TOLVA_STANDIN_MODULE", "exit", 1);
  auto run = os::Command(program.string())
                 .arg("--fixture_calls=" + (l.root / "none.calls").string())
                 .env("XDG_DATA_HOME", (l.root / "data").string())
                 .env("SDL_VIDEODRIVER", "dummy")
                 .env("SDL_AUDIODRIVER", "dummy")
                 .output();
  ASSERT_TRUE(run) << run.error();
  EXPECT_NE(run->err.find("there is no flag fixture_calls"), std::string::npos) << run->err;
  // The defaults file installed beside it is the program's own list, word for word.
  auto listed = os::Command(program.string()).arg("--write_flag_defaults=" + (l.root / "listed.toml").string()).output();
  ASSERT_TRUE(listed && listed->status.success());
  const auto defaults = runtime::testing::read(l.runtime() / "tolva.default.toml");
  EXPECT_EQ(defaults, runtime::testing::read(l.root / "listed.toml"));
  EXPECT_EQ(defaults.find("fixture_calls"), std::string::npos) << defaults;
}

// The fixture edition's scripted calls reach the script hooks in the game
// program the launcher built and started: the front end plays a menu sound the
// port asked for, and the patched main menu's Quit Game ends the game.
TEST(ProjectKit, PlaysTheFixtureCallsThroughTheScriptHooks) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const auto calls = l.root / "quit.calls";
  // Bad guest data, twice each: a name index past the name table, bytecode that runs past the
  // guest memory, a float that is not a number. The world goes first: the hooks learn names on
  // their first call.
  const std::string bad_world = R"(class UIScene_Options
function UIScene_Options.Callback_MenuOptionSelected
function UIScene_Options.Unnamed
object options UIScene_Options
set UIScene_Options.Unnamed+0x2C 0x7FFFFFF0
set UIScene_Options.Callback_MenuOptionSelected+0x4C 0xFFFFFF00
set UIScene_Options.Callback_MenuOptionSelected+0x50 0x1000
)";
  const std::string bad_calls = R"(
body options UIScene_Options.Unnamed
body options UIScene_Options.Unnamed
body options UIScene_Options.Callback_MenuOptionSelected
body options UIScene_Options.Callback_MenuOptionSelected
body input PlayerInput.PlayerInput DeltaTime=nan
body input PlayerInput.PlayerInput DeltaTime=nan
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  runtime::testing::write(calls, bad_world + runtime::testing::read(kKit / "manifests" / "tolva_00000000.calls") +
                                     bad_calls);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\nscript_trace = true\n");

  auto exits = app->log.events();
  ASSERT_FALSE(exits.empty());
  EXPECT_EQ(exits.back().name, "game-exit");
  EXPECT_EQ(exits.back().payload.dump(), R"({"code":0,"success":true})");
  // In order: the theme is learnt, player 1's tick, the queued sound plays, the next tick.
  const std::vector<std::string> wanted = {
      "[Tolva fixture] The game's body of UISoundTheme.ProcessSoundEvent runs",
      "[Tolva menus] Player 1 is in the front end (DunMenuPC)",
      "[Tolva fixture] The game's body of PlayerInput.PlayerInput runs",
      "[Tolva fixture] The game's body of UISoundTheme.ProcessSoundEvent runs",
      "[Tolva fixture] The game's body of PlayerInput.PlayerInput runs",
      "[Tolva fixture] Where in the menus: 2",
      "[Tolva menu] Quit Game chosen",
  };
  ASSERT_TRUE(in_order(lines, wanted));
  // Each refused once, and the game's own body runs every time.
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("lies past the name table"), 1);
  EXPECT_EQ(count("The game's body of UIScene_Options. runs"), 2);
  EXPECT_EQ(count("run past the guest memory; left as the game has it"), 1);
  EXPECT_EQ(count("The game's body of UIScene_Options.Callback_MenuOptionSelected runs"), 2);
  EXPECT_EQ(count("DeltaTime is not a number"), 1);
  EXPECT_EQ(count("The game's body of PlayerInput.PlayerInput runs"), 4);

  // The trace goes to the run's log file.
  std::string log;
  for (const auto& file : fs::directory_iterator(l.runtime() / "logs")) log += runtime::testing::read(file.path());
  EXPECT_NE(log.find("[Tolva script] UISoundTheme.ProcessSoundEvent"), std::string::npos) << log;
  EXPECT_EQ(log.find("[Tolva fixture] line"), std::string::npos) << "a scripted call was skipped:\n" << log;
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// As the game starts, its first reads of player 1's pad see one short Start
// press of the program's own; the pad recorder leaves it out, so its file
// starts with the player's first input (here the start-up script's A at 1 s).
TEST(ProjectKit, RecordsThePlayersFirstInputFirst) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  l.vars["TOLVA_KIT"] = kKit.string();
  l.vars["PATH"] = std::getenv("PATH");
  l.set_game_folder(l.make_game());
  auto app = std::make_shared<runtime::testing::FakeApp>();
  commands_install(l, app);
  configure(l, "");
  runtime::LaunchPaths paths{.runtime_dir = l.runtime(), .saves_folder = l.root / "saves",
                             .cache_dir = l.root / "cache", .game_folder = l.root / "game"};
  const fs::path recording = l.root / "pad.txt";
  auto game = os::Command((l.runtime() / "tolva").string())
                  .args(runtime::launch_arguments(paths, {.device_uuid = "00112233-4455-6677-8899-aabbccddeeff"}))
                  .env("TOLVA_RECORD_PAD", recording.string())
                  .env("TOLVA_KITOBJ032", "1:a")
                  .env("XDG_DATA_HOME", (l.root / "data").string())
                  .env("SDL_VIDEODRIVER", "dummy")
                  .env("SDL_AUDIODRIVER", "dummy")
                  .env_remove("TOLVA_STANDIN_MODULE")
                  .stdout_to(os::Stdio::null)
                  .stderr_to(os::Stdio::null)
                  .spawn();
  ASSERT_TRUE(game) << game.error();
  // Once the press shows, a second more would show any other press.
  std::string pressed;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       pressed.find(":a,") == std::string::npos && std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(std::chrono::milliseconds(50)))
    pressed = fs::exists(recording) ? runtime::testing::read(recording) : "";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  game->kill();
  game->wait();
  pressed = runtime::testing::read(recording);
  EXPECT_TRUE(std::regex_match(pressed, std::regex(R"([0-9]+\.[0-9]:a,)"))) << pressed;
}

// Player 1 leaves the front end for a match: one tick of the player's input,
// camera and weapon runs through the script hooks of the game program the
// launcher built, with the field-of-view and film-grain options of its settings.
TEST(ProjectKit, TurnsTheCameraThroughTheScriptHooks) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  l.vars["TOLVA_KIT"] = kKit.string();
  l.vars["PATH"] = std::getenv("PATH");
  const auto game = l.make_game();
  ASSERT_EQ(std::system((std::string(TOLVA_FIXTURE_MENUS) + " '" + game.string() + "'").c_str()), 0);
  l.set_game_folder(game);
  auto app = std::make_shared<runtime::testing::FakeApp>();
  commands_install(l, app);
  // The match's world joins the fixture's, before its calls; the player input's
  // class and the controller's take their properties from the fixture's own.
  std::string script = runtime::testing::read(kKit / "manifests" / "tolva_00000000.calls");
  const auto calls_start = script.find("\nbody ");
  ASSERT_NE(calls_start, std::string::npos);
  script.insert(calls_start + 1, R"(class DunPlayerController PlayerController
class DunPlayerInput PlayerInput
class WorldInfo Object
class DunPawn Actor
class DSM_Sprint Object
class DunWeapon Actor
class GameThirdPersonCameraMode Object
class DunCameraMode_Follow GameThirdPersonCameraMode
class PostProcessChain Object
class UberPostProcessEffect Object
property PlayerInput.aTurn float
property PlayerInput.aLookUp float
property PlayerInput.LookRightScale float
property PlayerController.WorldInfo object
property PlayerController.PlayerInput object
property PlayerController.MyDunPawn object
property LocalPlayer.PlayerPostProcess object
property WorldInfo.TimeDilation float
property DunPawn.SpecialMove byte
property DunPawn.SpecialMoves array
property DSM_Sprint.SteeringPct float
property DunWeapon.AimAssistScale float
property DunWeapon.AimAssistScaleWhileTargeting float
property GameThirdPersonCameraMode.FOVAngle float
property PostProcessChain.Effects array
property UberPostProcessEffect.bEnableImageGrain bool
function DunPlayerInput.PlayerInput DeltaTime:float
function DunPlayerController.ApplySensitivityScaling
function DunPlayerController.ViewAdhesion DeltaTime:float out_YawRot:int out_PitchRot:int
function DunPlayerController.GetAdjustedAimFor W:object
function GameThirdPersonCameraMode.GetDesiredFOV
object soldier DunPlayerController
object look DunPlayerInput soldier
object world WorldInfo
object pawn DunPawn
object sprint DSM_Sprint
object rifle DunWeapon
object follow DunCameraMode_Follow
object chain PostProcessChain
object grain UberPostProcessEffect
set soldier.Player @player
set soldier.WorldInfo @world
set soldier.PlayerInput @look
set soldier.MyDunPawn @pawn
set look.LookRightScale 300.0
set world.TimeDilation 1.0
set pawn.SpecialMove 4
array pawn.SpecialMoves 4 0 0 0 0 @sprint
set sprint.SteeringPct 0.5
set rifle.AimAssistScale 0.6
set rifle.AimAssistScaleWhileTargeting 0.9
set follow.FOVAngle 70.0
array chain.Effects 4 @grain
set grain.bEnableImageGrain 1
set player.PlayerPostProcess @chain
)");
  // The mouse moves first, so player 1 plays with it from the first take on.
  script += R"(mouse 12 -3
body look PlayerInput.PlayerInput DeltaTime=0.016
body soldier DunPlayerController.ApplySensitivityScaling
body soldier DunPlayerController.ViewAdhesion DeltaTime=0.016 out_YawRot=1000 out_PitchRot=2000
body soldier DunPlayerController.GetAdjustedAimFor W=@rifle
body look DunPlayerInput.PlayerInput DeltaTime=0.016
body follow GameThirdPersonCameraMode.GetDesiredFOV
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "camera.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\nfield_of_view = 100\nfilm_grain = false\n");
  // In order: the grain switched off in player 1's chain, the mouse driving
  // player 1's look (the engine's broken sensitivity repaired), the match's
  // controller, the sprint's steering found after the engine's tick, each
  // step's game body, the camera mode scaled.
  const std::vector<std::string> wanted = {
      "[Tolva grain] UberPostProcessEffect.bEnableImageGrain at +96, bit 0x00000001",
      "[Tolva mouse] Mouse look turns the camera directly (player 1, engine MouseSensitivity 1)",
      "[Tolva menus] Player 1 left the front end (DunPlayerController)",
      "[Tolva fixture] The game's body of PlayerInput.PlayerInput runs",
      "[Tolva mouse] Sprint: SteeringPct 0.500, a full A/D steer turns 66 degrees/s, the mouse at most 132",
      "[Tolva fixture] The game's body of DunPlayerController.ApplySensitivityScaling runs",
      "[Tolva fixture] The game's body of DunPlayerController.ViewAdhesion runs",
      "[Tolva mouse] Bullet aim assist kept off the mouse (DunWeapon: AimAssistScale at ",
      "[Tolva fixture] The game's body of DunPlayerController.GetAdjustedAimFor runs",
      "[Tolva fixture] The game's body of DunPlayerInput.PlayerInput runs",
      "[Tolva fov] Camera mode DunCameraMode_Follow: FOVAngle at +96",
      "[Tolva fixture] The game's body of GameThirdPersonCameraMode.GetDesiredFOV runs",
      "[Tolva menu] Quit Game chosen",
  };
  ASSERT_TRUE(in_order(lines, wanted));
  for (const auto& line : lines) EXPECT_EQ(line.find("[Tolva fixture] line"), std::string::npos) << line;
}

// The options scene's entries reach the online menus through the script
// hooks' handlers in the game program the launcher built.
TEST(ProjectKit, OpensTheOnlineMenusFromTheGamesOptions) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  // The options scene joins the fixture's world.
  std::string script = fixture_calls_with("class UIScene_Options Object\n"
                                          "function UIScene_Options.Callback_Credits\n"
                                          "function UIScene_Options.Callback_SelectStorageLocation\n"
                                          "object options UIScene_Options\n");
  script += "body options UIScene_Options.Callback_Credits\n"
            "body options UIScene_Options.Callback_SelectStorageLocation\n"
            "body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0\n";
  const auto calls = l.root / "options.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n");
  auto has = [&](const char* text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
  };
  for (const char* text : {"[Tolva options] Opening the Vastrel menu", "[Tolva options] Opening the Local co-op menu",
                           "[Tolva online] Opening the connection menu", "[Tolva online] Opening the local co-op menu"})
    EXPECT_TRUE(has(text)) << text << " in\n" << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// The game's own code reaches the graphics hooks in the game program the
// launcher built: the engine's start notes its settings object and the next
// tick switches off the effect whose option is off; the render thread's check
// passes a command whose table lies in the image and waits on one that never
// gets a table; resetting the Video options tells the program the sharpening
// changed.
TEST(ProjectKit, ReachesTheGraphicsHooksFromTheGamesCode) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with("class UIScene_Options Object\n"
                                          "function UIScene_Options.OnConfirm_ResetDefaults SelectedInputAlias:name\n");
  // The scene's category byte lies past the fixture's small objects: the scene comes last.
  script += "object options UIScene_Options\n"
            "set options+0x404 0x01000000\n"  // the Video category
            "block torn 16\n"
            "set torn+0 0x81FFFFFF\n"
            "run 0x820001C0 r31=@torn\n"
            "body options UIScene_Options.OnConfirm_ResetDefaults SelectedInputAlias=\"ResetAccept\"\n"
            "body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0\n";
  const auto calls = l.root / "graphics.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n");
  auto find = [&](const std::string& text) {
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
  };
  const std::vector<std::string> wanted = {
      "[Tolva options] Engine settings object at ",
      "[Tolva fixture] settings+0x44 = 0x00000000",  // ambient occlusion, off by default
      "[Tolva fixture] settings+0x48 = 0x00000001",  // bloom, on
      "has vtable 0x81FFFFFF, still invalid after 2000 tries",
      "[Tolva options] upscaling_sharpness reset to ",
      "[Tolva] Image sharpening changed: repainting",
  };
  ASSERT_TRUE(in_order(lines, wanted));
  EXPECT_EQ(find("[Tolva options] Engine settings object at 00000000"), lines.end());
  // The command with a table in the image passed without a word.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& s) { return s.find("[Tolva render]") != std::string::npos; }), 1);
  EXPECT_EQ(find("[Tolva fixture] line"), lines.end()) << "a scripted call was skipped";
  auto exits = app->log.events();
  ASSERT_FALSE(exits.empty());
  EXPECT_EQ(exits.back().payload.dump(), R"({"code":0,"success":true})");
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// A PPM file's size and whether any pixel is not black.
struct Picture {
  int width = 0, height = 0;
  bool drawn = false;
};
Picture read_ppm(const fs::path& file) {
  const std::string ppm = runtime::testing::read(file);
  Picture p;
  std::istringstream in(ppm);
  std::string magic;
  int depth = 0;
  in >> magic >> p.width >> p.height >> depth;
  if (magic != "P6" || depth != 255) return {};
  in.get();
  const auto pixels = ppm.substr(static_cast<std::size_t>(in.tellg()));
  if (pixels.size() != static_cast<std::size_t>(p.width) * p.height * 3) return {};
  p.drawn = std::any_of(pixels.begin(), pixels.end(), [](char c) { return c != 0; });
  return p;
}

// The SDK layer's null graphics system in the game program the launcher
// built: the game's frames feed the debug overlay's guest line (F3) and the
// memory trace's GPU figures; each time shaders start compiling the notice
// opens; an achievement the game unlocks shows its toast; the presenter
// captures what the window shows. The program's desktop entry and icon go
// under the data home.
TEST(ProjectKit, ShowsTheNullGraphicsFramesShadersAndPicture) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app, true);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path picture = l.root / "frame.ppm";
  std::string script = fixture_calls_with("");
  // Each batch compiles and its notice fades out (0.8 s) before the next.
  script += "shaders 3 300\n"
            "repeat 150 16 run 0x82000180\n"  // 2.4 s of the game's frames
            "shaders 2 300\n"
            "repeat 150 16 run 0x82000180\n"
            "key F3\n"
            "repeat 30 16 run 0x82000180\n"
            "unlock 1\n"
            "unlock 1\n"  // once only
            "repeat 30 16 run 0x82000180\n"
            "shaders 4 300\n"
            "repeat 40 16 run 0x82000180\n"  // the notice shows after 0.4 s
            "capture \"" + picture.string() + "\"\n"
            "body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0\n";
  const auto calls = l.root / "graphics.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\nkitobj018 = true\n");
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  // The scripted calls log in their own order; the notices and the toast are
  // drawn on the window's thread, so each is checked after its cause only.
  const std::vector<std::string> wanted = {
      "[Tolva fixture] 3 shader compiles queued", "[Tolva memtrace] started",
      "[Tolva fixture] 2 shader compiles queued", "[Tolva fixture] Achievement 1 unlocked",
      "[Tolva fixture] 4 shader compiles queued", "[Tolva fixture] Captured ",
      "[Tolva menu] Quit Game chosen",
  };
  ASSERT_TRUE(in_order(lines, wanted));
  auto count_after = [&](const std::string& cause, const std::string& text) {
    auto from = std::ranges::find_if(lines, [&](const std::string& s) { return s.find(cause) != std::string::npos; });
    return std::count_if(from, lines.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
  };
  const std::string notice = "[Tolva] Shaders compiling: showing the notice";
  EXPECT_EQ(count(notice), 3);
  EXPECT_EQ(count_after("[Tolva fixture] 3 shader compiles queued", notice), 3);
  EXPECT_GE(count_after("[Tolva fixture] 2 shader compiles queued", notice), 2);
  EXPECT_GE(count_after("[Tolva fixture] 4 shader compiles queued", notice), 1);
  EXPECT_EQ(count_after("[Tolva fixture] Achievement 1 unlocked", "[Tolva] Achievement toast: First Blood (20 G)"), 1);
  EXPECT_EQ(count("[Tolva fixture] Achievement 1 not unlocked"), 1);
  EXPECT_EQ(count("[Tolva] Achievement toast: "), 1);
  EXPECT_EQ(count("[Tolva fixture] line"), 0) << "a scripted call was skipped";
  // The null plugin's account: the console's shared memory and EDRAM, the window's frame.
  static const std::regex gpu(R"(gpu\(MiB/count\) textures=[0-9.]+/[0-9]+ render_targets=[0-9.]+/[01] pipelines=[0-9]+ )"
                              R"(shaders=[0-9]+ shared=512\.0 edram=10\.0)");
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& s) { return std::regex_search(s, gpu); }))
      << ::testing::PrintToString(lines);
  // The guest line counts the frames the present hook stamped. The window draws
  // it on its own thread, so on a busy machine it may come after later calls.
  static const std::regex guest(R"(Debug overlay: guest ([0-9.]+) fps \([0-9.]+ ms\), frame ([0-9]+))");
  std::smatch m;
  const auto line = std::ranges::find_if(lines, [&](const std::string& s) { return std::regex_search(s, m, guest); });
  ASSERT_NE(line, lines.end());
  EXPECT_GT(std::stod(m[1]), 10.0) << *line;
  EXPECT_GT(std::stoi(m[2]), 200) << *line;
  const Picture shot = read_ppm(picture);
  EXPECT_GT(shot.width, 0);
  EXPECT_GT(shot.height, 0);
  EXPECT_TRUE(shot.drawn) << "the notice and the overlay are in the picture";

  // The desktop entry and its icon under the data home, the staged icon decoded for the window.
  const fs::path data = l.root / "data";
  const auto entry = runtime::testing::read(data / "applications" / "com.dunmere3tolva.game.desktop");
  EXPECT_NE(entry.find("Exec=\"" + (l.runtime() / "tolva").string() + "\"\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Icon=" + (data / "icons" / "com.dunmere3tolva.game.png").string() + "\n"), std::string::npos) << entry;
  EXPECT_EQ(runtime::testing::read(data / "icons" / "com.dunmere3tolva.game.png"),
            runtime::testing::read(l.runtime() / "assets" / "tolva-icon.png"));
  EXPECT_EQ(count("Cannot decode"), 0);
  EXPECT_EQ(count("Cannot write the desktop entry"), 0);
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// The engine's routines the kit replaces, reached from the game's own calls in
// the game program the launcher built: the engine's preload of a class gives
// the add-on's bool a free bit of its class's bools; a pawn-blocking volume
// lets the classes it allows through; an add-on class's call of a parent
// function the game lacks runs the nearest one up its classes; the new host of a match keeps its
// travel countdown, while the game's other progress changes go through.
TEST(ProjectKit, ReachesTheEngineRoutinesTheKitReplaces) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(class PawnBlockingVolume Actor
property PawnBlockingVolume.AllowedClasses array
class Pawn_Ally Actor
class Pawn_Foe Actor
class DunPawn_GrellGeneralKorvBase Actor
property DunPawn_GrellGeneralKorvBase.bDown bool
property DunPawn_GrellGeneralKorvBase.bShieldDispersed bool
object wall PawnBlockingVolume
object ally Pawn_Ally
object foe Pawn_Foe
array wall.AllowedClasses 4 @Pawn_Ally
block migration 0x700
class Pawn_Base Actor
class AV_Pawn Pawn_Base
class AV_Elite AV_Pawn
function Pawn_Base.Tick DeltaTime:float
function AV_Elite.Tick DeltaTime:float
object elite AV_Elite
)");
  script += R"(run 0x822ED198 r4=@PawnBlockingVolume
run 0x8243CB08 r3=@wall r4=@ally
run 0x8243CB08 r3=@foe r4=@ally
run 0x822ED198 r4=@DunPawn_GrellGeneralKorvBase.bShieldDispersed
run 0x822ED198 r4=@DunPawn_GrellGeneralKorvBase
show DunPawn_GrellGeneralKorvBase.bShieldDispersed+0x54
show DunPawn_GrellGeneralKorvBase.bShieldDispersed+0x68
call elite none from AV_Elite.Tick DeltaTime=0.016
set migration+0x6C8 0x05000000
run 0x826E83B8 r3=@migration r4=2 lr=0x8257D358
show migration+0x6C8
run 0x826E83B8 r3=@migration r4=3 lr=0x8257D000
show migration+0x6C8
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "dlc.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\nkitobj059 = true\n");
  const std::vector<std::string> wanted = {
      "[Tolva DLC] PawnBlockingVolume lets its AllowedClasses through (+96)",
      "[Tolva fixture] 8243CB08 returns r3 = 0x00000001",  // the allowed class passes
      "[Tolva fixture] 822ED198 returns r3 = ",
      "[Tolva DLC] DunPawn_GrellGeneralKorvBase.bShieldDispersed placed at +96 bit 00000002, a word of "
      "DunPawn_GrellGeneralKorvBase's bools (bits used before: 00000001)",
      "[Tolva fixture] DunPawn_GrellGeneralKorvBase.bShieldDispersed+0x54 = 0x00000060",
      "[Tolva fixture] DunPawn_GrellGeneralKorvBase.bShieldDispersed+0x68 = 0x00000002",
      // The add-on's class calls its parent's Tick, which only the base game's class further up has.
      "[Tolva DLC] AV_Elite.Tick calls a parent function the game lacks: runs Pawn_Base.Tick",
      "[Tolva fixture] The game's call of Pawn_Base.Tick runs",
      // Ready to travel, the tick's call would migrate again: dropped.
      "[Tolva online] Host migration: the new host keeps its travel countdown",
      "[Tolva fixture] migration+0x6C8 = 0x05000000",
      "[Tolva fixture] The game sets the migration progress to 3",
      "[Tolva fixture] migration+0x6C8 = 0x03000000",
      "[Tolva menu] Quit Game chosen",
  };
  ASSERT_TRUE(in_order(lines, wanted));
  // Not a volume: the engine's own test answers (its stand-in leaves r3 as it was).
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& s) {
              return s.find("8243CB08 returns r3 = 0x00000001") != std::string::npos;
            }), 1);
  for (const auto& line : lines) EXPECT_EQ(line.find("[Tolva fixture] line"), std::string::npos) << line;
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// Script hooks whose step depends on what the game's own body returned, in
// the game program the launcher built: a squadmate's fallback command is
// noted from the object the game gives back; the campaign's travel URL the
// game built loses its listen option, and once the add-on's campaign is
// chosen in the menu it travels to the add-on's first chapter.
TEST(ProjectKit, ActsOnWhatTheGamesScriptBodiesReturn) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(class DunAI_HumanDun Object
class DunSquadCommand Object
class UIScene_CampaignLobby Object
function DunAI_HumanDun.GetDefaultCommand
function UIScene_CampaignLobby.BuildCampaignURL
object squadmate DunAI_HumanDun
object hold DunSquadCommand
object regroup DunSquadCommand
object lobby UIScene_CampaignLobby
)");
  script += R"(returns DunAI_HumanDun.GetDefaultCommand @hold
body squadmate DunAI_HumanDun.GetDefaultCommand
body squadmate DunAI_HumanDun.GetDefaultCommand
returns DunAI_HumanDun.GetDefaultCommand @regroup
body squadmate DunAI_HumanDun.GetDefaultCommand
returns UIScene_CampaignLobby.BuildCampaignURL string "DunGame_P_Harbor?listen?Difficulty=2"
body lobby UIScene_CampaignLobby.BuildCampaignURL
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=3 SelectedOption=2 bIsSimulating=0
returns UIScene_CampaignLobby.BuildCampaignURL string "DunGame_P_Harbor?chapter=4?loadcheckpoint?Difficulty=2"
body lobby UIScene_CampaignLobby.BuildCampaignURL
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "results.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n");
  const std::vector<std::string> wanted = {
      "[Tolva fixture] The game's body of DunAI_HumanDun.GetDefaultCommand runs and returns its result",
      " falls back to hold",
      " falls back to regroup",  // noted again only once it changes
      "[Tolva fixture] The game's body of UIScene_CampaignLobby.BuildCampaignURL runs and returns its result",
      "[Tolva campaign] Travel URL: 'DunGame_P_Harbor?listen?Difficulty=2' -> 'DunGame_P_Harbor?Difficulty=2'",
      // The add-on campaign chosen, its travel starts at the add-on's first chapter, anew.
      "[Tolva campaign] Ashen Veil chosen",
      "[Tolva campaign] Travel URL: 'DunGame_P_Harbor?chapter=4?loadcheckpoint?Difficulty=2' -> "
      "'DunGame_P_Harbor?chapter=31?Difficulty=2'",
      "[Tolva menu] Quit Game chosen",
  };
  ASSERT_TRUE(in_order(lines, wanted));
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& s) { return s.find(" falls back to ") != std::string::npos; }), 2);
  for (const auto& line : lines) EXPECT_EQ(line.find("[Tolva fixture] line"), std::string::npos) << line;
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// Escape, the keyboard's Start, goes back in the game's menus of the program
// the launcher built: the game reads Start from the keyboard's pad, and the
// menu's button filter takes it as B, which the next read presses once. A
// Start that no key made stays the game's own.
TEST(ProjectKit, GoesBackInTheMenusWithEscapeAsStart) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(class UIScene_Lobby Object
function UIScene_Lobby.FilterButtonInput ControllerId:int ButtonKeyName:name ButtonKeyNumber:int InputEvent:byte
object lobbyscene UIScene_Lobby
)");
  // Past the program's own Start press as the game starts.
  script += R"(repeat 20 16 run 0x82000180
body lobbyscene UIScene_Lobby.FilterButtonInput ControllerId=0 ButtonKeyName="XboxTypeS_Start" InputEvent=0
key Escape down
pad
body lobbyscene UIScene_Lobby.FilterButtonInput ControllerId=0 ButtonKeyName="XboxTypeS_Start" InputEvent=0
key Escape up
pad
pad
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "escape.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n");
  const std::vector<std::string> wanted = {
      "[Tolva fixture] The game's body of UIScene_Lobby.FilterButtonInput runs",
      "[Tolva fixture] Player 1's pad: status 0, buttons 0x0010",
      "[Tolva menus] UIScene_Lobby takes the keyboard's Escape as B",
      "[Tolva fixture] Player 1's pad: status 0, buttons 0x2000",
      "[Tolva fixture] Player 1's pad: status 0, buttons 0x0000",
      "[Tolva menu] Quit Game chosen",
  };
  ASSERT_TRUE(in_order(lines, wanted));
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& s) {
              return s.find("The game's body of UIScene_Lobby.FilterButtonInput runs") != std::string::npos;
            }), 1) << "the keyboard's Start is the menu's";
  for (const auto& line : lines) EXPECT_EQ(line.find("[Tolva fixture] line"), std::string::npos) << line;
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// The add-on's own achievements in the game program the launcher built, with
// Ashen Veil installed under the saves folder: its title data registers ten
// of them, and the script hooks' reports of the game's events unlock them,
// kills counted over two reports and the campaign's chapters once all five
// are done; the first unlock shows its toast.
TEST(ProjectKit, UnlocksTheAddOnsAchievementsFromTheGamesEvents) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path saves = l.root / "saves";
  auto paths = settings::settings_paths(l.where().env);
  ASSERT_TRUE(paths && paths->set_saves_folder(saves));
  const fs::path package = saves / "0000000000000000" / "4D5307E6" / "00000002" / "ashenveil";
  std::vector<rex::system::util::XdbfAchievementTableEntry> list;
  std::vector<std::pair<std::uint16_t, std::string>> texts;
  for (std::uint16_t id = 56; id <= 65; ++id) {
    list.push_back({.id = id, .label_id = id, .description_id = static_cast<std::uint16_t>(id + 100), .gamerscore = 10});
    texts.emplace_back(id, "Veil test " + std::to_string(id));
    texts.emplace_back(id + 100, "Made up for a test");
  }
  const auto spa = rex::testing::XdbfBuilder().Achievements(list).Strings(rex::system::XLanguage::kEnglish, texts).Build();
  runtime::testing::write(package / "spa.bin", std::string(spa.begin(), spa.end()));
  runtime::testing::write(package / "DunGame" / "CookedXbox360" / "SP_Bank_P.xxx", std::string(1, '\0'));

  std::string script = fixture_calls_with(R"(class DunProfileSettings Object
function DunProfileSettings.UpdateAchievementProgression Achievement:byte Count:int
function DunProfileSettings.CompleteChapterByDifficulty Chapter:int bWasArcade:bool bIsCheatCommand:bool
object profile DunProfileSettings
)");
  script += R"(body profile DunProfileSettings.UpdateAchievementProgression Achievement=61 Count=30
body profile DunProfileSettings.UpdateAchievementProgression Achievement=61 Count=25
body profile DunProfileSettings.CompleteChapterByDifficulty Chapter=31 bWasArcade=0 bIsCheatCommand=1
body profile DunProfileSettings.CompleteChapterByDifficulty Chapter=31 bWasArcade=0 bIsCheatCommand=0
body profile DunProfileSettings.CompleteChapterByDifficulty Chapter=32 bWasArcade=0 bIsCheatCommand=0
body profile DunProfileSettings.CompleteChapterByDifficulty Chapter=33 bWasArcade=0 bIsCheatCommand=0
body profile DunProfileSettings.CompleteChapterByDifficulty Chapter=34 bWasArcade=0 bIsCheatCommand=0
body profile DunProfileSettings.CompleteChapterByDifficulty Chapter=35 bWasArcade=0 bIsCheatCommand=0
repeat 60 16 run 0x82000180
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "addon.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n");
  const std::vector<std::string> wanted = {
      "[Tolva achievements] Ashen Veil (package ashenveil): 10 achievements registered (56 to 65)",
      "[Tolva achievements] Ashen Veil achievement 61 unlocked",
      "[Tolva achievements] Ashen Veil chapter 31 completed (standard campaign)",
      "[Tolva achievements] Ashen Veil chapter 35 completed (standard campaign)",
      "[Tolva achievements] Ashen Veil achievement 56 unlocked",
      "[Tolva menu] Quit Game chosen",
  };
  ASSERT_TRUE(in_order(lines, wanted));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("[Tolva achievements] Ashen Veil chapter "), 5) << "a cheat's chapter does not count";
  EXPECT_EQ(count("[Tolva] Achievement toast: Veil test 61 (10 G)"), 1);
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// The player's accepted restart in the game program the launcher built:
// started by the launcher, the program hands the restart to it, which starts
// it again; started by itself, the program starts itself again once it has
// ended, with its own arguments. Each instance started again goes on.
TEST(ProjectKit, StartsTheGameAgainOnItsRestart) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  auto calls_restarting_once = [&](const std::string& name) {
    const fs::path calls = l.root / (name + ".calls");
    runtime::testing::write(calls, fixture_calls_with("") + "restart \"" + (l.root / (name + " mark")).string() + "\"\n" +
                                       "body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 "
                                       "SelectedOption=$quit bIsSimulating=0\n");
    return calls;
  };
  auto count = [](const std::vector<std::string>& lines, const std::string& text) {
    return std::ranges::count_if(lines, [&](const std::string& s) { return s.find(text) != std::string::npos; });
  };
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls_restarting_once("launcher").string() + "\"\n");
  ASSERT_TRUE(in_order(lines, {"[Tolva options] Restarting the game to apply Video settings",
                               "[Tolva fixture] Started again", "[Tolva menu] Quit Game chosen"}));
  EXPECT_EQ(count(lines, "[Tolva menu] Quit Game chosen"), 1);
  EXPECT_EQ(count(lines, "The game starts again once this process exits"), 0) << "the launcher restarts it";
  const auto names = app->log.names();
  EXPECT_EQ(std::ranges::count(names, std::string("game-restart")), 1);

  // Started outside the launcher, with an argument that holds spaces.
  const fs::path saves = l.root / "own saves";
  auto child = os::Command((l.runtime() / "tolva").string())
                   .arg("--game_data_root=" + (l.root / "game").string())
                   .arg("--user_data_root=" + saves.string())
                   .arg("--fixture_calls=" + calls_restarting_once("itself").string())
                   .env_remove("TOLVA_LAUNCHER")
                   .env("XDG_DATA_HOME", (l.root / "data").string())
                   .env("SDL_VIDEODRIVER", "dummy")
                   .env("SDL_AUDIODRIVER", "dummy")
                   .current_dir(l.runtime())
                   .stdin_to(os::Stdio::null)
                   .stdout_to(os::Stdio::pipe)
                   .stderr_to(os::Stdio::pipe)
                   .spawn();
  ASSERT_TRUE(child) << child.error();
  // Both instances write to the pipes: they close once the one started again has ended.
  auto run = child->wait_with_output(std::chrono::minutes(2));
  ASSERT_TRUE(run) << run.error();
  EXPECT_FALSE(run->timed_out);
  std::vector<std::string> own;
  std::istringstream text(run->err + run->out);
  for (std::string line; std::getline(text, line);) own.push_back(line);
  ASSERT_TRUE(in_order(own, {"[Tolva options] Restarting the game to apply Video settings",
                             "[Tolva] The game starts again once this process exits",
                             "[Tolva fixture] Started again", "[Tolva menu] Quit Game chosen"}));
  EXPECT_TRUE(fs::is_directory(saves)) << "the instance started again had the same arguments";
  EXPECT_EQ(count(own, "[Tolva fixture] line"), 0);
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// The host's map choice in the lobby of the game program the launcher built:
// while the game submits a map, its own check that a player lacks the map's
// add-on answers yes; when the submission it returns is refused, the host is
// told, and not when it is taken or when nobody lacks the map.
TEST(ProjectKit, TellsTheHostOfAMapAPlayerLacks) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(class DunPreGameGRI Object
function DunPreGameGRI.SubmitMapSelectionByName
function DunPreGameGRI.PlayersLackRequiredDLC
object lobbygri DunPreGameGRI
)");
  script += R"(returns DunPreGameGRI.SubmitMapSelectionByName 1
body lobbygri DunPreGameGRI.SubmitMapSelectionByName
returns DunPreGameGRI.SubmitMapSelectionByName 0
body lobbygri DunPreGameGRI.SubmitMapSelectionByName
during DunPreGameGRI.SubmitMapSelectionByName body lobbygri DunPreGameGRI.PlayersLackRequiredDLC
returns DunPreGameGRI.PlayersLackRequiredDLC 1
returns DunPreGameGRI.SubmitMapSelectionByName 1
body lobbygri DunPreGameGRI.SubmitMapSelectionByName
returns DunPreGameGRI.SubmitMapSelectionByName 0
body lobbygri DunPreGameGRI.SubmitMapSelectionByName
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "maps.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n");
  const std::string told = "[Tolva online] The host chose a map a player of the lobby lacks: telling the host";
  const std::string lacks = "[Tolva fixture] The game's body of DunPreGameGRI.PlayersLackRequiredDLC runs and returns its result";
  ASSERT_TRUE(in_order(lines, {lacks, lacks, told, "[Tolva menu] Quit Game chosen"}));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count(told), 1) << ::testing::PrintToString(lines);
  EXPECT_EQ(count(lacks), 2);
  EXPECT_EQ(count("skipped"), 0);
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// The game's own reset message box in the game program the launcher built.
// Its accept with the game's alias resets the port's Video options; a Video
// option the game's list gives another value and the options left in the
// front end (the game's IsInFrontEnd says so) bring the same box, its texts
// and accept alias changed, and its accept restarts the game through the
// launcher. Left while the game says it is not in the front end, no box.
TEST(ProjectKit, OffersTheRestartInTheGamesOwnMessageBox) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(name GenericAccept
class UIScene_Options Object
function UIScene_Options.Callback_ReturnToMain
function UIScene_Options.IsInFrontEnd
function UIScene_Options.Callback_ResetDefaults
function UIScene_Options.OnConfirm_ResetDefaults SelectedInputAlias:name
function UIScene_Options.GetOptionValueAt Index:int
object options UIScene_Options
set options+0x404 0x01000000
code UIScene_Options.Callback_ResetDefaults 0x0F 0x1F "ResetOptions_Title" 0x1F "ResetOptions_Message" 0x21 word:"ResetAccept" word:0 0x04 0x0B 0x53
)");
  const fs::path mark = l.root / "restart mark";
  script += R"(during UIScene_Options.Callback_ResetDefaults answer UIScene_Options.OnConfirm_ResetDefaults SelectedInputAlias
body options UIScene_Options.Callback_ResetDefaults
returns UIScene_Options.GetOptionValueAt 0.0
body options UIScene_Options.GetOptionValueAt Index=5
returns UIScene_Options.IsInFrontEnd 0
body options UIScene_Options.Callback_ReturnToMain
returns UIScene_Options.IsInFrontEnd 1
restart ")" + mark.string() + R"(" body options UIScene_Options.Callback_ReturnToMain
body options UIScene_Options.Callback_ResetDefaults
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "restart-box.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n");
  const std::string box = "[Tolva fixture] The game's message box ResetOptions_Title: ResetOptions_Message; the player accepts (ResetAccept)";
  ASSERT_TRUE(in_order(lines, {
                                  box,
                                  "[Tolva options] motion_blur reset to ",
                                  "[Tolva fixture] The game's body of UIScene_Options.Callback_ReturnToMain runs",
                                  "[Tolva fixture] The game's body of UIScene_Options.IsInFrontEnd runs and returns its result",
                                  "[Tolva fixture] The game's body of UIScene_Options.Callback_ReturnToMain runs",
                                  "[Tolva fixture] The game's body of UIScene_Options.IsInFrontEnd runs and returns its result",
                                  "[Tolva fixture] The game's message box TolvaRestart_Title: TolvaRestart_Message; the "
                                  "player accepts (GenericAccept)",
                                  "[Tolva options] Restarting the game to apply Video settings",
                                  "[Tolva options] Offered to restart the game to apply Video settings",
                                  // The instance the launcher started again, whose box is the game's own again.
                                  "[Tolva fixture] Started again",
                                  box,
                                  "[Tolva menu] Quit Game chosen",
                              }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("Offered to restart the game"), 1) << "not while the game is not in the front end";
  EXPECT_EQ(count("[Tolva options] Restarting the game"), 1) << "the game's own accept resets, never restarts";
  EXPECT_EQ(std::ranges::count(app->log.names(), std::string("game-restart")), 1);
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// The host rules in the game program the launcher built. A client whose host
// paused asks it every 2 s, and drops the message once the host's answer (the
// game's body of ServerVerifyPausedState) says it is no longer paused; a
// client's weapon switch stuck for 2 s is cleared; the host repeats a
// client's restart request every tick until the game's own restart gave the
// controller its character.
TEST(ProjectKit, KeepsTheHostRulesByWhatTheGameAnswers) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(class DunPlayerController_MP PlayerController
property DunPlayerController_MP.Role byte
property DunPlayerController_MP.Pawn object
function DunPlayerController_MP.ClientUpdateHostPause bNowPaused:bool
function DunPlayerController_MP.ServerVerifyPausedState
function DunPlayerController_MP.PlayerTick DeltaTime:float
function DunPlayerController_MP.ServerRestartPlayer
class DunPawn Actor
property DunPawn.Role byte
property DunPawn.bSwitchingWeapons bool
property DunMenuPC.MyDunPawn object
object client DunPlayerController_MP
object hostside DunPlayerController_MP
object mypawn DunPawn
object newpawn DunPawn
set client.Role 1
set hostside.Role 3
set mypawn.Role 1
set pc.MyDunPawn @mypawn
)");
  script += R"(body client DunPlayerController_MP.ClientUpdateHostPause bNowPaused=1
set mypawn.bSwitchingWeapons 1
body input PlayerInput.PlayerInput DeltaTime=0.016
body client DunPlayerController_MP.PlayerTick DeltaTime=0.016
during DunPlayerController_MP.ServerVerifyPausedState body client DunPlayerController_MP.ClientUpdateHostPause bNowPaused=1
wait 2.1
body client DunPlayerController_MP.PlayerTick DeltaTime=0.016
body input PlayerInput.PlayerInput DeltaTime=0.016
during DunPlayerController_MP.ServerVerifyPausedState body client DunPlayerController_MP.ClientUpdateHostPause bNowPaused=0
wait 2.1
body client DunPlayerController_MP.PlayerTick DeltaTime=0.016
wait 2.1
body client DunPlayerController_MP.PlayerTick DeltaTime=0.016
body hostside DunPlayerController_MP.ServerRestartPlayer
body input PlayerInput.PlayerInput DeltaTime=0.016
during DunPlayerController_MP.ServerRestartPlayer set hostside.Pawn @newpawn
body input PlayerInput.PlayerInput DeltaTime=0.016
body input PlayerInput.PlayerInput DeltaTime=0.016
body input PlayerInput.PlayerInput DeltaTime=0.016
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "host-rules.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n");
  const std::string asks = "[Tolva fixture] The game's body of DunPlayerController_MP.ServerVerifyPausedState runs";
  const std::string repeats = "[Tolva fixture] The game's body of DunPlayerController_MP.ServerRestartPlayer runs";
  ASSERT_TRUE(in_order(lines, {
                                  "[Tolva co-op] The host paused: this client asks it every 2 s while the message is up",
                                  asks,
                                  "on this client's mypawn: cleared, it can fire again",
                                  "[Tolva co-op] The host is no longer paused: the message goes",
                                  asks,
                                  repeats,  // the client's own request
                                  repeats,  // repeated: still no character
                                  repeats,  // repeated: the game's restart gives it one
                                  "[Tolva co-op] A client's controller has its character: no more requests repeated for it",
                                  "[Tolva menu] Quit Game chosen",
                              }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count(asks), 2) << "asked only every 2 s, and not once the host is no longer paused";
  EXPECT_EQ(count(repeats), 3);
  EXPECT_EQ(count("A weapon switch was stuck"), 1);
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// The lobby of a playlist match in the game program the launcher built, with
// Vastrel live: it is opened to joiners from what the game's own settings
// body left, its PreLogin lets them in, the game's join-in-progress compares
// of the match mode with the playlist's are patched (not one with another
// mode), a player who joined gets the smallest team through the game's own
// ChangeTeam, whose result the hook reports; and an account with the glow
// unlock marks the profile settings.
TEST(ProjectKit, OpensThePlaylistLobbyToJoinersThroughTheGamesCalls) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path service = l.root / "vastrel.toml";
  runtime::testing::write(service, "[identity]\ngamertag = \"Ember Wren\"\ntag = 7\nglow = true\n");
  std::string script = fixture_calls_with(R"(class DunPreGameLobbyGame_Base Object
class DunPartySettings Object
class DunGameSettings Object
class DunTeamInfo Object
class DunPRI Object
class DunPreGameGRI Object
class DunLobbyPC PlayerController
class DunProfileSettings Object
property DunPreGameLobbyGame_Base.PartySettings object
property DunPreGameLobbyGame_Base.PreGameGameSettings object
property DunPreGameLobbyGame_Base.bUsingArbitration bool
property DunPreGameLobbyGame_Base.Teams array
property DunPreGameLobbyGame_Base.GameReplicationInfo object
property DunPartySettings.bAllowInvites bool
property DunGameSettings.bAllowJoinInProgress bool
property DunGameSettings.bUsesArbitration bool
property DunTeamInfo.Size int
property DunPRI.Team object
property DunPRI.bIsInactive bool
property DunPreGameGRI.PRIArray array
property DunLobbyPC.PlayerReplicationInfo object
property DunProfileSettings.bIsOronDev bool
function DunPreGameLobbyGame_Base.InitializePreGameGameSettings
function DunPreGameLobbyGame_Base.PreLogin Options:string ErrorMessage:string
function DunPreGameLobbyGame_Base.PostLogin NewPlayer:object
function DunPreGameLobbyGame_Base.ChangeTeam Other:object N:int
function DunPreGameLobbyGame_Base.HandleGameSessionJIP ~MatchMode:int
function DunProfileSettings.IsOronDev
object lobbygame DunPreGameLobbyGame_Base
object partysettings DunPartySettings
object gamesettings DunGameSettings
object red DunTeamInfo
object blue DunTeamInfo
object lobbygri DunPreGameGRI
object joiner DunLobbyPC
object joinerpri DunPRI
object profile DunProfileSettings
set lobbygame.PartySettings @partysettings
set lobbygame.PreGameGameSettings @gamesettings
set lobbygame.GameReplicationInfo @lobbygri
array lobbygame.Teams 4 @red @blue
set red.Size 3
set blue.Size 1
array lobbygri.PRIArray 4 @joinerpri
set joiner.PlayerReplicationInfo @joinerpri
code DunPreGameLobbyGame_Base.PreLogin 0x0F 0x1F "bIsFromInvite" 0x0B
code DunPreGameLobbyGame_Base.HandleGameSessionJIP 0x9A 0x00 word:0 word:@DunPreGameLobbyGame_Base.HandleGameSessionJIP.MatchMode 0x2C 0x04 0x9A 0x00 word:0 word:@DunPreGameLobbyGame_Base.HandleGameSessionJIP.MatchMode 0x2C 0x05 0x9A 0x00 word:0 word:@DunPreGameLobbyGame_Base.HandleGameSessionJIP.MatchMode 0x2C 0x04
)");
  script += R"(during DunPreGameLobbyGame_Base.InitializePreGameGameSettings set gamesettings.bUsesArbitration 1
body lobbygame DunPreGameLobbyGame_Base.InitializePreGameGameSettings
body lobbygame DunPreGameLobbyGame_Base.PreLogin
body lobbygame DunPreGameLobbyGame_Base.PreLogin
body lobbygame DunPreGameLobbyGame_Base.HandleGameSessionJIP
body lobbygame DunPreGameLobbyGame_Base.HandleGameSessionJIP
during DunPreGameLobbyGame_Base.ChangeTeam params ; set joinerpri.Team @blue
body lobbygame DunPreGameLobbyGame_Base.PostLogin NewPlayer=@joiner
body lobbygame DunPreGameLobbyGame_Base.PostLogin NewPlayer=@joiner
body profile DunProfileSettings.IsOronDev
show profile+0x60
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "lobby.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\nvastrel_live = true\nvastrel_stand_in = \"" +
                                service.string() + "\"\n", true);
  ASSERT_TRUE(in_order(lines, {
      "[Tolva online] The lobby can be joined (party invites were 0, join in progress was 0, arbitration was 1 in the "
      "settings and 0 in the game)",
      "[Tolva online] The lobby lets in those who join it",
      "[Tolva online] A playlist match from the lobby is joined as a custom one (2 compares)",
      "[Tolva fixture] The game's body runs DunPreGameLobbyGame_Base.ChangeTeam(Other=",
      "[Tolva online] A player who joined the lobby gets a team (team 9",
      "[Tolva online] The Vastrel account starts the glow contagion",
      "[Tolva fixture] profile+0x60 = 0x00000001",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("N=1)"), 1) << "the smallest team is the second";
  EXPECT_EQ(count("inactive false, in PRIArray true)"), 1) << "a player with a team is left alone";
  EXPECT_EQ(count("The lobby lets in those who join it"), 1);
  EXPECT_EQ(count("is joined as a custom one"), 1);
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// A host migration in the game program the launcher built, with Vastrel live:
// the match's replication info turns migration on for its multiplayer map;
// the guest's BeginHostMigration saves the round (its replicated numbers, the
// teams' and the players' teams); on the new host the game's SetGameRules
// (run again once the game's InitGameReplicationInfo said, through its
// UpdateGRI, that it restores the match) rewrites numbers, which are put back
// except the kept ones; a player goes back to his team through the game's
// ChangeTeam; and once the game's round has been in progress for a second the
// saved round is given back.
TEST(ProjectKit, GivesTheSavedRoundBackAfterAHostMigration) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(class Package Object
class Info Actor
class WorldInfo Info
class DunGRI Info
class DunTeamInfo Info
class DunPRI Info
class DunGameMP_Base Info
class DunPC_MP PlayerController
property Info.NetTag int replicated
property WorldInfo.GRI object
property DunGRI.WorldInfo object
property DunGRI.Teams array
property DunGRI.PRIArray array
property DunGRI.GameStatus int replicated
property DunGRI.GoalScore int replicated
property DunGRI.RoundCount int replicated
property DunGRI.TimeLimit int
property DunTeamInfo.TeamIndex int replicated
property DunTeamInfo.Score int replicated
property DunPRI.PlayerName string
property DunPRI.Team object
property DunGameMP_Base.GameReplicationInfo object
property DunGameMP_Base.NumBots int
property DunGameMP_Base.GoalScore int
property DunPC_MP.PlayerReplicationInfo object
function WorldInfo.Tick DeltaTime:float
function WorldInfo.BeginHostMigration
function DunGRI.PostBeginPlay
function DunGRI.UpdateGRI
function DunGameMP_Base.InitGameReplicationInfo
function DunGameMP_Base.SetGameRules
function DunGameMP_Base.PlacePlayerOnSmallestTeam NewPlayer:object
function DunGameMP_Base.ChangeTeam Other:object N:int
object map Package
object world WorldInfo map
object matchgri DunGRI
object red DunTeamInfo
object blue DunTeamInfo
object emberpri DunPRI
object ember DunPC_MP
object game DunGameMP_Base
set world.GRI @matchgri
set matchgri.WorldInfo @world
array matchgri.Teams 4 @red @blue
array matchgri.PRIArray 4 @emberpri
set red.TeamIndex 0
set blue.TeamIndex 1
set emberpri.PlayerName Ember
set emberpri.Team @blue
set ember.PlayerReplicationInfo @emberpri
set game.GameReplicationInfo @matchgri
set game.NumBots 2
set game.GoalScore 50
)");
  // The map's package is named MP_Harbor: the object's name is its id.
  auto at = script.find("object map Package");
  script.replace(at, 18, "object MP_Harbor Package");
  script.replace(script.find("object world WorldInfo map"), 26, "object world WorldInfo MP_Harbor");
  script += R"(body matchgri DunGRI.PostBeginPlay
set matchgri.GameStatus 3
set matchgri.GoalScore 50
set matchgri.RoundCount 3
set matchgri.TimeLimit 20
set red.Score 2
set blue.Score 4
call world WorldInfo.BeginHostMigration from WorldInfo.Tick
call world WorldInfo.BeginHostMigration from WorldInfo.Tick
set matchgri.GameStatus 1
set matchgri.RoundCount 0
set red.Score 0
set blue.Score 0
during DunGameMP_Base.InitGameReplicationInfo body matchgri DunGRI.UpdateGRI
during DunGameMP_Base.SetGameRules set game.NumBots 4 ; set game.GoalScore 0 ; set matchgri.GoalScore 25
body game DunGameMP_Base.InitGameReplicationInfo
during DunGameMP_Base.ChangeTeam params
body game DunGameMP_Base.PlacePlayerOnSmallestTeam NewPlayer=@ember
body input PlayerInput.PlayerInput DeltaTime=0.016
set matchgri.GameStatus 3
body input PlayerInput.PlayerInput DeltaTime=0.016
wait 1.1
body input PlayerInput.PlayerInput DeltaTime=0.016
body input PlayerInput.PlayerInput DeltaTime=0.016
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "migration.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\nvastrel_live = true\n", true);
  ASSERT_TRUE(in_order(lines, {
      "[Tolva online] Host migration turned on for MP_Harbor",
      // GameStatus, GoalScore and RoundCount of the GRI; NetTag is Info's own, TimeLimit is not replicated.
      "[Tolva online] Host migration: the round saved (3 values of the GRI, 2 teams); players' teams: Ember 1;",
      "[Tolva online] Host migration begins",
      "[Tolva online] Host migration: the new host restores the match",
      "[Tolva online] Host migration: SetGameRules (game) changed (raw values, put back unless kept): NumBots 2->4 "
      "(kept); GoalScore 50->0;",
      "[Tolva online] Host migration: SetGameRules (GRI) changed (raw values, put back unless kept): GoalScore 50->25;",
      "[Tolva fixture] The game's body runs DunGameMP_Base.ChangeTeam(Other=",
      "[Tolva online] Host migration: Ember goes back to team 1",
      "[Tolva online] Host migration: the round given back, GRI: RoundCount 00000000->00000003;",
      "[Tolva online] Host migration: the round given back, team 0: Score 00000000->00000002;",
      "[Tolva online] Host migration: the round given back, team 1: Score 00000000->00000004;",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("Host migration begins"), 1) << "a second start on the same world saves nothing";
  EXPECT_EQ(count("the round given back, GRI"), 1);
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// A prompt atlas as the game stores it (tiled DXT5), decoded to RGBA rows.
struct Atlas {
  const prompts::AtlasDef* def = nullptr;
  std::string stored;
  std::vector<std::uint8_t> rgba;
  const std::uint8_t* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * def->width + x) * 4]; }
};

const prompts::AtlasDef& atlas_def(std::string_view name) {
  const auto atlases = prompts::Atlases();
  return *std::ranges::find(atlases, name, &prompts::AtlasDef::name);
}

Atlas read_atlas(const fs::path& file, std::string_view name) {
  Atlas a{&atlas_def(name), runtime::testing::read(file), {}};
  const auto& def = *a.def;
  if (a.stored.size() != def.byte_size) return a;
  a.rgba.assign(static_cast<std::size_t>(def.width) * def.height * 4, 0);
  for (int by = 0; by < def.height / 4; ++by) {
    for (int bx = 0; bx < def.width / 4; ++bx) {
      prompts::Block block;
      std::memcpy(block.data(), a.stored.data() + prompts::TiledBlockOffset(bx, by, def.pitch_blocks), block.size());
      const prompts::PixelBlock pixels = prompts::DecodeDxt5(block);
      for (int k = 0; k < 16; ++k)
        std::memcpy(&a.rgba[(static_cast<std::size_t>(by * 4 + k / 4) * def.width + bx * 4 + k % 4) * 4], pixels[k].data(), 4);
    }
  }
  return a;
}

// The picture for eyes, on a mid-grey ground, under build/test-artifacts.
void write_picture(const Atlas& a, const std::string& name) {
  const int w = a.def->width, h = a.def->height;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int i = 0; i < w * h; ++i)
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = static_cast<std::uint8_t>((a.rgba[i * 4 + c] * a.rgba[i * 4 + 3] + 96 * (255 - a.rgba[i * 4 + 3])) / 255);
  fs::create_directories(TOLVA_TEST_ARTIFACTS);
  stbi_write_png((fs::path(TOLVA_TEST_ARTIFACTS) / (name + ".png")).c_str(), w, h, 3, rgb.data(), w * 3);
}

bool on_disc(const prompts::Slot& s, int x, int y) {
  const float dx = ((x + 0.5f) - (s.u + s.w * 0.5f)) / (s.w * 0.5f + prompts::kDiscMargin);
  const float dy = ((y + 0.5f) - (s.v + s.h * 0.5f)) / (s.h * 0.5f + prompts::kDiscMargin);
  return dx * dx + dy * dy <= 1.0f;
}

// How far a cell of the atlas is from a glyph of the cell's size: the mean
// difference of their colours as seen over black, and of their alpha (0 to 255).
double cell_distance(const Atlas& a, const prompts::Slot& s, const std::vector<std::uint8_t>& glyph, bool disc) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < s.h; ++y) {
    for (int x = 0; x < s.w; ++x) {
      if (disc && !on_disc(s, s.u + x, s.v + y)) continue;
      const std::uint8_t* p = a.at(s.u + x, s.v + y);
      const std::uint8_t* g = &glyph[(static_cast<std::size_t>(y) * s.w + x) * 4];
      for (int c = 0; c < 3; ++c) sum += std::abs(p[c] * p[3] - g[c] * g[3]) / 255.0;
      sum += std::abs(p[3] - g[3]);
      n += 4;
    }
  }
  return n ? sum / n : 0;
}

// The atlas's cells grown by a pixel, in blocks: what a redraw may touch.
std::set<std::uint32_t> cell_blocks(const prompts::AtlasDef& def) {
  std::set<std::uint32_t> offsets;
  for (const prompts::Slot& s : def.slots)
    for (int y = std::max(s.v - 1, 0); y <= std::min(s.v + s.h, def.height - 1); ++y)
      for (int x = std::max(s.u - 1, 0); x <= std::min(s.u + s.w, def.width - 1); ++x)
        offsets.insert(prompts::TiledBlockOffset(x / 4, y / 4, def.pitch_blocks));
  return offsets;
}

// Outside its cells a redrawn atlas keeps the game's bytes.
void expect_only_cells_changed(const Atlas& redrawn, const Atlas& game) {
  ASSERT_EQ(redrawn.stored.size(), game.stored.size());
  const auto cells = cell_blocks(*game.def);
  for (std::size_t at = 0; at < game.stored.size(); at += 16) {
    if (!cells.contains(static_cast<std::uint32_t>(at))) {
      ASSERT_EQ(redrawn.stored.compare(at, 16, game.stored, at, 16), 0) << game.def->name << " at " << at;
    }
  }
}

// The game's prompt atlases found in the memory of the game program the
// launcher built, redrawn for the device in the player's hands and for the
// style the options ask for: keyboard glyphs of the keys bound, PlayStation
// glyphs, the game's own again for an Xbox pad, and its own moved between
// cells for a pad layout in play; an atlas the game loads again is redrawn,
// one it overwrites let go. The perfect ammo mutator's icon goes over the
// menu's blank badge when the game loads the mutator.
TEST(ProjectKit, RedrawsTheGamesButtonPromptsForTheDeviceInHand) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path out = l.root / "out";
  fs::create_directories(out);
  auto dump = [&](const std::string& id, std::uint32_t size, const std::string& file) {
    return "dump " + id + "+0 " + std::to_string(size) + " \"" + (out / file).string() + "\"\n";
  };
  std::string script = fixture_calls_with(R"(class UIScene_Mutators Object
class Mutator Object
class DunMutator Mutator
class Package Object
property DunMutator.IconPath string
property DunMutator.SPXPBonusPercent float
function UIScene_Mutators.ConstructMutatorList
function Object.DynamicLoadObject ObjectName:string ObjectClass:object
object mutators UIScene_Mutators
object DunGame Package
object mutator_defaults DunMutator
set DunMutator+0x28 @DunGame
set DunMutator+0xEC @mutator_defaults
class DunPlayerController PlayerController
class DunPlayerInput PlayerInput
object soldier DunPlayerController
object look DunPlayerInput soldier
set soldier.Player @player
)");
  // The options start with the Xbox style: every atlas keeps the game's blocks.
  script += "wait 2\n" + dump("prompt_font", 65536, "font-game") + dump("prompt_icons", 65536, "icons-game") +
            "flag controller_icons auto\n"  // no device used yet, keyboard and mouse on: keys
            "wait 1.5\n" + dump("prompt_font", 65536, "font-keys") + dump("prompt_icons", 65536, "icons-keys") +
            "press a\npad\n"  // the player takes up the pad
            "wait 1.5\n" + dump("prompt_font", 65536, "font-pad") +
            "flag controller_icons playstation\n"
            "wait 1.5\n" + dump("prompt_font", 65536, "font-ps") + dump("prompt_icons", 65536, "icons-ps") +
            "flag controller_icons auto\nkey W down\npad\nkey W up\n"  // and the keyboard again
            "wait 1.5\n" + dump("prompt_font", 65536, "font-keys-again") +
            // Player 1 leaves the front end for a match, with A and B swapped on the pad.
            "body look PlayerInput.PlayerInput DeltaTime=0.016\nmenus\n"
            "flag pad_remap B,A,X,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,Right\nflag pad_custom true\n"
            "flag controller_icons xbox\n"
            "wait 1.5\n" + dump("prompt_font", 65536, "font-remapped") +
            // The game loads the atlas again over the redrawn copy; it overwrites another copy.
            "atlas prompt_font Xbox360_18pt\n"
            "set prompt_dir_a+272 0\n"
            "wait 1.5\n" + dump("prompt_font", 65536, "font-reloaded") +
            dump("mutator_badge", 16384, "badge") +
            "returns Object.DynamicLoadObject @DunMutator\n"
            "call mutators Object.DynamicLoadObject from UIScene_Mutators.ConstructMutatorList\n" +
            dump("mutator_badge", 16384, "icon") +
            "body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0\n";
  const auto calls = l.root / "prompts.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  // The scripted pad is there; its own press comes long after the test.
  setenv("TOLVA_KITOBJ032", "600:a", 1);
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\ncontroller_icons = \"xbox\"\n");
  unsetenv("TOLVA_KITOBJ032");
  ASSERT_TRUE(in_order(lines, {"[Tolva input] Scripted pad with 1 presses",
                               "[Tolva fixture] The game loads its texture Xbox360_18pt at ",
                               "[Tolva prompts] Found Xbox360_18pt at physical 0x",
                               "[Tolva prompts] Button prompts: keyboard and mouse",
                               "[Tolva fixture] Player 1's pad: status 0, buttons 0x1000",
                               "[Tolva prompts] Button prompts: Xbox",
                               "[Tolva prompts] Button prompts: PlayStation",
                               "[Tolva prompts] Button prompts: keyboard and mouse",
                               "[Tolva menus] Player 1 left the front end (DunPlayerController)",
                               "[Tolva fixture] Where in the menus: 0",
                               "[Tolva prompts] Button prompts: Xbox",
                               "[Tolva fixture] The game loads its texture Xbox360_18pt again at ",
                               "[Tolva prompts] HUD_Dir_ButtonA at 0x",
                               "[Tolva menu images] Perfect ammo icon written over the blank mutator badge at ",
                               "[Tolva perfect ammo] DunMutator set up: icon UI_Mutators.T_Mutators_Blank",
                               "[Tolva menu] Quit Game chosen"}));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("skipped"), 0) << ::testing::PrintToString(lines);
  for (const auto& atlas : prompts::Atlases()) EXPECT_EQ(count("[Tolva prompts] Found " + std::string(atlas.name) + " at"), 1) << atlas.name;

  // Where the player is in the menus decides the keys A, B and Start show.
  static const std::regex where(R"(Where in the menus: ([0-9]))");
  std::smatch m;
  const auto menus = std::ranges::find_if(lines, [&](const std::string& s) { return std::regex_search(s, m, where); });
  ASSERT_NE(menus, lines.end());
  const int in_menus = std::stoi(m[1]);
  ASSERT_TRUE(prompts::LoadLegendFont((l.runtime() / "legend.ttf").string()));
  using L = prompts::PcPrompt::Layout;
  using B = prompts::PadButton;
  // The fixture's keys are the options' defaults.
  auto keys_for = [&](B b) -> prompts::PcPrompt {
    switch (b) {
      case B::kA: return {L::kSingle, {in_menus ? "Return" : "Space"}};
      case B::kB: return {L::kSingle, {in_menus == 2 ? "Escape" : "F"}};
      case B::kX: return {L::kSingle, {"E"}};
      case B::kY: return {L::kSingle, {"Q"}};
      case B::kLeftTrigger: return {L::kSingle, {"RMB"}};
      case B::kRightTrigger: return {L::kSingle, {"LMB"}};
      case B::kLeftShoulder: return {L::kSingle, {"G"}};
      case B::kRightShoulder: return {L::kSingle, {"R"}};
      case B::kStart: return {L::kSingle, {in_menus ? "Return" : "Escape"}};
      case B::kBack: return {L::kSingle, {"Tab"}};
      case B::kLeftStick: return {L::kCross, {"W", "A", "S", "D"}};
      case B::kRightStick: return {L::kMouseLook, {}};
      case B::kLeftStickPress: return {L::kSingle, {"Ctrl"}};
      case B::kRightStickPress: return {L::kSingle, {"MMB"}};
      case B::kDpadAll: return {L::kCross, {"1", "4", "3", "2"}};
      case B::kDpadUp: return {L::kSingle, {"1"}};
      case B::kDpadDown: return {L::kSingle, {"3"}};
      case B::kDpadLeft: return {L::kSingle, {"4"}};
      case B::kDpadRight: return {L::kSingle, {"2"}};
      case B::kDpadUpDown: return {L::kPair, {"1", "3"}};
      case B::kDpadLeftRight: return {L::kPair, {"4", "2"}};
    }
    return {};
  };

  const Atlas font_game = read_atlas(out / "font-game", "Xbox360_18pt");
  const Atlas icons_game = read_atlas(out / "icons-game", "HUD_ActionIcons2");
  ASSERT_FALSE(font_game.rgba.empty());
  ASSERT_FALSE(icons_game.rgba.empty());
  // Each cell of a redrawn atlas shows its glyph, drawn again here, far
  // closer than the game's own cell, which shows another picture.
  struct Redraw {
    std::string file;
    const Atlas* game;
    bool pad;
  };
  const Redraw redraws[] = {{"font-keys", &font_game, false}, {"icons-keys", &icons_game, false},
                            {"font-ps", &font_game, true}, {"icons-ps", &icons_game, true}};
  for (const Redraw& r : redraws) {
    SCOPED_TRACE(r.file);
    const Atlas redrawn = read_atlas(out / r.file, r.game->def->name);
    ASSERT_FALSE(redrawn.rgba.empty());
    write_picture(redrawn, "prompts-" + r.file);
    expect_only_cells_changed(redrawn, *r.game);
    for (const prompts::Slot& s : r.game->def->slots) {
      const bool disc = r.game->def->round_buttons &&
                        (s.button <= B::kY || s.button == B::kLeftStickPress || s.button == B::kRightStickPress);
      auto glyph_of = [&](B b) {
        return r.pad ? prompts::DrawPlayStationGlyph(b, s.w, s.h, prompts::PsModel::kDualSense)
                     : prompts::DrawPcGlyph(keys_for(b), s.w, s.h);
      };
      const auto glyph = glyph_of(s.button);
      const double near = cell_distance(redrawn, s, glyph, disc);
      // The nearest glyph of another button, and the game's own cell.
      double other = cell_distance(*r.game, s, glyph, disc);
      for (int b = 0; b <= static_cast<int>(B::kDpadLeftRight); ++b)
        if (auto g = glyph_of(static_cast<B>(b)); g != glyph) other = std::min(other, cell_distance(redrawn, s, g, disc));
      EXPECT_LT(near, 10.0) << "cell at " << s.u << "," << s.v;
      EXPECT_GT(other, 1.5 * near) << "cell at " << s.u << "," << s.v;
      // Around a disc the game's artwork stays.
      if (disc) {
        const std::uint8_t *now = redrawn.at(s.u, s.v), *was = r.game->at(s.u, s.v);
        EXPECT_GT(was[3], 200);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(now[c], was[c], 24) << "corner of the disc at " << s.u << "," << s.v;
      }
    }
  }
  write_picture(font_game, "prompts-font-game");
  // The Xbox pad brings the game's own blocks back; the keyboard its keys again.
  EXPECT_TRUE(runtime::testing::read(out / "font-pad") == font_game.stored);
  EXPECT_TRUE(runtime::testing::read(out / "font-keys-again") == runtime::testing::read(out / "font-keys"));

  // In play with A and B swapped, the A cells show the game's B glyph scaled
  // to them and the B cells its A glyph; the other cells stay the game's.
  const Atlas remapped = read_atlas(out / "font-remapped", "Xbox360_18pt");
  ASSERT_FALSE(remapped.rgba.empty());
  write_picture(remapped, "prompts-font-remapped");
  expect_only_cells_changed(remapped, font_game);
  const auto& slots = font_game.def->slots;
  auto cell_of = [&](const prompts::Slot& s, const prompts::Slot& from) {
    std::vector<std::uint8_t> cell(static_cast<std::size_t>(s.w) * s.h * 4);
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x)
        std::memcpy(&cell[(static_cast<std::size_t>(y) * s.w + x) * 4],
                    font_game.at(from.u + from.w * x / s.w, from.v + from.h * y / s.h), 4);
    return cell;
  };
  for (const prompts::Slot& s : slots) {
    SCOPED_TRACE(::testing::Message() << "cell at " << s.u << "," << s.v);
    const double own = cell_distance(remapped, s, cell_of(s, s), false);
    if (s.button != B::kA && s.button != B::kB) {
      EXPECT_LT(own, 4.0);
      continue;
    }
    const B other = s.button == B::kA ? B::kB : B::kA;
    const double swapped = cell_distance(remapped, s, cell_of(s, *std::ranges::find(slots, other, &prompts::Slot::button)), false);
    EXPECT_LT(swapped, 10.0);
    EXPECT_GT(own, 1.5 * swapped);
  }
  // Loaded again, the atlas is the new original and is drawn again at once.
  EXPECT_TRUE(runtime::testing::read(out / "font-reloaded") == remapped.stored);

  // The icon, byte for byte, over the blank badge that was there.
  const std::string badge = runtime::testing::read(out / "badge"), icon = runtime::testing::read(out / "icon");
  const std::string_view kit_icon(reinterpret_cast<const char*>(menu::kPerfectAmmoIconTexture.data()), menu::kTextureBytes);
  EXPECT_EQ(badge.size(), menu::kTextureBytes);
  EXPECT_NE(badge, kit_icon);
  EXPECT_TRUE(icon == kit_icon);
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// A debug script in the game program the launcher built: its commands ask
// the game where it is (the level around the world, its streamed levels,
// player 1's pawn, the open screens), and while it runs player 1's death and
// new pawn, which the game's own ticks leave in its objects, are reported as
// results; getting into a vehicle and out again is no new pawn.
TEST(ProjectKit, ProbesTheGameForADebugScript) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path debug = l.root / "debug script";
  runtime::testing::write(debug / "probe.txt",
                          "wait_loaded timeout=20\nexpect_pawn class=soldier\nlist_levels\nlist_screens\nwait 4\n");
  // The game program has the test's environment.
  setenv("TOLVA_DEBUG_SCRIPT", (debug / "probe.txt").c_str(), 1);
  setenv("TOLVA_DEBUG_OUTPUT", (debug / "out").c_str(), 1);
  struct Unset {
    ~Unset() {
      unsetenv("TOLVA_DEBUG_SCRIPT");
      unsetenv("TOLVA_DEBUG_OUTPUT");
    }
  } unset;
  std::string script = fixture_calls_with(R"(class Package Object
class WorldInfo Actor
class LevelStreaming Object
class Level Object
class DunPawn_Soldier Actor
class DunVehicle_Skiff Actor
class DunViewportClient Object
class DunUIController Object
class DunSceneClient Object
class UIScene_PauseMenu Object
property WorldInfo.TimeSeconds float
property WorldInfo.StreamingLevels array
property LevelStreaming.PackageName name
property LevelStreaming.LoadedLevel object
property LevelStreaming.bIsVisible bool
property DunPawn_Soldier.Health int
property DunVehicle_Skiff.Health int
property DunMenuPC.WorldInfo object
property DunMenuPC.Pawn object
property LocalPlayer.ViewportClient object
property DunViewportClient.UIController object
property DunUIController.SceneClient object
property DunSceneClient.ActiveScenes array
object DunGame_P_Harbor Package
object harborworld WorldInfo DunGame_P_Harbor
object docks LevelStreaming
object docksgeometry Level
object cliffs LevelStreaming
object soldier DunPawn_Soldier
object skiff DunVehicle_Skiff
object soldier2 DunPawn_Soldier
object viewport DunViewportClient
object uicontroller DunUIController
object sceneclient DunSceneClient
object pausemenu UIScene_PauseMenu
set harborworld.TimeSeconds 12.5
array harborworld.StreamingLevels 4 @docks @cliffs
set docks.PackageName "DunGame_Docks"
set docks.LoadedLevel @docksgeometry
set docks.bIsVisible 1
set cliffs.PackageName "DunGame_Cliffs"
set pc.WorldInfo @harborworld
set pc.Pawn @soldier
set soldier.Health 100
set skiff.Health 400
set soldier2.Health 100
set player.ViewportClient @viewport
set viewport.UIController @uicontroller
set uicontroller.SceneClient @sceneclient
array sceneclient.ActiveScenes 4 @pausemenu
)");
  script += R"(repeat 90 16 body input PlayerInput.PlayerInput DeltaTime=0.016
during PlayerInput.PlayerInput set soldier.Health 0
body input PlayerInput.PlayerInput DeltaTime=0.016
body input PlayerInput.PlayerInput DeltaTime=0.016
during PlayerInput.PlayerInput set pc.Pawn @soldier2
body input PlayerInput.PlayerInput DeltaTime=0.016
during PlayerInput.PlayerInput set pc.Pawn @skiff
body input PlayerInput.PlayerInput DeltaTime=0.016
during PlayerInput.PlayerInput set pc.Pawn @soldier2
body input PlayerInput.PlayerInput DeltaTime=0.016
body input PlayerInput.PlayerInput DeltaTime=0.016
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "probes.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n");
  ASSERT_TRUE(in_order(lines, {
      "[Tolva debug script] Player 1 is DunPawn_Soldier (health 100)",
      "[Tolva debug script] Streamed level DunGame_Docks (shown)",
      "[Tolva debug script] Screens open (top last): pausemenu (UIScene_PauseMenu)",
      "[Tolva debug script] Player 1 died in 'DunGame_P_Harbor' (health 0)",
      "[Tolva debug script] Player 1 new pawn in 'DunGame_P_Harbor' (health 100)",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("[Tolva debug script] Player 1 died"), 1) << "a death is reported once, however long it lasts";
  EXPECT_EQ(count("[Tolva debug script] Player 1 new pawn"), 1) << "a vehicle is no new pawn";
  EXPECT_EQ(count("Streamed level DunGame_Cliffs"), 0) << "not loaded";
  const std::string results = runtime::testing::read(debug / "out" / "results.jsonl");
  EXPECT_NE(results.find(R"("map": "DunGame_P_Harbor", "what": "died")"), std::string::npos) << results;
  EXPECT_NE(results.find(R"({"name": "DunGame_Cliffs", "loaded": false, "visible": false})"), std::string::npos) << results;
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// The life of a Vastrel room in the game program the launcher built, online
// through the stand-in service: the front end's LIVE party becomes a hosted
// room and the game's own System Link party; the party scene's button bar
// loses its two invite buttons; the room fails twice: first outside the main
// menu, so the player's controller goes back to it (the game's body of
// ReturnToMainMenu brings the front end up), then in the main menu, where the
// party becomes Local; once the main menu is up, the game's message box
// tells of it.
TEST(ProjectKit, FollowsTheRoomsLifeThroughTheGamesMenus) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path service = l.root / "vastrel.toml";
  runtime::testing::write(service, "[identity]\ngamertag = \"Ember Wren\"\n[rooms]\nfailed = 2\n");
  std::string script = fixture_calls_with(R"(class UIScene_FrontEnd Object
class UIScene_WhatsUp Object
function UIScene_FrontEnd.CreateLIVEParty
function UIScene_FrontEnd.CreateSystemLinkParty
function UIScene_FrontEnd.WidgetInitialized
function UIScene_FrontEnd.DestroyPartyForLocal
function UIScene_FrontEnd.CreateLocalParty
function UIScene_WhatsUp.RefreshButtonBarAndPlayerOptions
function DunMenuPC.ReturnToMainMenu
function DunMenuPC.NotifyInviteFailed
object frontend UIScene_FrontEnd
object whatsup UIScene_WhatsUp
block buttons 8
set buttons+0 0x01030204
set buttons+4 0x04000000
set whatsup+0x380 @buttons
set whatsup+0x384 5
during DunMenuPC.ReturnToMainMenu params ; body frontend UIScene_FrontEnd.WidgetInitialized
)");
  script += R"(body input PlayerInput.PlayerInput DeltaTime=0.016
body frontend UIScene_FrontEnd.CreateLIVEParty
body whatsup UIScene_WhatsUp.RefreshButtonBarAndPlayerOptions
show buttons+0
show whatsup+0x384
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "room.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\nvastrel_stand_in = \"" + service.string() + "\"\n",
                    true);
  ASSERT_TRUE(in_order(lines, {
      "[Tolva online] The room failed: back to the main menu",
      "[Tolva fixture] The game's body runs DunMenuPC.ReturnToMainMenu(",
      "[Tolva online] The room failed: the party in the main menu becomes Local",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.DestroyPartyForLocal runs",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.CreateLocalParty runs",
      "[Tolva online] Showing the room's message box",
      "[Tolva fixture] The game's body of DunMenuPC.NotifyInviteFailed runs",
      "[Tolva online] Hosting an Joinable party on Vastrel",
      "[Tolva online] Vastrel stand-in: HostGame(",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.CreateSystemLinkParty runs",
      "[Tolva fixture] The game's body of UIScene_WhatsUp.RefreshButtonBarAndPlayerOptions runs",
      "[Tolva fixture] buttons+0 = 0x01020204",
      "[Tolva fixture] whatsup+0x384 = 0x00000002",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("Showing the room's message box"), 1) << "one box, once the main menu is up";
  EXPECT_EQ(count("The game's body of UIScene_FrontEnd.CreateLIVEParty runs"), 0) << "the hosted room takes its place";
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// The port's options in the game's own options list of the game program the
// launcher built: the game's request for a port option's value names is
// answered with bytecode that the game's interpreter runs (built once for the
// same names); on the title screen only player 1's Start and A count; with the unused main
// menu entries removed, the game's own callback gets the entry's position in
// its full menu; and on the first HUD of the run the game's package, a
// content update, gets the base game's generation beside its own through the
// engine's array growth.
TEST(ProjectKit, BridgesTheGamesOptionsListAndMenusToThePortsOptions) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(class UIScene_Options Object
class UIScene_FrontEnd Object
function UIScene_Options.GetProfileSettingValue_SpecialCase ProfileSettingId:int OptionValues:array
function UIScene_FrontEnd.FilterButtonInput ControllerId:int ButtonKeyName:name ButtonKeyNumber:int InputEvent:byte
function UIScene_FrontEnd.Callback_ClientMenuOptionWasSelected Position:float
object options UIScene_Options
object frontend UIScene_FrontEnd
set options+0x404 0x01000000
code UIScene_Options.GetProfileSettingValue_SpecialCase 0x0F 0x48 word:0 word:@UIScene_Options.GetProfileSettingValue_SpecialCase.OptionValues 0x04 0x0B 0x53
during UIScene_FrontEnd.Callback_ClientMenuOptionWasSelected params
class Package Object
class DunPC_Versus PlayerController
function DunPC_Versus.ClientSetHUD
object DunGame Package
object versuspc DunPC_Versus
set DunPC_Versus+0x28 @DunGame
set DunGame+92 0x4365494C
set DunGame+96 0x471BBA26
set DunGame+100 0x06C75190
set DunGame+104 0x7AD22C91
block generations 4
set generations+0 89804
set DunGame+128 @generations
set DunGame+132 1
set DunGame+136 1
)");
  script += R"(body versuspc DunPC_Versus.ClientSetHUD
elements DunGame+128
body versuspc DunPC_Versus.ClientSetHUD
elements DunGame+128
body options UIScene_Options.GetProfileSettingValue_SpecialCase ProfileSettingId=9113
body options UIScene_Options.GetProfileSettingValue_SpecialCase ProfileSettingId=9114
set frontend+0x3E8 0x80000000
body frontend UIScene_FrontEnd.FilterButtonInput ControllerId=1 ButtonKeyName="XboxTypeS_A" InputEvent=0
body frontend UIScene_FrontEnd.FilterButtonInput ControllerId=1 ButtonKeyName="XboxTypeS_A" InputEvent=1
body frontend UIScene_FrontEnd.FilterButtonInput ControllerId=0 ButtonKeyName="XboxTypeS_A" InputEvent=0
body frontend UIScene_FrontEnd.Callback_ClientMenuOptionWasSelected Position=1.0
body frontend UIScene_FrontEnd.Callback_ClientMenuOptionWasSelected Position=3.0
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "options.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\nmenu_remove_unused = true\n");
  ASSERT_TRUE(in_order(lines, {
      "[Tolva fixture] The game's array growth gives 2 elements of 4 bytes (1 kept)",
      "[Tolva online] DunGame is a content update: generations 89730 (base game) and 89804",
      "[Tolva fixture] The game's body of DunPC_Versus.ClientSetHUD runs",
      "[Tolva fixture] DunGame+128: 2 elements of 2: 89730 89804",
      "[Tolva fixture] The game's body of DunPC_Versus.ClientSetHUD runs",
      "[Tolva fixture] DunGame+128: 2 elements of 2: 89730 89804",
      "[Tolva options] Value names bytecode for 2 names (51 bytes, OptionValues token 0x48)",
      "[Tolva co-op] Title screen: player 2 pressed XboxTypeS_A; only player 1 starts",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.FilterButtonInput runs",
      "[Tolva fixture] The game's body runs UIScene_FrontEnd.Callback_ClientMenuOptionWasSelected(Position=2",
      "[Tolva fixture] The game's body runs UIScene_FrontEnd.Callback_ClientMenuOptionWasSelected(Position=3",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("is a content update"), 1) << "split on the first HUD of the run only";
  EXPECT_EQ(count("Value names bytecode for"), 1) << "the same names reuse their bytecode";
  EXPECT_EQ(count("only player 1 starts"), 1) << "logged for the press, not the release";
  EXPECT_EQ(count("The game's body of UIScene_FrontEnd.FilterButtonInput runs"), 1) << "player 1's A is the game's";
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// What the port's own menus ask of the game, carried out on the next tick of
// the game program the launcher built: the graphics menu (opened in place of
// the game's video options) opens the game's brightness calibration and is
// back once it closes; the versus online menu opens the game's journal for the
// pad that last pressed a button, and is back once the journal closes; its
// matchmade lobby is set up through the front end's own custom match
// functions; and the graphics menu closed with a Video option changed offers
// the restart in the game's message box on the options scene, which restarts.
TEST(ProjectKit, CarriesOutThePortMenusRequestsInTheGame) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(name GenericAccept
class UIScene_Options Object
class UIScene_FrontEnd Object
class UIScene_Journal Object
class WorldInfo Actor
class DunPartyGame Object
property DunMenuPC.WorldInfo object
property WorldInfo.Game object
property DunPartyGame.CurrMatchMode byte
function UIScene_Options.Callback_VideoOptions
function UIScene_Options.Callback_ReturnToMain
function UIScene_Options.Callback_ResetDefaults
function UIScene_Options.OnConfirm_ResetDefaults SelectedInputAlias:name
function UIScene_Options.GetOptionValueAt Index:int
function UIScene_FrontEnd.FilterButtonInput ControllerId:int ButtonKeyName:name ButtonKeyNumber:int InputEvent:byte
function UIScene_FrontEnd.HandleOpenJournal ControllerId:byte
function UIScene_FrontEnd.HandleCustomMatchSelection SelectedGameMode:byte
function UIScene_FrontEnd.LaunchCustomMatch
function UIScene_Journal.OnClose
object options UIScene_Options
object frontend UIScene_FrontEnd
object journal UIScene_Journal
object world WorldInfo
object partygame DunPartyGame
set pc.WorldInfo @world
set world.Game @partygame
set options+0x404 0x01000000
code UIScene_Options.Callback_ResetDefaults 0x0F 0x1F "ResetOptions_Title" 0x1F "ResetOptions_Message" 0x21 word:"ResetAccept" word:0 0x04 0x0B 0x53
during UIScene_Options.Callback_ResetDefaults answer UIScene_Options.OnConfirm_ResetDefaults SelectedInputAlias
during UIScene_FrontEnd.HandleOpenJournal params
during UIScene_FrontEnd.HandleCustomMatchSelection params
)");
  const fs::path mark = l.root / "restart mark";
  script += R"(body frontend UIScene_FrontEnd.FilterButtonInput ControllerId=1 ButtonKeyName="XboxTypeS_A" InputEvent=0
body options UIScene_Options.Callback_VideoOptions
request calibration
body input PlayerInput.PlayerInput DeltaTime=0.016
body options UIScene_Options.Callback_ReturnToMain
request journal
body input PlayerInput.PlayerInput DeltaTime=0.016
body journal UIScene_Journal.OnClose
request lobby 5
body input PlayerInput.PlayerInput DeltaTime=0.016
show partygame+0x60
returns UIScene_Options.GetOptionValueAt 0.0
body options UIScene_Options.GetOptionValueAt Index=5
request graphics_closed
restart ")" + mark.string() + R"(" body input PlayerInput.PlayerInput DeltaTime=0.016
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "requests.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n");
  ASSERT_TRUE(in_order(lines, {
      "[Tolva options] Opening the graphics menu",
      "[Tolva options] Opening the brightness calibration screen from the graphics menu",
      "[Tolva fixture] The game's body of UIScene_Options.Callback_VideoOptions runs",
      "[Tolva options] The brightness calibration closed: back to the graphics menu",
      "[Tolva fixture] The game's body runs UIScene_FrontEnd.HandleOpenJournal(ControllerId=1)",
      "[Tolva online] Versus online: the Journal opens",
      "[Tolva online] UIScene_Journal closes while the Journal from Versus online is open",
      "[Tolva fixture] The game's body runs UIScene_FrontEnd.HandleCustomMatchSelection(SelectedGameMode=0)",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.LaunchCustomMatch runs",
      "[Tolva online] The party opens a matchmade lobby of playlist 5",
      "[Tolva fixture] partygame+0x60 = 0x02000000",
      "[Tolva fixture] The game's message box TolvaRestart_Title: TolvaRestart_Message; the player accepts (GenericAccept)",
      "[Tolva options] Restarting the game to apply Video settings",
      "[Tolva options] Offered to restart the game to apply Video settings",
      "[Tolva fixture] Started again",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("Offered to restart the game"), 1);
  EXPECT_EQ(std::ranges::count(app->log.names(), std::string("game-restart")), 1);
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// A matchmade match that the stand-in service says this machine hosts, in the
// game program the launcher built, with Vastrel live: the party's matchmaking
// asks the game to create the match, and the hook opens the matchmade lobby
// of the playlist the game's replication info names instead, through the
// front end's custom match; and the host that does nothing for the game's
// MaxIdleTime is warned, leaves the match on Vastrel and then its game.
TEST(ProjectKit, HostsTheMatchmadeMatchByTheGamesRules) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path service = l.root / "vastrel.toml";
  runtime::testing::write(service, "[identity]\ngamertag = \"Ember Wren\"\n[match]\nhost = true\nparty_leader = true\n");
  std::string script = fixture_calls_with(R"(class UIScene_FrontEnd Object
class PlayerMatch Object
class DunPartyGame PlayerMatch
class DunPartyGRI Object
class WorldInfo Actor
class DunGame_MP Object
class DunPC_MP PlayerController
property DunPartyGame.CurrMatchMode byte
property DunPartyGame.GameReplicationInfo object
property DunPartyGRI.PlaylistId int
property WorldInfo.Game object
property DunGame_MP.MaxIdleTime float
property DunPC_MP.WorldInfo object
function PlayerMatch.CreatePlayerVersusMatch
function PlayerMatch.CancelPartyMatchmaking
function UIScene_FrontEnd.FilterButtonInput ControllerId:int ButtonKeyName:name ButtonKeyNumber:int InputEvent:byte
function UIScene_FrontEnd.HandleCustomMatchSelection SelectedGameMode:byte
function UIScene_FrontEnd.LaunchCustomMatch
function DunPC_MP.ClientWasKicked
object frontend UIScene_FrontEnd
object partygame DunPartyGame
object partygri DunPartyGRI
object matchworld WorldInfo
object matchgame DunGame_MP
object host DunPC_MP
object hostinput PlayerInput host
set partygame.GameReplicationInfo @partygri
set partygri.PlaylistId 11
set matchworld.Game @matchgame
set matchgame.MaxIdleTime 1.0
set host.WorldInfo @matchworld
during UIScene_FrontEnd.HandleCustomMatchSelection params
)");
  script += R"(body frontend UIScene_FrontEnd.FilterButtonInput ControllerId=0 ButtonKeyName="XboxTypeS_A" InputEvent=0
body partygame PlayerMatch.CreatePlayerVersusMatch
show partygame+0x60
body hostinput PlayerInput.PlayerInput DeltaTime=0.016
wait 1.1
body hostinput PlayerInput.PlayerInput DeltaTime=0.016
wait 1.6
body hostinput PlayerInput.PlayerInput DeltaTime=0.016
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "match.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\nvastrel_live = true\nvastrel_stand_in = \"" +
                                service.string() + "\"\n", true);
  ASSERT_TRUE(in_order(lines, {
      "[Tolva online] Vastrel said to host the party's matchmaking",
      "[Tolva fixture] The game's body of PlayerMatch.CancelPartyMatchmaking runs",
      "[Tolva fixture] The game's body runs UIScene_FrontEnd.HandleCustomMatchSelection(SelectedGameMode=0)",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.LaunchCustomMatch runs",
      "[Tolva online] The party opens a matchmade lobby of playlist 11",
      "[Tolva fixture] partygame+0x60 = 0x02000000",
      "[Tolva online] Hosting a matchmade match: idle after 1 s with nothing done",
      "[Tolva online] The match's host has done nothing for 0 s of 1: warned",
      "[Tolva online] The match's host has done nothing for 1 s: it leaves the match on Vastrel, then the game",
      "[Tolva online] Vastrel stand-in: LeaveMatch",
      "[Tolva online] The idle host's game is removed from the match (ClientWasKicked)",
      "[Tolva fixture] The game's body of DunPC_MP.ClientWasKicked runs",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("The game's body of PlayerMatch.CreatePlayerVersusMatch runs"), 0) << "the lobby takes its place";
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// Starts the installed game with `calls` through the launcher's own start
// path, online, handed the service at `service`, as the launcher signed in to
// it: with this installation's identity beside the saves.
void start_online(Launcher& l, const std::shared_ptr<runtime::testing::FakeApp>& app, runtime::GameProcess& process,
                  const fs::path& calls, const std::string& service) {
  auto saves = settings::settings_paths(l.where().env)->saves_folder();
  ASSERT_TRUE(saves);
  ASSERT_TRUE(vastrel::load_or_create_identity(*saves));
  unsetenv("TOLVA_STANDIN_MODULE");
  configure(l, "\nfixture_calls = \"" + calls.string() + "\"\n");
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  setenv("XDG_DATA_HOME", (l.root / "data").string().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  runtime::LaunchServices launch;
  launch.env = l.where().env;
  launch.vastrel_base = service;
  launch.list_gpus = [](const fs::path&) -> std::expected<gpus::RuntimeGpuList, std::string> {
    return std::unexpected(std::string("no list in this test"));
  };
  auto started = runtime::commands::launch_game(app, process, std::nullopt, false, launch);
  ASSERT_TRUE(started) << started.error().dump();
}

// The game program the launcher built signs in to the stand-in service with
// the identity the launcher made, from the address the launcher hands it:
// the overlay's lists hold the player's friends and an invitation the
// service sends on its events channel; with the service away the client
// says so, and it signs in again once the service is back.
TEST(ProjectKit, SignsInToTheLaunchersServiceAndFollowsItAwayAndBack) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  vastrel::testing::FakeVastrel fake({"--adopt"});
  fake.post("/account", {{"tag", 4417}});  // the launcher signs in as the settings name, here "User"
  // The launcher's own identity of this installation, beside the saves.

  std::string script = fixture_calls_with("");
  script += "until signed_in 60 wait 0.05\n"
            "friends\n"
            "until invited 30 wait 0.05\n"
            "friends\n"
            "until away 30 wait 0.05\n"
            "friends\n"
            "until signed_in 60 wait 0.05\n"
            "friends\n"
            "body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0\n";
  const auto calls = l.root / "online.calls";
  runtime::testing::write(calls, script);
  runtime::GameProcess process;
  start_online(l, app, process, calls, fake.url());
  ASSERT_FALSE(HasFatalFailure());

  // The service's side: an invitation once the game's channel is open, then away, then back.
  auto until = [](const std::function<bool()>& holds) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90); !holds();) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  };
  ASSERT_TRUE(until([&] { return fake.state()["streams"] == 1; }));
  // The service lists the invitation as it tells of it.
  const nlohmann::json invitation = {{"id", "inv-7"}, {"from", {{"id", 3}, {"name", "Ysolde#0381"}}}};
  fake.post("/friends", {{"invitations", {invitation}}});
  fake.event("invitation", invitation);
  auto friends_asked = [&] {
    int n = 0;
    for (const auto& path : fake.paths()) n += path == "/v1/friends";
    return n;
  };
  // The game lists the invitation (and asks for the lists again) before the service goes.
  const int asked = friends_asked();
  ASSERT_TRUE(until([&] { return friends_asked() > asked; }));
  fake.away();
  ASSERT_TRUE(until([&] { return fake.state()["streams"] == 0; }));
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the game's turn to see it gone
  fake.back();
  ASSERT_TRUE(app->log.wait_for_exit());
  auto lines = app->log.lines("stderr");
  auto out = app->log.lines("stdout");
  lines.insert(lines.end(), out.begin(), out.end());
  EXPECT_TRUE(in_order(lines, {
      "[Tolva online] Vastrel service at " + fake.url(),
      "[Tolva online] Signed in to Vastrel as User#4417",
      "Now Vastrel signed_in",
      "Vastrel lists User#4417 signed in true refusal '': friends Brannoc#2210 (playing), Ysolde#0381 (playing), "
      "Tamsin#77 (online), Orrin#5120 (offline); invitations",
      "Now Vastrel invited",
      "invitations inv-7 from Ysolde#0381",
      "Now Vastrel away",
      "signed in false",
      "Now Vastrel signed_in",
      "signed in true",
      "[Tolva menu] Quit Game chosen",
  }));
}

// A sign-in the service turns down shows in the room overlay's words.
TEST(ProjectKit, ShowsARefusedSignInInTheRoomOverlay) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  vastrel::testing::FakeVastrel fake;  // knows no key of this computer
  std::string script = fixture_calls_with("");
  script += "until refused 60 wait 0.05\n"
            "friends\n"
            "body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0\n";
  const auto calls = l.root / "refused.calls";
  runtime::testing::write(calls, script);
  runtime::GameProcess process;
  start_online(l, app, process, calls, fake.url());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(app->log.wait_for_exit());
  auto lines = app->log.lines("stderr");
  auto out = app->log.lines("stdout");
  lines.insert(lines.end(), out.begin(), out.end());
  EXPECT_TRUE(in_order(lines, {
      "[Tolva online] Vastrel sign-in failed: no_account",
      "Now Vastrel refused",
      "Vastrel lists ?#0 signed in false refusal 'no_account'",
      "[Tolva menu] Quit Game chosen",
  }));
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// The Quit Game entry of the patched main menu, which ends the fixture game.
const char* const kQuit = "body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0\n";

// The options that hand the game the stand-in service `toml` describes.
std::string stand_in(const Launcher& l, const std::string& toml) {
  const fs::path service = l.root / "vastrel.toml";
  runtime::testing::write(service, toml);
  return "vastrel_stand_in = \"" + service.string() + "\"\n";
}

// Plays `script` and then Quit as the installed game's calls, `options` in tolva.toml.
std::vector<std::string> play_calls(Launcher& l, const std::shared_ptr<runtime::testing::FakeApp>& app,
                                    const std::string& script, const std::string& options, bool online) {
  const auto calls = l.root / "test.calls";
  runtime::testing::write(calls, script + kQuit);
  unsetenv("TOLVA_STANDIN_MODULE");
  return play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n" + options, online);
}

// A member of a matchmade match's party in the game program the launcher
// built, with Vastrel live: a match invite that arrives for the party is
// handed to the game on the next tick, two requests before a tick hand over
// one; sent into the match while an invite waits, the party leaves its
// matchmaking and the invite follows the old session's cleanup, or comes
// 2 s later without it; an invite the game drops is taken again 2 s later,
// three times, and the fourth drop leaves the room: the main menu's party
// becomes Local, a Vastrel party is hosted again and the online menu opens.
TEST(ProjectKit, HandsTheMatchsInviteToTheGameWhenItCanTakeIt) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const std::string service = stand_in(l, R"([identity]
gamertag = "Ember Wren"
[rooms]
joined = "H7K2-M9QX"
[match]
host = false
[invites]
member = 1
deliverable = 1
pending = true
)");
  std::string script = fixture_calls_with(R"(class UIScene_FrontEnd Object
class PlayerMatch Object
class DunPartyGame PlayerMatch
class DunOnlineSession Object
function PlayerMatch.OnNoPartialPartyAvailable
function PlayerMatch.CancelPartyMatchmaking
function DunOnlineSession.DelayedGameSessionDelete
function UIScene_FrontEnd.FilterButtonInput ControllerId:int ButtonKeyName:name ButtonKeyNumber:int InputEvent:byte
function UIScene_FrontEnd.DestroyPartyForLocal
function UIScene_FrontEnd.CreateLocalParty
function UIScene_FrontEnd.CreateSystemLinkParty
function DunMenuPC.NotifyInviteFailed
object frontend UIScene_FrontEnd
object partygame DunPartyGame
object session DunOnlineSession
)");
  script += R"(body frontend UIScene_FrontEnd.FilterButtonInput ControllerId=0 ButtonKeyName="XboxTypeS_A" InputEvent=0
body input PlayerInput.PlayerInput DeltaTime=0.016
request invite
request invite
body input PlayerInput.PlayerInput DeltaTime=0.016
body partygame PlayerMatch.OnNoPartialPartyAvailable
body session DunOnlineSession.DelayedGameSessionDelete
body partygame PlayerMatch.OnNoPartialPartyAvailable
body pc DunMenuPC.NotifyInviteFailed
wait 2.1
body input PlayerInput.PlayerInput DeltaTime=0.016
body pc DunMenuPC.NotifyInviteFailed
body pc DunMenuPC.NotifyInviteFailed
body pc DunMenuPC.NotifyInviteFailed
body input PlayerInput.PlayerInput DeltaTime=0.016
)";
  auto lines = play_calls(l, app, script, "vastrel_live = true\n" + service, true);
  ASSERT_TRUE(in_order(lines, {
      "[Tolva online] Vastrel stand-in: DeliverMatchInvite",
      "[Tolva online] Versus online: the match's invite is given to the game",
      "[Tolva online] Vastrel stand-in: DeliverMatchInvite",
      "[Tolva online] Versus online: the match's invite was not there",
      "[Tolva fixture] The game's body of PlayerMatch.CancelPartyMatchmaking runs",
      "[Tolva online] Sent into a match: the party left its matchmaking; the invite follows its session cleanup",
      "[Tolva fixture] The game's body of DunOnlineSession.DelayedGameSessionDelete runs",
      "[Tolva online] Vastrel stand-in: DeliverMatchInvite",
      "[Tolva online] The match's invite is delivered: its session cleanup has run",
      "[Tolva online] Sent into a match: the party left its matchmaking; the invite follows its session cleanup",
      "[Tolva online] The game dropped the match's invite: it is taken again in a moment",
      "[Tolva online] Vastrel stand-in: DeliverMatchInvite",
      "[Tolva online] The match's invite is delivered: no session cleanup came",
      "[Tolva online] Vastrel stand-in: RetryMatchInvite",
      "[Tolva online] The game dropped the match's invite: it is taken again in a moment",
      "[Tolva online] The game dropped the match's invite: it is taken again in a moment",
      "[Tolva online] The host's Live party could not be joined: leaving its room (a matchmade match: an online "
      "party follows, and the menu to search again)",
      "[Tolva online] Vastrel stand-in: Leave",
      "[Tolva fixture] The game's body of DunMenuPC.NotifyInviteFailed runs",
      "[Tolva online] The room failed: the party in the main menu becomes Local",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.DestroyPartyForLocal runs",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.CreateLocalParty runs",
      "[Tolva online] The matchmade match could not be joined: an online party is created again",
      "[Tolva online] Creating the start-up party in the main menu",
      "[Tolva online] Hosting an Joinable party on Vastrel",
      "[Tolva online] Vastrel stand-in: HostGame(",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.CreateSystemLinkParty runs",
      "[Tolva online] The online party is back after a failed match: the online menu opens to search again",
      "[Tolva online] Opening the versus online menu (0)",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("Vastrel stand-in: DeliverMatchInvite"), 4) << "two requests before a tick make one delivery";
  EXPECT_EQ(count("Vastrel stand-in: RetryMatchInvite"), 1) << "the later drops were not 2 s old when the game ended";
  EXPECT_EQ(count("The game's body of DunMenuPC.NotifyInviteFailed runs"), 1) << "a retried drop is not the game's";
  EXPECT_EQ(count("The game's body of PlayerMatch.OnNoPartialPartyAvailable runs"), 0);
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}


// The host and party leader of a matchmade match in the game program the
// launcher built, with Vastrel live: the versus online menu's lobbies of the
// Survival playlist (through the game's own Survival selection, private and
// simulated) and of the Hunt playlist (whose selection this game lacks: set up
// as Versus'); the lobby's map vote of a playlist match through the pre-game
// GRI's first and last match-mode compares, once each; the host that did
// nothing is warned, and back once it uses the keyboard; once the game sends
// it back from the lobby on its own, the match ends on Vastrel and the online
// menu opens to search again; and the host that chooses to leave the lobby
// goes back to the main menu by itself, which leaves no choice behind for
// the next return the game makes on its own.
TEST(ProjectKit, LeadsTheMatchmadeLobbyAsItsHost) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const std::string service =
      stand_in(l, "[identity]\ngamertag = \"Ember Wren\"\n[match]\nhost = true\nparty_leader = true\n");
  // The function's bytecode compares its MatchModeIdx with the playlist mode 4 twice.
  auto compares = [](const std::string& function) {
    const std::string compare = "0x9A 0x00 word:0 word:@DunPreGameGRI." + function + ".MatchModeIdx 0x2C 0x04";
    return "code DunPreGameGRI." + function + " " + compare + " 0x0B " + compare + "\n";
  };
  std::string script = fixture_calls_with(R"(class UIScene_FrontEnd Object
class WorldInfo Actor
class DunPartyGame Object
class DunGame_MP Object
class DunPC_MP PlayerController
class DunPreGameGRI Object
class UIScene_PreGameLobby Object
property DunMenuPC.WorldInfo object
property WorldInfo.Game object
property DunPartyGame.CurrMatchMode byte
property DunGame_MP.MaxIdleTime float
property DunPC_MP.WorldInfo object
function UIScene_FrontEnd.FilterButtonInput ControllerId:int ButtonKeyName:name ButtonKeyNumber:int InputEvent:byte
function UIScene_FrontEnd.HandleCustomMatchSelection SelectedGameMode:byte
function UIScene_FrontEnd.LaunchCustomMatch
function UIScene_FrontEnd.HandleSurvivalSelection
function UIScene_FrontEnd.HandleSurvivalAndRaidMatchModeSelection SelectedOption:int bIsSimulating:bool
function DunPreGameGRI.UpdateCountdowns ~MatchModeIdx:byte
function DunPreGameGRI.InitializeMapSelectionInternal MatchModeIdx:byte
function UIScene_PreGameLobby.OnLeaveLobby_Confirmed SelectedInputAlias:name
function DunPC_MP.ReturnToMainMenu
object frontend UIScene_FrontEnd
object world WorldInfo
object partygame DunPartyGame
object matchworld WorldInfo
object matchgame DunGame_MP
object host DunPC_MP
object hostinput PlayerInput host
object pregri DunPreGameGRI
object lobby UIScene_PreGameLobby
set pc.WorldInfo @world
set world.Game @partygame
set matchworld.Game @matchgame
set matchgame.MaxIdleTime 15.5
set host.WorldInfo @matchworld
during UIScene_FrontEnd.HandleSurvivalAndRaidMatchModeSelection params
during UIScene_FrontEnd.HandleCustomMatchSelection params
during DunPreGameGRI.UpdateCountdowns bytecode
during DunPreGameGRI.InitializeMapSelectionInternal bytecode
)");
  script += compares("UpdateCountdowns") + compares("InitializeMapSelectionInternal");
  script += R"(body frontend UIScene_FrontEnd.FilterButtonInput ControllerId=0 ButtonKeyName="XboxTypeS_A" InputEvent=0
request lobby 16
body input PlayerInput.PlayerInput DeltaTime=0.016
show partygame+0x60
request lobby 17
body input PlayerInput.PlayerInput DeltaTime=0.016
body pregri DunPreGameGRI.UpdateCountdowns
body pregri DunPreGameGRI.UpdateCountdowns
body pregri DunPreGameGRI.InitializeMapSelectionInternal MatchModeIdx=4
body hostinput PlayerInput.PlayerInput DeltaTime=0.016
wait 0.6
body hostinput PlayerInput.PlayerInput DeltaTime=0.016
key W down
pad
key W up
body hostinput PlayerInput.PlayerInput DeltaTime=0.016
body host DunPC_MP.ReturnToMainMenu
body input PlayerInput.PlayerInput DeltaTime=0.016
body lobby UIScene_PreGameLobby.OnLeaveLobby_Confirmed SelectedInputAlias="AcceptLeave"
body hostinput PlayerInput.PlayerInput DeltaTime=0.016
body host DunPC_MP.ReturnToMainMenu
)";
  auto lines = play_calls(l, app, script, "vastrel_live = true\n" + service, true);
  const std::string first = "9A 00 00 00 00 00 ", patched = " 2C FF 0B 9A", kept = " 2C 04 0B 9A";
  ASSERT_TRUE(in_order(lines, {
      "[Tolva online] Vastrel stand-in: HoldNextMatch",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.HandleSurvivalSelection runs",
      "[Tolva fixture] The game's body runs UIScene_FrontEnd.HandleSurvivalAndRaidMatchModeSelection(SelectedOption=1, "
      "bIsSimulating=true)",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.LaunchCustomMatch runs",
      "[Tolva online] The party opens a matchmade lobby of playlist 16",
      "[Tolva fixture] partygame+0x60 = 0x02000000",
      "[Tolva online] Survival's and Hunt's selection functions were not found: the lobby is set up as Versus'",
      "[Tolva fixture] The game's body runs UIScene_FrontEnd.HandleCustomMatchSelection(SelectedGameMode=0)",
      "[Tolva online] The party opens a matchmade lobby of playlist 17",
      "[Tolva online] UpdateCountdowns: a playlist match's lobby votes",
      "[Tolva fixture] The game's body of DunPreGameGRI.UpdateCountdowns runs the bytecode " + first,
      "[Tolva online] InitializeMapSelectionInternal: a playlist match's lobby votes",
      "[Tolva fixture] The game's body of DunPreGameGRI.InitializeMapSelectionInternal runs the bytecode " + first,
      "[Tolva online] Hosting a matchmade match: idle after 16 s with nothing done",
      "[Tolva online] The match's host has done nothing for 1 s of 16: warned",
      "[Tolva online] The idle host is back (0 s idle)",
      "[Tolva online] The game sends the player back to the main menu from a matchmade lobby or match",
      "[Tolva online] Vastrel stand-in: MatchLost",
      "[Tolva fixture] The game's body of DunPC_MP.ReturnToMainMenu runs",
      "[Tolva online] Vastrel stand-in: EndMatch",
      "[Tolva online] Back in the main menu after the matchmade lobby closed: the online menu opens to search again",
      "[Tolva online] Opening the versus online menu (0)",
      "[Tolva online] The player chose to leave the lobby",
      "[Tolva online] The matchmade lobby's host leaves it: back to the main menu by itself",
      "[Tolva fixture] The game's body of DunPC_MP.ReturnToMainMenu runs",
      // The next lobby the game closes on its own is lost again: the leave chosen before was that one.
      "[Tolva online] The game sends the player back to the main menu from a matchmade lobby or match",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  auto bytecode = [&](const std::string& function) {
    auto line = std::ranges::find_if(lines, [&](const std::string& s) { return s.find(function + " runs the bytecode") != std::string::npos; });
    return line == lines.end() ? std::string() : line->substr(line->find("bytecode ") + 9);
  };
  // The first compare of the countdowns is patched, the last of the map selection.
  EXPECT_NE(bytecode("UpdateCountdowns").find(patched), std::string::npos) << bytecode("UpdateCountdowns");
  EXPECT_TRUE(bytecode("UpdateCountdowns").ends_with(" 2C 04")) << bytecode("UpdateCountdowns");
  EXPECT_NE(bytecode("InitializeMapSelectionInternal").find(kept), std::string::npos);
  EXPECT_TRUE(bytecode("InitializeMapSelectionInternal").ends_with(" 2C FF"));
  EXPECT_EQ(count("a playlist match's lobby votes"), 2) << "each function is patched once";
  EXPECT_EQ(count("The game's body of UIScene_PreGameLobby.OnLeaveLobby_Confirmed runs"), 0) << "the host leaves by itself";
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

// A member of a Vastrel room in the game program the launcher built, online:
// asked to join the room's party, the game's System Link browser opens and
// its search runs again while it finds nothing, until the host's party is
// found and joined; the party panel's title, drawn before the room's party
// type was known, is drawn again with the room's type in place of System
// Link's; asked again, four searches find nothing and the room is left.
TEST(ProjectKit, JoinsTheRoomsPartyThroughTheGamesSystemLinkSearch) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const std::string service = stand_in(l, "[identity]\ngamertag = \"Ember Wren\"\n[rooms]\njoined = \"H7K2-M9QX\"\n");
  // The title's compares of the party type with System Link's (3) and Joinable's (1).
  const std::string party_type = "word:0 word:@UIWidget_SmallPartyPanel.CurrPartyType 0x38 0x3A 0x24";
  std::string script = fixture_calls_with(R"(class UIScene_FrontEnd Object
class UIScene_SystemLink Object
class UIWidget_SmallPartyPanel Object
property UIWidget_SmallPartyPanel.CurrPartyType byte
function UIScene_FrontEnd.FilterButtonInput ControllerId:int ButtonKeyName:name ButtonKeyNumber:int InputEvent:byte
function UIScene_FrontEnd.AttemptSystemLinkTransition
function UIScene_SystemLink.OnFindOnlineGamesComplete
function UIScene_SystemLink.RefreshSearch
function UIScene_SystemLink.Callback_OnJoinSelected
function UIWidget_SmallPartyPanel.UpdatePanelTitle
object frontend UIScene_FrontEnd
object systemlink UIScene_SystemLink
object panel UIWidget_SmallPartyPanel
during UIWidget_SmallPartyPanel.UpdatePanelTitle bytecode
)");
  script += "code UIWidget_SmallPartyPanel.UpdatePanelTitle " + party_type + " 0x03 0x0B " + party_type + " 0x01\n";
  script += R"(body frontend UIScene_FrontEnd.FilterButtonInput ControllerId=0 ButtonKeyName="XboxTypeS_A" InputEvent=0
body panel UIWidget_SmallPartyPanel.UpdatePanelTitle
request join
body input PlayerInput.PlayerInput DeltaTime=0.016
body input PlayerInput.PlayerInput DeltaTime=0.016
body systemlink UIScene_SystemLink.OnFindOnlineGamesComplete
set systemlink+0x424 2
body systemlink UIScene_SystemLink.OnFindOnlineGamesComplete
body systemlink UIScene_SystemLink.OnFindOnlineGamesComplete
set systemlink+0x424 0
request join
body input PlayerInput.PlayerInput DeltaTime=0.016
body systemlink UIScene_SystemLink.OnFindOnlineGamesComplete
body systemlink UIScene_SystemLink.OnFindOnlineGamesComplete
body systemlink UIScene_SystemLink.OnFindOnlineGamesComplete
body systemlink UIScene_SystemLink.OnFindOnlineGamesComplete
body input PlayerInput.PlayerInput DeltaTime=0.016
)";
  auto lines = play_calls(l, app, script, service, true);
  const std::string title = "[Tolva fixture] The game's body of UIWidget_SmallPartyPanel.UpdatePanelTitle runs the bytecode ";
  ASSERT_TRUE(in_order(lines, {
      title + "00 00 00 00 ",
      "[Tolva online] Opening the System Link browser to join the room's party",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.AttemptSystemLinkTransition runs",
      title + "00 00 00 00 ",
      "[Tolva fixture] The game's body of UIScene_SystemLink.OnFindOnlineGamesComplete runs",
      "[Tolva online] No party in the room yet; searching again",
      "[Tolva fixture] The game's body of UIScene_SystemLink.RefreshSearch runs",
      "[Tolva online] Joining the room's party (2 found)",
      "[Tolva fixture] The game's body of UIScene_SystemLink.Callback_OnJoinSelected runs",
      "[Tolva online] Opening the System Link browser to join the room's party",
      "[Tolva online] No party in the room yet; searching again",
      "[Tolva online] No party in the room yet; searching again",
      "[Tolva online] No party in the room yet; searching again",
      "[Tolva online] No party found in the room; leaving it",
      "[Tolva online] Vastrel stand-in: Leave",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  auto drawn = [&](int n) {
    std::vector<std::string> titles;
    for (const auto& line : lines)
      if (auto at = line.find(title); at != std::string::npos) titles.push_back(line.substr(at + title.size()));
    return n < static_cast<int>(titles.size()) ? titles[n] : std::string();
  };
  // The game's own title first; then System Link's compare never matches and Joinable's is System Link's.
  EXPECT_NE(drawn(0).find(" 24 03 0B "), std::string::npos) << drawn(0);
  EXPECT_TRUE(drawn(0).ends_with(" 24 01")) << drawn(0);
  EXPECT_NE(drawn(1).find(" 24 FF 0B "), std::string::npos) << drawn(1);
  EXPECT_TRUE(drawn(1).ends_with(" 24 03")) << drawn(1);
  EXPECT_EQ(count(title), 2) << "drawn again once, for the room's type";
  EXPECT_EQ(count("searching again"), 4);
  EXPECT_EQ(count("The game's body of UIScene_SystemLink.OnFindOnlineGamesComplete runs"), 7);
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

// A host migration in the game program the launcher built, of a match whose
// replication info holds fixed-size arrays: each element is saved as a value
// of its own, named by its index, up to the sixteenth; once the round is in
// progress again the changed elements are given back by name, but never one
// of the players alive on a team.
TEST(ProjectKit, GivesTheSavedRoundsArraysBackElementByElement) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(class Package Object
class Info Actor
class WorldInfo Info
class DunGRI Info
class DunGameMP_Base Info
property WorldInfo.GRI object
property DunGRI.WorldInfo object
property DunGRI.GameStatus int replicated
property DunGRI.RoundScores int[20] replicated
property DunGRI.Streaks byte[3] replicated
property DunGRI.NumPlayersAliveOnTeam int[2] replicated
property DunGameMP_Base.GameReplicationInfo object
function WorldInfo.Tick DeltaTime:float
function WorldInfo.BeginHostMigration
function DunGRI.PostBeginPlay
function DunGRI.UpdateGRI
function DunGameMP_Base.InitGameReplicationInfo
function DunGameMP_Base.SetGameRules
object MP_Harbor Package
object world WorldInfo MP_Harbor
object matchgri DunGRI
object game DunGameMP_Base
set world.GRI @matchgri
set matchgri.WorldInfo @world
set game.GameReplicationInfo @matchgri
)");
  script += R"(body matchgri DunGRI.PostBeginPlay
set matchgri.GameStatus 3
set matchgri.RoundScores[3] 7
set matchgri.RoundScores[15] 9
set matchgri.RoundScores[17] 11
set matchgri.Streaks[2] 5
set matchgri.NumPlayersAliveOnTeam[1] 4
call world WorldInfo.BeginHostMigration from WorldInfo.Tick
set matchgri.GameStatus 1
set matchgri.RoundScores[3] 0
set matchgri.RoundScores[15] 0
set matchgri.RoundScores[17] 0
set matchgri.Streaks[2] 0
set matchgri.NumPlayersAliveOnTeam[1] 0
during DunGameMP_Base.InitGameReplicationInfo body matchgri DunGRI.UpdateGRI
body game DunGameMP_Base.InitGameReplicationInfo
set matchgri.GameStatus 3
body input PlayerInput.PlayerInput DeltaTime=0.016
wait 1.1
body input PlayerInput.PlayerInput DeltaTime=0.016
)";
  auto lines = play_calls(l, app, script, "vastrel_live = true\n", true);
  ASSERT_TRUE(in_order(lines, {
      "[Tolva online] Host migration turned on for MP_Harbor",
      // GameStatus, 16 of RoundScores' 20, Streaks' 3 and NumPlayersAliveOnTeam's 2.
      "[Tolva online] Host migration: the round saved (22 values of the GRI, 0 teams)",
      "[Tolva online] Host migration: the new host restores the match",
      "[Tolva online] Host migration: the round given back, GRI: RoundScores[3] 00000000->00000007; RoundScores[15] "
      "00000000->00000009; Streaks[2] 00000000->00000005;",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("RoundScores[17]"), 0) << "past the sixteenth element nothing is saved";
  EXPECT_EQ(count("NumPlayersAliveOnTeam["), 0) << "the players alive are the new host's own";
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

// A debug script's probes in the game program the launcher built: a travel
// to the level the game is on arrives once the world's clock goes back at
// the same address (the level loaded anew), and with no menu scene open the
// screens listed are the game's movies still open, not one that closed.
TEST(ProjectKit, SeesTheLevelLoadedAnewAndTheMoviesOpenForADebugScript) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path debug = l.root / "debug script";
  const fs::path out = l.root / "debug-out";  // a fixture word holds no space
  runtime::testing::write(debug / "reload.txt", "wait_loaded timeout=20\ntravel DunGame_P_Harbor\ncapture travelled\n"
                                                "wait_loaded timeout=20\nlist_screens\ncapture loaded\n");
  setenv("TOLVA_DEBUG_SCRIPT", (debug / "reload.txt").c_str(), 1);
  setenv("TOLVA_DEBUG_OUTPUT", out.c_str(), 1);
  struct Unset {
    ~Unset() {
      unsetenv("TOLVA_DEBUG_SCRIPT");
      unsetenv("TOLVA_DEBUG_OUTPUT");
    }
  } unset;
  std::string script = fixture_calls_with(R"(class Package Object
class WorldInfo Actor
class GFxMoviePlayer Object
class DunGFxMoviePlayer GFxMoviePlayer
class DunGFxHud DunGFxMoviePlayer
class DunGFxMapScreen DunGFxMoviePlayer
class DunViewportClient Object
class DunUIController Object
class DunSceneClient Object
property WorldInfo.TimeSeconds float
property DunMenuPC.WorldInfo object
property LocalPlayer.ViewportClient object
property DunViewportClient.UIController object
property DunUIController.SceneClient object
property DunSceneClient.ActiveScenes array
function WorldInfo.ServerTravel URL:string bAbsolute:bool
function GFxMoviePlayer.WidgetInitialized
function GFxMoviePlayer.OnClose
object DunGame_P_Harbor Package
object harborworld WorldInfo DunGame_P_Harbor
object hud DunGFxHud
object mapscreen DunGFxMapScreen
object viewport DunViewportClient
object uicontroller DunUIController
object sceneclient DunSceneClient
set harborworld.TimeSeconds 120.0
set pc.WorldInfo @harborworld
set player.ViewportClient @viewport
set viewport.UIController @uicontroller
set uicontroller.SceneClient @sceneclient
)");
  script += "body hud GFxMoviePlayer.WidgetInitialized\n"
            "body mapscreen GFxMoviePlayer.WidgetInitialized\n"
            "body mapscreen GFxMoviePlayer.OnClose\n"
            "until exists:" + (out / "travelled.ppm").string() + " 30 body input PlayerInput.PlayerInput DeltaTime=0.05\n"
            "set harborworld.TimeSeconds 3.5\n"
            // The outcome comes after the last capture, and the game must not quit before it.
            "until exists:" + (out / "outcome.json").string() + " 30 body input PlayerInput.PlayerInput DeltaTime=0.05\n";
  auto lines = play_calls(l, app, script, "", false);
  ASSERT_TRUE(in_order(lines, {
      "ServerTravel 'DunGame_P_Harbor' from 'DunGame_P_Harbor'",
      "[Tolva debug script] Captured " + (out / "travelled.ppm").string(),
      "[Tolva debug script] Screens open (top last): hud (DunGFxHud)",
      "[Tolva debug script] Captured " + (out / "loaded.ppm").string(),
      "[Tolva menu] Quit Game chosen",
  }));
  const std::string outcome = runtime::testing::read(out / "outcome.json");
  EXPECT_NE(outcome.find(R"("passed": true)"), std::string::npos) << outcome;
  EXPECT_EQ(count_lines(lines, "mapscreen"), 0) << "a movie that closed is no screen open";
  EXPECT_EQ(count_lines(lines, "[Tolva fixture] line"), 0);
}

// A live change of the image scaling in the game's video options, in the game
// program the launcher built: with the null graphics system's bilinear only,
// no value makes the sharpness row appear, so the list stays as it is; once
// the graphics offers cas and fsr, a change that shows or hides that row
// rebuilds the list through the game's own PopulateOptionsList with the
// selection on the changed row (its "selectedIndex" 0.0 replaced for that call
// only), while a change that keeps the rows, or of the sharpness, does not.
TEST(ProjectKit, RebuildsTheGamesOptionsListWhenALiveChangeShowsOrHidesARow) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(class UIScene_Options Object
function UIScene_Options.Callback_TVTypeWasChanged Value:float
function UIScene_Options.Callback_GammaWasChanged Value:float
function UIScene_Options.PopulateOptionsList
object options UIScene_Options
set options+0x404 0x01000000
code UIScene_Options.PopulateOptionsList 0x1F "selectedIndex" 0x1E word:0 0x04 0x0B 0x53
during UIScene_Options.Callback_TVTypeWasChanged body options UIScene_Options.PopulateOptionsList
during UIScene_Options.PopulateOptionsList bytecode
)");
  script += R"(body options UIScene_Options.Callback_TVTypeWasChanged Value=2.0
body options UIScene_Options.Callback_GammaWasChanged Value=0.5
effects bilinear cas fsr
body options UIScene_Options.Callback_TVTypeWasChanged Value=2.0
body options UIScene_Options.Callback_GammaWasChanged Value=0.5
body options UIScene_Options.Callback_TVTypeWasChanged Value=1.0
body options UIScene_Options.Callback_TVTypeWasChanged Value=0.0
body options UIScene_Options.PopulateOptionsList
)";
  const std::string populate = "[Tolva fixture] The game's body of UIScene_Options.PopulateOptionsList runs the bytecode "
                               "1F 73 65 6C 65 63 74 65 64 49 6E 64 65 78 00 1E ";
  const std::string row_15 = populate + "41 70 00 00 04 0B 53";  // 15.0
  auto lines = play_calls(l, app, script, "", false);
  ASSERT_TRUE(in_order(lines, {
      "[Tolva fixture] The game's body of UIScene_Options.Callback_GammaWasChanged runs",
      "[Tolva fixture] The graphics system scales the picture with bilinear, cas, fsr",
      "[Tolva options] present_effect = fsr",
      row_15,
      "[Tolva options] List rebuilt with 19 rows, selection on row 15",
      "[Tolva options] upscaling_sharpness = 0.50",
      "[Tolva options] present_effect = cas",
      "[Tolva options] present_effect = bilinear",
      row_15,
      "[Tolva options] List rebuilt with 18 rows, selection on row 15",
      populate + "00 00 00 00 04 0B 53",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("[Tolva options] present_effect = "), 3) << "bilinear only: the first change stays bilinear";
  EXPECT_EQ(count("List rebuilt"), 2) << "only the changes that show or hide the sharpness rebuild";
  EXPECT_EQ(count("Callback_TVTypeWasChanged runs"), 2) << "the rebuilds, never the game's own body";
  EXPECT_EQ(count("Callback_GammaWasChanged runs"), 1) << "the hidden sharpness's change is the game's";
  EXPECT_EQ(count("PopulateOptionsList not found"), 0);
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}
}  // namespace
}  // namespace tolva
