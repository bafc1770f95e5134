// The game program reads the runtime settings file through its flag
// registry; what the launcher writes must arrive there unchanged.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "rex/cvar.h"
#include "rex/sdk_flags.h"
#include "rex/testing/cvar_registry.h"
#include "settings/settings.h"

// Flags of the game program that the SDK layer doesn't register itself.
REX_DEFINE_FLAG(std::string, gpu_plugin, "null", "GPU", "Graphics plugin");
REX_DEFINE_FLAG(std::string, render_resolution, "auto", "Tolva/Graphics", "Render resolution");
REX_DEFINE_FLAG(double, frame_rate_limit, 60.0, "Tolva/Graphics", "Frame rate limit");

namespace tolva::settings {
namespace {

using namespace testing;

TEST(GameProgramConfig, LoadsTheLaunchersRuntimeFileUnchanged) {
  rex::cvar::testing::ResetRegistry();
  TempDir dir;
  const SettingsPaths paths{dir / "runtime/tolva.toml", dir / "launcher.toml", dir / "saves"};
  // The in-game menu's own keys stay readable beside the launcher's.
  write_file(paths.runtime_settings, "# menu\nframe_rate_limit = 144\n[log_levels]\ngpu = \"debug\"\n");

  Settings s;
  s.game_folder = "/games/Dunmere 3 \"GOTY\"\\disc\none";
  s.user_name = "  Zoë 名前 = [x] # not a comment ";
  s.fullscreen = true;
  s.graphics.render_resolution = "2560x1440";
  s.game_language = "POL";
  s.account = "local";
  s.overlay_key = "f9";
  ASSERT_TRUE(paths.save(s));

  ASSERT_TRUE(rex::cvar::LoadConfig(paths.runtime_settings));
  EXPECT_EQ(FLAGS_game_data_root_storage_(), *s.game_folder);
  EXPECT_EQ(FLAGS_user_name_storage_(), "Zoë 名前 = [x] # not a comment");
  EXPECT_TRUE(FLAGS_fullscreen_storage_());
  EXPECT_EQ(FLAGS_render_resolution_storage_(), "2560x1440");
  EXPECT_EQ(FLAGS_user_language_storage_(), 11);
  EXPECT_EQ(FLAGS_user_country_storage_(), 82);
  EXPECT_EQ(FLAGS_network_mode_storage_(), "system_link");
  EXPECT_EQ(FLAGS_bind_vastrel_overlay_storage_(), "F9");
  EXPECT_EQ(FLAGS_gpu_plugin_storage_(), "xenos");
  EXPECT_EQ(FLAGS_frame_rate_limit_storage_(), 144.0);

  // And the launcher reads back what it wrote.
  const auto loaded = paths.load();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->game_folder, s.game_folder);
  EXPECT_EQ(loaded->user_name, "Zoë 名前 = [x] # not a comment");
  rex::cvar::testing::ResetRegistry();
}

}  // namespace
}  // namespace tolva::settings
