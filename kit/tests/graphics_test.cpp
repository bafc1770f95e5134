// The graphics hooks and the SDK layer's null graphics system in the game
// program the launcher built.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>

#include "game_program.h"
#include "toolchain/compiler.h"

namespace tolva {
namespace {

using namespace game_program;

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
