#include "game_app.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "app_identity.h"
#include "common/files.h"
#include "common/folder_lock.h"
#include "dlc/content_install.h"
#include "gpu_list.h"
#include "graphics/achievement_export.h"
#include "graphics/achievement_toast.h"
#include "patch/maker.h"
#include "rex/cvar.h"
#include "rex/filesystem.h"
#include "rex/flag_defaults.h"
#include "rex/logging.h"
#include "debug/debug_script.h"
#include "dlc/achievements.h"
#include "debug/frame_capture.h"
#include "debug/pilot_notice.h"
#include "debug/runtime_commands.h"
#include "input/input.h"
#include "menu/pc_options.h"
#include "menu/render_settings.h"
#include "menu/settings_writer.h"
#include "menu_dialogs/menu_dialogs.h"
#include "menu_patches/menu_patches.h"
#include "online/menu_input.h"
#include "online/online_dialogs.h"
#include "online/sound_playback.h"
#include "online/room_overlay.h"
#include "perf_overlay.h"
#include "prompts/button_prompts.h"
#include "perf_stats.h"
#include "relaunch.h"
#include "rex/sdk_flags.h"
#include "rex/system/xam/vastrel.h"
#include "script/script.h"
#include "shader_compile_overlay.h"
#include "shader_precompile.h"

namespace tolva {
namespace {

// Draws nothing: opens the shader notice whenever the graphics system starts
// compiling and none is showing, so every compile during play gets one.
class ShaderNoticeWatch final : public rex::ui::ImGuiDialog {
 public:
  ShaderNoticeWatch(rex::ui::ImGuiDrawer* drawer, std::function<void()> open_notice)
      : ImGuiDialog(drawer), open_notice_(std::move(open_notice)) {}
  // Frames come from the game's presents; the watch asks for none of its own.
  bool NeedsContinuousPaint() const override { return false; }
  void OnDraw(ImGuiIO&) override { open_notice_(); }

 private:
  std::function<void()> open_notice_;
};

}  // namespace

GameApp::GameApp(rex::ui::WindowedAppContext& ctx) : ReXApp(ctx, kName, GeneratedImageInfo(), "") {
  // A new player plays in full screen: the launcher's first settings say so,
  // and the menus' Defaults and tolva.default.toml follow them. A run without
  // any settings file still opens a window.
  rex::cvar::SetRegisteredDefault("fullscreen", "true");
}

GameApp::~GameApp() = default;

REX_DEFINE_FLAG(std::string, write_flag_defaults, "", "Tolva",
                "Write every setting with its description and default into this file (tolva.default.toml), then exit");

namespace {

// The defaults file comes from the program itself, so it lists exactly the
// settings this build registers.
int WriteFlagDefaults(const std::filesystem::path& path) {
  if (auto written = common::write_atomically(path, rex::cvar::DefaultsFileText()); !written) {
    std::fprintf(stderr, "Cannot write %s: %s\n", written.error().path.c_str(),
                 written.error().error.message().c_str());
    return 1;
  }
  return 0;
}

// The one-shot run the command line asks for, by a short name; null for a game run.
const char* OneShotMode() {
  if (!FLAGS_write_flag_defaults_storage_().empty()) return "defaults";
  if (dlc::ContentInstallRequested()) return "install";
  if (dlc::DlcPatchRequested()) return "patch";
  if (AchievementExportRequested()) return "achievements";
  if (GpuListRequested()) return "gpus";
  return nullptr;
}

// Whether the settings file beside the program names the game but no saves
// folder, so that a start from the desktop without options is refused. Read
// ahead of the options it sets, which apply just before the log starts.
bool SavesFolderUnknown() {
  const auto file = rex::filesystem::GetExecutableFolder() / (std::string(GameApp::kName) + ".toml");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  try {
    const toml::table table = toml::parse_file(file.string());
    return !table["game_data_root"].value_or(std::string()).empty() &&
           table["user_data_root"].value_or(std::string()).empty();
  } catch (const toml::parse_error&) {
    return false;  // a broken file applies nothing
  }
}

// The launcher's diagnostics tell a run of the game from a start that failed
// early by this line: the service's gamertag once signed in, else the local name.
void LogActiveGamertag() {
  const auto identity = rex::system::xam::vastrel::GetIdentity();
  std::string name = identity.known ? identity.gamertag : FLAGS_user_name_storage_();
  name.erase(0, name.find_first_not_of(" \t"));
  name.erase(name.find_last_not_of(" \t") + 1);
  rex::log::core()->info("[Tolva] Active gamertag: {}", name.empty() ? "User" : name);
}

// Held for as long as the game runs; the kernel drops them when it ends.
common::HeldLock g_saves_lock;
common::HeldLock g_runtime_lock;

// The lock the launcher took and handed on, or -1; taken out of the
// environment so nothing the game starts sees it.
int TakeHandedSavesLock() {
  const char* text = std::getenv(common::kSavesLockFdVariable);
  int fd = -1;
  if (text && *text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end == '\0' && value > 2 && value < 1 << 20 && ::fcntl(static_cast<int>(value), F_GETFD) >= 0)
      fd = static_cast<int>(value);
  }
  ::unsetenv(common::kSavesLockFdVariable);
  return fd;
}

// One game per saves folder, however it was started: a second one ends here,
// before it opens a save. The runtime folder's lock is shared among games and
// keeps a build or an install from replacing the program under them.
bool HoldGameFolders(const std::filesystem::path& saves) {
  spdlog::logger* log = rex::log::core();
  std::error_code ec;
  std::filesystem::create_directories(saves, ec);
  const int handed = TakeHandedSavesLock();
  auto lock = common::take_saves_lock(saves, handed);
  // Only a handed lock is closed here: a stale number may name a file of the game's own.
  if (lock && lock->adopted) ::close(handed);
  if (!lock) {
    if (lock.error().busy) {
      std::fprintf(stderr, "Dunmere 3 is already running on the saves folder %s\n", saves.c_str());
      if (log) log->error("[Tolva] Already running on the saves folder {}: this start ends", saves.string());
    } else {
      std::fprintf(stderr, "Dunmere 3 cannot lock the saves folder %s (%s), so it does not start: another game could share it\n",
                   saves.c_str(), lock.error().text.c_str());
      if (log) log->error("[Tolva] The saves folder cannot be locked: {}", lock.error().text);
    }
    return false;
  }
  if (lock->stand_in && log) log->warn("[Tolva] The saves folder cannot hold its lock: {}", *lock->stand_in);
  g_saves_lock = std::move(lock->lock);

  // Only a runtime folder the launcher builds into has the lock file.
  std::filesystem::path runtime_lock = rex::filesystem::GetExecutableFolder();
  if (!runtime_lock.has_filename()) runtime_lock = runtime_lock.parent_path();
  runtime_lock.replace_extension("lock");
  auto shared = common::lock_file(runtime_lock, false, false);
  if (shared) {
    g_runtime_lock = *std::move(shared);
  } else if (shared.error().busy) {
    std::fprintf(stderr, "Dunmere 3 is being built or installed: start it again once that is done\n");
    if (log) log->error("[Tolva] A build or an install holds {}: this start ends", runtime_lock.string());
    return false;
  } else if (shared.error().text != "missing" && log) {
    log->warn("[Tolva] The runtime folder's lock cannot be taken: {}", shared.error().text);
  }
  return true;
}

}  // namespace

void GameApp::OnPrepareEnvironment() {
  // A relaunched instance starts once the one that started it has gone.
  WaitForRelaunchingProcess();
  SetAppIdentifier();
}

bool GameApp::SetupEnvironment() {
  // A one-shot run logs apart, so the player's last game log stays as it was.
  if (const char* mode = OneShotMode(); mode && FLAGS_log_file_storage_().empty()) {
    const auto file = rex::filesystem::GetExecutableFolder() / "logs" / "tools" / (std::string(kName) + "_" + mode + ".log");
    rex::cvar::SetFlag("log_file", file.string(), rex::cvar::FlagSource::kCommandLine);
  }
  const bool folders_given = !FLAGS_game_data_root_storage_().empty() || !FLAGS_user_data_root_storage_().empty();
  // A start refused below writes its reason apart too: a run log of its own
  // would count among the runs' logs kept and push a real one out.
  const bool refused = !folders_given && !StartedByLauncher() && SavesFolderUnknown();
  if (refused && FLAGS_log_file_storage_().empty()) {
    const auto file = rex::filesystem::GetExecutableFolder() / "logs" / "tools" / (std::string(kName) + "_refused.log");
    rex::cvar::SetFlag("log_file", file.string(), rex::cvar::FlagSource::kCommandLine);
  }
  if (!ReXApp::SetupEnvironment()) return false;
  if (RunOneShot()) return false;
  // Started without the launcher (its desktop entry): the settings file names
  // the game, but only the launcher knows the player's saves folder until it
  // has written it there; another folder would look like lost saves.
  if (!folders_given && !StartedByLauncher() && !FLAGS_game_data_root_storage_().empty() &&
      FLAGS_user_data_root_storage_().empty()) {
    std::fputs("Dunmere 3 is started from the Tolva launcher: the saves folder is not known yet.\n", stderr);
    if (spdlog::logger* log = rex::log::core())
      log->error("[Tolva] Not started: {} names no saves folder; start Dunmere 3 from the Tolva launcher",
                 config_path().string());
    rex::FlushLogging();
    return false;
  }
  return HoldGameFolders(user_data_root());
}

bool GameApp::RunOneShot() {
  // The roots as given: an install without a saves folder is refused, not sent to a default one.
  const std::filesystem::path game = FLAGS_game_data_root_storage_();
  int code = 0;
  if (!FLAGS_write_flag_defaults_storage_().empty()) {
    code = WriteFlagDefaults(FLAGS_write_flag_defaults_storage_());
  } else if (dlc::ContentInstallRequested()) {
    code = dlc::InstallContent(game, FLAGS_user_data_root_storage_());
  } else if (dlc::DlcPatchRequested()) {
    code = dlc::MakeDlcPatch(game);
  } else if (AchievementExportRequested()) {
    code = ExportAchievements(game);
  } else if (GpuListRequested()) {
    code = PrintGpuList();
  } else {
    return false;
  }
  std::fflush(stdout);
  // The run's own log says how it ended, and is on disk before the process goes.
  if (spdlog::logger* log = rex::log::core()) {
    if (code == 0) log->info("[Tolva] The {} run ended", OneShotMode());
    else log->warn("[Tolva] The {} run failed (exit code {})", OneShotMode(), code);
  }
  rex::FlushLogging();
  app_context().SetExitCode(code);
  return true;
}

void GameApp::HardExit(int code) {
  menu::FlushSettings();
  ReXApp::HardExit(code);
}

void GameApp::OnPreSetup(rex::RuntimeConfig&) {
  SetAppIdentity();
  // The in-game menus write the same settings file the program read.
  menu::SetPcOptionsConfigPath(config_path());
  // The SDK layer's presenter scales the game picture bilinearly only.
  menu::SetUpscalingSupport([](const std::string& effect) { return effect == "bilinear"; });
  // A new sharpening shows at once, even while the game's picture stands still.
  menu::SetSharpnessChangedHandler([this] {
    app_context().CallInUIThread([this] {
      rex::log::core()->info("[Tolva] Image sharpening changed: repainting");
      if (window_) window_->RequestPaint();
    });
  });
  // Before the renderer reads the flags these set.
  menu::ApplyRenderResolution();
  menu::ApplyPresentMode();
}

void GameApp::OnCreateDialogs(rex::ui::ImGuiDrawer* drawer) {
  SetWindowIcon();
  // The debug overlay's guest line counts the frames the present hook stamps.
  SetGuestFrameStats([] { return GuestFrameStats(MonotonicNs()); });
  perf_marker_ = std::make_unique<PerfMarker>();
  perf_overlay_ = std::make_unique<PerfOverlay>(drawer, nullptr, nullptr);
  // The interface sounds take seconds to render; they are ready long before the first is played.
  kitobj034::Prepare();
  online::InstallGameHooks();
  room_overlay_ = new OnlineRoomOverlay(drawer, MenuLanguage(), nullptr, nullptr, &room_overlay_);
  // A sign-in the service refused, as the script hooks noticed it.
  OnlineRoomOverlay::SetRefusalSource(script::TakeRefusalNotice);
}

void GameApp::OnPostSetup() {
  LogActiveGamertag();
  rex::Runtime* rt = runtime();
  rex::input::InputSystem* input = rt ? rt->input_system() : nullptr;
  // The add-on's achievements first: their icons go into the Field Log the menu patches write.
  dlc::RegisterDlcAchievements(user_data_root(), cache_root());
  menu::SetAchievementIconsSource(dlc::AshenVeilAchievementIcons);
  // Before the module launches, so the game's first read of its menus sees the patched bundles.
  menu::InstallMenuPatches(rt);
  // Sign-ins and device notices reach the guest kernel on the UI thread.
  input::InstallPlayerAssignment(rt, [this](input::Task task) { app_context().CallInUIThread(std::move(task)); });
  online_dialogs_ = std::make_unique<online::OnlineDialogs>(
      imgui_drawer_.get(), input, [] { return input::InstalledPlayerAssignment(); },
      [this](online::OnlineDialogs::Task task) { app_context().CallInUIThreadDeferred(std::move(task)); });
  input::InstallOverlayInput(input, [this] { OpenOnlineOverlay(); }, [this] { online_dialogs_->AcceptNotice(); });
  input::InstallMouseLook(input);
  const char* debug_script = std::getenv("TOLVA_DEBUG_SCRIPT");
  input::InstallScriptedPad(input, debug_script && *debug_script);
  debug_script::RegisterRuntimeCommands();
  script::RegisterDebugScriptActions();
  // The kit stages the key legends' font beside the program.
  button_prompts_ = std::make_unique<prompts::ButtonPrompts>(
      rt, (rex::filesystem::GetExecutableFolder() / "legend.ttf").string());
  menu_dialogs_ = std::make_unique<menu::MenuDialogs>(
      imgui_drawer_.get(), input, [] { return input::InstalledPlayerAssignment(); },
      [this](menu::MenuDialogs::Task task) { app_context().CallInUIThreadDeferred(std::move(task)); });
  RegisterScriptHandlers();
}

// The one place the game's own menus reach the port's: each handler runs on
// the guest's script thread and hands UI work to the UI thread.
void GameApp::RegisterScriptHandlers() {
  script::SetQuitHandler([this] { CloseGame(0); });
  // The launcher starts the game again for this status; started otherwise, the game does it itself.
  script::SetRestartHandler([this] {
    if (StartedByLauncher()) {
      CloseGame(kRestartStatus);
    } else {
      RelaunchAfterExit();
      CloseGame(0);
    }
  });
  script::SetGraphicsMenuHandler([this] { menu_dialogs_->OpenGraphics(); });
  script::SetControlsMenuHandler([this](script::ControlsMenu kind) { menu_dialogs_->OpenControls(kind); });
  script::SetLocalCoopHandler([this] { online_dialogs_->OpenLocalCoop(); });
  script::SetConnectionHandler([this] { online_dialogs_->OpenConnection(); });
  script::SetVersusOnlineHandler([this](int game) { online_dialogs_->OpenVersusOnline(game); });
  script::SetJoinByCodeHandler([this] { online_dialogs_->OpenJoinByCode(); });
}

void GameApp::CloseGame(int status) {
  app_context_.CallInUIThread([this, status] {
    app_context_.SetExitCode(status);
    if (window_) {
      window_->RequestClose();
    } else {
      app_context_.QuitFromUIThread();
    }
  });
}

void GameApp::OnWindowFocusChanged(bool focused) { input::SetWindowFocused(focused); }

void GameApp::OpenOnlineOverlay() { online_dialogs_->OpenOverlay(); }

void GameApp::OnPostLaunchModule(rex::system::XThread* thread) {
  // The game's first reads of player 1's pad see one short Start press.
  input::PressStartForGame();
  rex::system::IGraphicsSystem* graphics = runtime_ ? runtime_->graphics_system() : nullptr;
  hle_gfx::StartFrameCapture(graphics ? graphics->presenter() : nullptr);
  // The commands are registered; the run plays alongside the game.
  if (debug_script::StartFromEnvironment() && imgui_drawer_ && !pilot_notice_) {
    pilot_notice_ = new PilotNotice(imgui_drawer_.get(), nullptr, nullptr, &pilot_notice_);
  }
  if (graphics && imgui_drawer_ && !shader_watch_) {
    // A dialog made while the drawer draws joins from the next frame; the drawer deletes it once closed.
    shader_watch_ = new ShaderNoticeWatch(imgui_drawer_.get(), [this, graphics] {
      if (shader_notice_ || graphics->GetShaderCompilation().queued == 0) return;
      rex::log::core()->info("[Tolva] Shaders compiling: showing the notice");
      shader_notice_ = new ShaderCompileOverlay(imgui_drawer_.get(), graphics, MenuLanguage(), nullptr, nullptr,
                                                &shader_notice_);
    });
  }
  if (!ShaderPrecompile::Requested()) return;
  // Closing goes through the window, as the player's close button would.
  shader_precompile_ = std::make_unique<ShaderPrecompile>(runtime_.get(), thread, [this] { CloseGame(0); });
}

void GameApp::OnShutdown() {
  script::SetQuitHandler({});
  script::SetRestartHandler({});
  script::SetGraphicsMenuHandler({});
  script::SetControlsMenuHandler({});
  script::SetLocalCoopHandler({});
  script::SetConnectionHandler({});
  script::SetVersusOnlineHandler({});
  script::SetJoinByCodeHandler({});
  // Its worker reads guest memory, which goes with the runtime.
  button_prompts_.reset();
  menu_dialogs_.reset();
  // The input filter's chords call the online dialogs: it goes first.
  rex::Runtime* rt = runtime();
  input::InstallOverlayInput(rt ? rt->input_system() : nullptr, {}, {});
  online_dialogs_.reset();
  debug_script::StopRun();
  delete pilot_notice_;
  pilot_notice_ = nullptr;
  delete room_overlay_;
  room_overlay_ = nullptr;
  kitobj034::Shutdown();
  shader_precompile_.reset();
  delete shader_watch_;
  shader_watch_ = nullptr;
  delete shader_notice_;
  shader_notice_ = nullptr;
  perf_overlay_.reset();
  perf_marker_.reset();
}

std::unique_ptr<rex::ui::AchievementNotificationDialog> GameApp::CreateAchievementNotificationDialog() {
  if (imgui_drawer_ && immediate_drawer_ && runtime_)
    return CreateAchievementToast(imgui_drawer_.get(), immediate_drawer_.get(), runtime_.get());
  return ReXApp::CreateAchievementNotificationDialog();
}

}  // namespace tolva

REX_DEFINE_APP(tolva::GameApp)
