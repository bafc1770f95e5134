// The project's own kit: its stand-in generator, and the whole road from a
// game folder to a running game program, through the commands' bodies with
// the real compiler search and the real clang; the player's program, its
// first input and its restart.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "builder/compile.h"
#include "builder/kit.h"
#include "builder/text.h"
#include "diagnostics/sessions.h"
#include "dlc/dlc.h"
#include "game_program.h"
#include "host_env/command.h"
#include "runtime_status/launch.h"
#include "runtime_status/runtime_install.h"
#include "toolchain/compiler.h"

namespace tolva {
namespace {

using namespace game_program;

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

// The child's error stream until `wanted` matches it (or minutes have
// passed, for a child that hangs); then the child is asked to end.
std::string error_stream_until(os::Child& child, const std::regex& wanted) {
  std::string err;
  pollfd stream{child.stderr_fd(), POLLIN, 0};
  for (auto end = std::chrono::steady_clock::now() + std::chrono::minutes(4);
       !std::regex_search(err, wanted) && std::chrono::steady_clock::now() < end;) {
    if (::poll(&stream, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(stream.fd, buffer, sizeof buffer);
    if (n <= 0) break;
    err.append(buffer, static_cast<std::size_t>(n));
  }
  ::kill(child.pid(), SIGINT);
  if (auto rest = child.wait_with_output(std::chrono::minutes(1))) err += rest->err;
  return err;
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
  // However slow its start (the sanitizers' build takes seconds), the game
  // runs until its first reading, then is asked to end.
  static const std::regex reading(R"(\[Tolva memtrace\] t=[1-9][0-9]*s .* fps=([0-9]+))");
  auto traced = os::Command((l.runtime() / "tolva").string())
                    .arg("--kitobj018=true")
                    .arg("--kitobj018_interval=5")
                    .args(args)
                    .stdin_to(os::Stdio::null)
                    .stdout_to(os::Stdio::null)
                    .stderr_to(os::Stdio::pipe)
                    .spawn();
  ASSERT_TRUE(traced) << traced.error();
  const std::string err = error_stream_until(*traced, reading);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(err, m, reading)) << err;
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
