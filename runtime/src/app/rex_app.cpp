/*
 * Takes the game program from its options to a running guest module and back down again.
 * OnInitialize runs the steps in a fixed order: folders and logging, window and overlays, runtime
 * and image, then a deferred launch. Each step uses members that an earlier one filled in, and the
 * derived class's hooks run in between. Two ways lead out: OnDestroy takes the objects apart in
 * dependency order, while closing the window ends the process from OnClosing. Key binds, flag
 * callbacks and the module thread all reach back into the app, so both orders matter when
 * something is added.
 */
#include "rex_app.h"

#include <cstdio>
#include <cstdlib>

#include "rex/audio/audio_system.h"
#include "rex/cvar.h"
#include "rex/filesystem.h"
#include "rex/input/input_system.h"
#include "rex/kernel/kernel.h"
#include "rex/logging.h"
#include "rex/memory/memory.h"
#include "rex/sdk_flags.h"
#include "rex/system/graphics_system.h"
#include "rex/system/kernel_state.h"
#include "rex/system/xam/vastrel.h"
#include "rex/ui/keybinds.h"
#include "rex/ui/message_box.h"
#include "rex/ui/system_fonts.h"
#include "text_characters.h"

REX_DEFINE_FLAG(std::string, gpu_plugin, "", "GPU",
                "GPU emulation plugin to load at startup (e.g. 'xenos'); empty disables GPU emulation",
                .lifecycle(::rex::cvar::Lifecycle::kInitOnly));
// The overlays' keys are flags from the start, so that tolva.toml, read
// before the window opens, can rebind them and tolva.default.toml lists them.
REX_DEFINE_FLAG(std::string, bind_debug_overlay, "F3", "Binds", "Toggle debug overlay")
REX_DEFINE_FLAG(std::string, bind_console, "Backtick", "Binds", "Toggle console overlay")
REX_DEFINE_FLAG(std::string, bind_settings, "F4", "Binds", "Toggle settings overlay")
REX_DEFINE_FLAG(std::string, bind_achievements, "F7", "Binds", "Toggle achievements overlay")

namespace rex {
namespace {

// The names SetupOverlays registers and OnDestroy unregisters. Their callbacks capture the app, so
// a bind added there belongs here too, or its callback would outlive the app.
constexpr const char* kOverlayBinds[] = {"bind_debug_overlay", "bind_console", "bind_settings",
                                         "bind_achievements"};

spdlog::logger& core() { return *log::core(); }

// Logged at error level and shown to the player.
void ErrorBox(const std::string& text) {
  // The text goes in as an argument, not as the format, so braces in a path are printed as they
  // are.
  core().error("{}", text);
  ShowSimpleMessageBox(MessageBoxType::Error, text);
}

// Looks at the entry itself without following a link, so a link whose target is gone still counts.
// An error yields false instead of an exception.
bool AnyEntryExists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

// Converts physical pixels to logical ones, rounding up: 1001 pixels at 144 dpi with a base of 96
// are 667.33, which gives 668. The product is formed in 64 bits so that it cannot overflow before
// the division. `dpi` must not be zero; the caller replaces a zero with the base.
std::uint32_t Logical(std::uint32_t physical, std::uint32_t base_dpi, std::uint32_t dpi) {
  return static_cast<std::uint32_t>((std::uint64_t{physical} * base_dpi + dpi - 1) / dpi);
}

}  // namespace

// The token is a shared cell holding `this`. Callbacks keep a weak reference to the cell, not a
// pointer to the app, so they can tell when it has gone.
ReXApp::ReXApp(ui::WindowedAppContext& ctx, std::string_view name, PPCImageInfo ppc_info,
               std::string_view usage)
    : WindowedApp(ctx, name, usage), ppc_info_(ppc_info), self_token_(std::make_shared<ReXApp*>(this)) {}

ReXApp::~ReXApp() {
  *self_token_ = nullptr;
  // A module thread still joinable here would end the process; OnDestroy joins it.
}

// Null until ConstructRuntime has made a runtime with a kernel state, so callers reached earlier
// or during teardown have to test the result.
system::AchievementManager* ReXApp::achievements() const {
  return runtime_ && runtime_->kernel_state() ? runtime_->kernel_state()->achievement_manager() : nullptr;
}

// False ends the start-up. True without a runtime is also a valid outcome: when OnFinalizePaths
// returns no folders, the window stays open and the resume callback does the last two steps later.
bool ReXApp::OnInitialize() {
  if (!SetupEnvironment()) return false;
  system::xam::vastrel::Start();
  if (!SetupPresentation()) return false;
  std::optional<PathConfig> paths = OnFinalizePaths(resolved_defaults_, MakeResumeCallback());
  if (!paths) return true;
  if (!ConstructRuntime(*paths)) return false;
  LaunchModule();
  return true;
}

std::optional<PathConfig> ReXApp::OnFinalizePaths(const PathConfig& defaults,
                                                  std::function<void(PathConfig)>) {
  return defaults;
}

// Does the same last steps as OnInitialize, which may have returned long before. A failure
// therefore cannot be reported as a return value and quits the app instead. The callable holds a
// plain `this` and must not be called after the app is destroyed.
std::function<void(PathConfig)> ReXApp::MakeResumeCallback() {
  return [this](PathConfig paths) {
    if (shutting_down_) return;
    if (ConstructRuntime(paths)) {
      LaunchModule();
    } else {
      app_context_.QuitFromUIThread();
    }
  };
}

// Settles each folder by precedence: command line first, then the config file, then the default or
// what OnConfigurePaths chose. Logging comes last because its level and file may be set in the
// config file as well.
bool ReXApp::SetupEnvironment() {
  const std::filesystem::path exe_dir = filesystem::GetExecutableFolder();
  // The options as the command line left them, before the file is read.
  const std::string game_flag = FLAGS_game_data_root_storage_(), user_flag = FLAGS_user_data_root_storage_(),
                    update_flag = FLAGS_update_data_root_storage_(), cache_flag = FLAGS_cache_root_storage_(),
                    metadata_flag = FLAGS_metadata_root_storage_();
  PathConfig paths;
  paths.game_data_root = game_flag;
  paths.user_data_root = user_flag.empty() ? filesystem::GetUserFolder() / name_ : std::filesystem::path(user_flag);
  paths.update_data_root = update_flag;
  paths.cache_root = cache_flag.empty() ? paths.user_data_root / "cache" : std::filesystem::path(cache_flag);
  paths.metadata_root = metadata_flag;
  paths.config_path = exe_dir / (name_ + ".toml");
  // The hook runs before the file is read, so it can move config_path, but a folder named in the
  // file still replaces the one it sets if no option gave that folder.
  OnConfigurePaths(paths);

  game_data_root_ = paths.game_data_root;
  user_data_root_ = paths.user_data_root;
  update_data_root_ = paths.update_data_root;
  cache_root_ = paths.cache_root;
  metadata_root_ = paths.metadata_root;
  config_path_ = paths.config_path;
  resolved_defaults_ = std::move(paths);

  // After the command line and the environment, so the file fills in the rest.
  const bool have_config = AnyEntryExists(config_path_);
  if (have_config) {
    cvar::LoadConfig(config_path_);
    // The launcher keeps the game folder in the file: a start without it (the
    // game's desktop entry) finds the folders there that no option gave.
    struct Folder {
      const std::string& flag;
      std::filesystem::path PathConfig::*path;
      std::filesystem::path ReXApp::*member;
    };
    // Each row ties the option's early copy to the two places that hold the folder,
    // resolved_defaults_ and the app's own member, which have to stay equal. The rows are in the
    // same order as `now`, since the loop uses one index for both.
    const Folder folders[] = {
        {game_flag, &PathConfig::game_data_root, &ReXApp::game_data_root_},
        {user_flag, &PathConfig::user_data_root, &ReXApp::user_data_root_},
        {update_flag, &PathConfig::update_data_root, &ReXApp::update_data_root_},
        {cache_flag, &PathConfig::cache_root, &ReXApp::cache_root_},
        {metadata_flag, &PathConfig::metadata_root, &ReXApp::metadata_root_},
    };
    const std::string now[] = {FLAGS_game_data_root_storage_(), FLAGS_user_data_root_storage_(),
                               FLAGS_update_data_root_storage_(), FLAGS_cache_root_storage_(),
                               FLAGS_metadata_root_storage_()};
    for (std::size_t i = 0; i < std::size(folders); ++i) {
      // An option given on the command line wins, and a folder the file leaves empty keeps its
      // earlier value.
      if (!folders[i].flag.empty() || now[i].empty()) continue;
      // A saves folder given as an option keeps its own cache beside it.
      if (folders[i].path == &PathConfig::cache_root && !user_flag.empty()) continue;
      resolved_defaults_.*folders[i].path = now[i];
      this->*folders[i].member = now[i];
    }
    // The default cache moves with the saves folder the file names.
    if (cache_flag.empty() && now[3].empty() && user_flag.empty() && !now[1].empty()) {
      // With no folder options and a file that names only /saves for the user data, the loop has
      // set the user folder to /saves and this makes the cache /saves/cache. Without it the cache
      // would stay below the old default folder.
      resolved_defaults_.cache_root = resolved_defaults_.user_data_root / "cache";
      cache_root_ = resolved_defaults_.cache_root;
    }
  }

  const std::string log_file = FLAGS_log_file_storage_();
  std::string level = FLAGS_log_level_storage_();
  // Verbose raises the level only from "info"; a level such as "warn" that was chosen explicitly
  // stays.
  if (FLAGS_log_verbose_storage_() && level == "info") level = "trace";
  auto category_levels = ParseCategoryLevelsFromConfig(config_path_);
  LogConfig log_config =
      BuildLogConfig(log_file.empty() ? nullptr : log_file.c_str(), level, std::move(category_levels));
  if (log_file.empty()) {
    log_config.app_name = name_;
    log_config.log_dir = (exe_dir / "logs").string();
  }
  InitLogging(log_config);
  RegisterLogLevelCallback();
  // Kept as a member because the console overlay, created later, reads its lines from this sink.
  log_sink_ = std::make_shared<LogCaptureSink>();
  AddSink(log_sink_);
  OnPostInitLogging();

  spdlog::logger& log = core();
  if (log.should_log(spdlog::level::debug)) {
    if (have_config) log.debug("Loaded config: {}", config_path_.filename().string());
    log.debug("{} starting", name_);
    if (!game_data_root_.empty()) log.debug("  Game directory: {}", game_data_root_.string());
    if (!user_data_root_.empty()) log.debug("  User data:      {}", user_data_root_.string());
    if (!update_data_root_.empty()) log.debug("  Update data:    {}", update_data_root_.string());
    log.debug("  Cache root:     {}", cache_root_.string());
    if (!metadata_root_.empty()) log.debug("  Metadata root:  {}", metadata_root_.string());
  }
  return true;
}

// Builds what the player sees before any runtime exists. With graphics configured, the drawer
// comes from its provider; without, OnCreateImmediateDrawer may supply one, and if it returns null
// there are no overlays. Graphics without a presenter is accepted too and leaves a plain open
// window.
bool ReXApp::SetupPresentation() {
  config_.gpu_plugin = FLAGS_gpu_plugin_storage_();
  config_.audio_factory = [](audio::Dispatcher* dispatcher) {
    return audio::sdl::SDLAudioSystem::Create(dispatcher);
  };
  config_.input_factory = [](bool flag) { return input::CreateDefaultInputSystem(flag); };
  config_.kernel_init = kernel::InitializeKernel;
  // Runs after the defaults are filled in, so the hook can replace any of them. If it sets
  // `graphics` itself, the plugin below is not loaded.
  OnPreSetup(config_);

  if (!config_.graphics && !config_.gpu_plugin.empty()) {
    config_.graphics = system::LoadGpuPlugin(config_.gpu_plugin, "any");
    if (!config_.graphics) {
      ErrorBox(fmt::format("Failed to load GPU plugin '{}'. See log for details.", config_.gpu_plugin));
      return false;
    }
  }
  if (config_.graphics) {
    const std::uint32_t status = config_.graphics->Setup(app_context_);
    if (XFailed(status)) {
      core().error("Graphics presentation setup failed: {:08X}", status);
      return false;
    }
  }

  window_ = ui::Window::Create(app_context_, name_, kWindowWidth, kWindowHeight);
  if (!window_) {
    core().error("Failed to create window");
    return false;
  }
  window_->SetTitle(name_ + " " + std::string(kTitleSuffix));
  // The listeners are added before Open so that events raised while the window opens already reach
  // the app.
  window_->AddListener(this);
  window_->AddInputListener(this, 0);
  if (FLAGS_fullscreen_storage_()) window_->SetFullscreen(true);
  std::weak_ptr<ReXApp*> token = self_token_;
  // The callback stays registered for the life of the process, hence the token. Just the three
  // spellings compared below turn fullscreen on; other text turns it off.
  cvar::RegisterChangeCallback("fullscreen", [token](const std::string& value) {
    auto self = token.lock();
    if (!self || !*self) return;
    ReXApp* app = *self;
    const bool on = value == "1" || value == "yes" || value == "true";
    // The window belongs to the UI thread; a change from elsewhere goes there.
    auto apply = [token, on] {
      // Checked a second time because a queued call runs later, when the app or its window may
      // already be gone.
      auto s = token.lock();
      if (s && *s && (*s)->window_) (*s)->window_->SetFullscreen(on);
    };
    if (app->app_context_.IsInUIThread()) {
      apply();
    } else {
      app->app_context_.CallInUIThread(apply);
    }
  });
  window_->Open();

  if (config_.graphics) {
    ui::Presenter* presenter = config_.graphics->presenter();
    if (!presenter) return true;
    if (system::GraphicsProvider* provider = config_.graphics->provider()) {
      immediate_drawer_ = provider->CreateImmediateDrawer();
      if (immediate_drawer_) {
        immediate_drawer_->SetPresenter(presenter);
        SetupOverlays(presenter, immediate_drawer_.get());
      }
    }
    window_->SetPresenter(presenter);
    return true;
  }
  immediate_drawer_ = OnCreateImmediateDrawer();
  if (immediate_drawer_) SetupOverlays(nullptr, immediate_drawer_.get());
  return true;
}

// The faces are looked up on first use, so a run that opens no overlays skips that work. The font
// builder and the glyph finder in SetupOverlays share the one object.
ui::SystemFonts& ReXApp::DialogFonts() {
  if (!dialog_fonts_) dialog_fonts_ = std::make_unique<ui::SystemFonts>(tolva::TextCharacters());
  return *dialog_fonts_;
}

// Destroys the dialog if it is open, otherwise creates it. `make` may return null, as the
// achievements overlay does before the runtime exists, and the overlay then simply stays closed.
// The update has to follow the change because it reads the fields themselves.
template <typename Dialog, typename Make>
void ReXApp::Toggle(std::unique_ptr<Dialog>& field, Make&& make) {
  if (field) {
    field.reset();
  } else {
    field = make();
  }
  UpdateOverlaysOpen();
}

void ReXApp::UpdateOverlaysOpen() {
  const bool open = debug_overlay_ || console_overlay_ || settings_overlay_ || achievements_overlay_;
  // The overlays are worked with the pointer, so mouse look lets it go meanwhile.
  if (overlays_open_.exchange(open) != open && runtime_ && runtime_->input_system())
    runtime_->input_system()->NeedPointer(open);
}

// Runs before the runtime is built. The bind callbacks therefore read the members when the key is
// pressed instead of capturing runtime objects here. `presenter` may be null.
void ReXApp::SetupOverlays(ui::Presenter* presenter, ui::ImmediateDrawer* immediate) {
  imgui_drawer_ = std::make_unique<ui::ImGuiDrawer>(
      window_.get(), kImGuiOrder,
      [this](ImFontAtlas* atlas, const ui::ImGuiDrawer::GrownGlyphs& grown) {
        // The dialogs draw their texts of every language with the system's
        // faces, and whatever else they meet (names, notices, typing) as it comes.
        auto grown_of = [&](std::size_t font) {
          // A font that has no grown characters yet gets an empty span rather than an index past
          // the end.
          return font < grown.size() ? std::span<const char32_t>(grown[font]) : std::span<const char32_t>{};
        };
        // Reads the drawer through the member, so this builder can run only once the constructor
        // has returned and imgui_drawer_ is set.
        const float widget = imgui_drawer_->style().font_size;
        DialogFonts().AddTo(atlas, tolva::kDialogFontPixels, widget, grown_of(0));
        // Titles from a raster of their own size, with only the characters they draw.
        DialogFonts().AddTo(atlas, tolva::kTitleFontPixels, widget, grown_of(1), false);
        OnConfigureFonts(atlas);
      },
      [this](ImGuiStyle& style, ui::Style& ui_style) { OnConfigureStyle(style, ui_style); });
  imgui_drawer_->SetGlyphFinder([this](char32_t c) { return DialogFonts().Draws(c); });
  imgui_drawer_->SetPresenter(presenter);
  imgui_drawer_->SetImmediateDrawer(immediate);

  ui::RegisterBind("bind_debug_overlay", "F3", "Toggle debug overlay", [this] {
    Toggle(debug_overlay_, [this] {
      return std::make_unique<ui::DebugOverlayDialog>(imgui_drawer_.get(), frame_stats_provider_);
    });
  });
  ui::RegisterBind("bind_console", "Backtick", "Toggle console overlay", [this] {
    Toggle(console_overlay_,
           [this] { return std::make_unique<ui::ConsoleDialog>(imgui_drawer_.get(), log_sink_); });
  });
  ui::RegisterBind("bind_settings", "F4", "Toggle settings overlay", [this] {
    Toggle(settings_overlay_, [this] {
      return std::make_unique<ui::SettingsDialog>(imgui_drawer_.get(), config_path_, [this] {
        // Goes through the window's normal close request, so OnWindowCloseRequested still has its
        // say.
        if (window_) window_->RequestClose();
      });
    });
  });
  ui::RegisterBind("bind_achievements", "F7", "Toggle achievements overlay",
                   [this] { Toggle(achievements_overlay_, [this] { return CreateAchievementsOverlay(); }); });

  OnCreateDialogs(imgui_drawer_.get());
}

std::unique_ptr<ui::ImGuiDialog> ReXApp::CreateAchievementsOverlay() {
  if (!runtime_ || !runtime_->kernel_state() || !imgui_drawer_ || !immediate_drawer_) return nullptr;
  return std::make_unique<ui::AchievementsOverlayDialog>(imgui_drawer_.get(), immediate_drawer_.get(),
                                                         runtime_.get(), achievements());
}

std::unique_ptr<ui::AchievementNotificationDialog> ReXApp::CreateAchievementNotificationDialog() {
  if (!imgui_drawer_ || !immediate_drawer_ || !runtime_) return nullptr;
  return std::make_unique<ui::AchievementNotificationDialog>(imgui_drawer_.get(), immediate_drawer_.get(),
                                                             runtime_.get());
}

// Stored for debug overlays opened later, and handed to the one that is open now, which was given
// the earlier provider when it was made.
void ReXApp::SetGuestFrameStats(std::function<ui::FrameStats()> provider) {
  frame_stats_provider_ = std::move(provider);
  if (debug_overlay_) debug_overlay_->SetFrameStatsProvider(frame_stats_provider_);
}

// Checks the folders, builds the runtime, loads the image and ends with OnPostSetup; the module is
// not started here. On false the runtime may already exist half set up, and the callers end the
// program. The setup consumes config_, so SetupPresentation must have run before.
bool ReXApp::ConstructRuntime(const PathConfig& paths) {
  if (paths.game_data_root.empty()) {
    ErrorBox("--game_data_root was not provided.");
    return false;
  }
  std::error_code ec;
  // The game data may be a folder or a single file. The error-code overloads make an unreadable
  // path count as missing instead of throwing.
  const bool root_is_dir = std::filesystem::is_directory(paths.game_data_root, ec);
  if (!root_is_dir && !std::filesystem::is_regular_file(paths.game_data_root, ec)) {
    ErrorBox(fmt::format("--game_data_root does not exist: {}", paths.game_data_root.string()));
    return false;
  }
  // Taken over again because a resume callback may bring other folders than the ones
  // SetupEnvironment resolved.
  game_data_root_ = paths.game_data_root;
  user_data_root_ = paths.user_data_root;
  update_data_root_ = paths.update_data_root;
  cache_root_ = paths.cache_root;
  metadata_root_ = paths.metadata_root;

  runtime_ = std::make_unique<Runtime>(game_data_root_, user_data_root_, update_data_root_, cache_root_,
                                       metadata_root_);
  runtime_->set_app_context(&app_context_);
  if (window_) runtime_->set_window(window_.get());
  if (imgui_drawer_) runtime_->set_imgui_drawer(imgui_drawer_.get());

  const std::uint32_t setup = runtime_->Setup(ppc_info_, std::move(config_));
  if (XFailed(setup)) {
    core().error("Runtime setup failed: {:08X}", setup);
    return false;
  }
  if (window_ && runtime_->input_system()) runtime_->input_system()->AttachWindow(window_.get());
  if (ppc_info_.register_modules) ppc_info_.register_modules(runtime_->kernel_state());
  if (imgui_drawer_ && runtime_->input_system()) {
    ui::ImGuiDrawer* drawer = imgui_drawer_.get();
    // True lets the game have the input. With no overlay open the test stops at the flag and does
    // not touch the drawer. OnDestroy relies on that: it clears the flag before it deletes the
    // drawer this callback points to.
    runtime_->input_system()->SetActiveCallback(
        [this, drawer] { return !overlays_open_ || !drawer->WantCaptureMouse(); });
  }

  std::string path = "game:\\default.xex";
  // The hook may name another image; the checks below work on the changed path.
  OnLoadXexImage(path);
  if (root_is_dir) {
    // Turns the guest path into a host path for an early, readable error: "game:\bin\main.xex"
    // loses its 6-character prefix and becomes "bin/main.xex" below the game folder. When the game
    // data is a single file there is no folder to look in, so the check is left out and loading
    // reports the problem.
    std::string rest = path;
    if (rest.starts_with("game:\\")) {
      rest.erase(0, 6);
    } else if (rest.starts_with("d:\\")) {
      rest.erase(0, 3);
    }
    std::replace(rest.begin(), rest.end(), '\\', '/');
    const std::filesystem::path file = game_data_root_ / rest;
    if (!std::filesystem::is_regular_file(file, ec)) {
      ErrorBox(fmt::format("Entrypoint XEX not found: {}", file.string()));
      return false;
    }
  }
  const std::uint32_t load = runtime_->LoadXexImage(path);
  if (XFailed(load)) {
    ErrorBox(fmt::format("Failed to load XEX ({}): {:08X}", path, load));
    return false;
  }
  OnPostLoadXexImage();
  if (ppc_info_.rexcrt_heap &&
      !kernel::crt::InitHeap(runtime_->memory(), static_cast<std::uint32_t>(FLAGS_rexcrt_heap_size_mb_storage_()))) {
    core().error("Failed to initialize rexcrt heap");
    return false;
  }
  OnPostSetup();
  return true;
}

void ReXApp::LaunchModule() {
  // Deferred, so the launch runs from the UI loop and not inside the caller. Failures in here have
  // no caller left to tell and quit the app.
  app_context_.CallInUIThreadDeferred([this] {
    if (!achievement_notification_) achievement_notification_ = CreateAchievementNotificationDialog();
    // A listener id of 0 means that none is registered, which keeps a second launch from
    // registering twice.
    if (achievement_notification_ && achievement_notification_listener_ == 0 && runtime_ &&
        runtime_->kernel_state()) {
      // A weak reference, so the registered callback does not keep the toast alive after OnDestroy
      // has released it.
      std::weak_ptr<ui::AchievementNotificationDialog> toast = achievement_notification_;
      achievement_notification_listener_ =
          achievements()->RegisterNotificationCallback([toast](const system::AchievementEvent& event) {
            if (auto t = toast.lock()) t->Push(event);
          });
    }
    OnPreLaunchModule();
    system::object_ref<system::XThread> thread = runtime_->PrepareModuleLaunch();
    if (!thread) {
      core().error("Failed to launch module");
      app_context_.QuitFromUIThread();
      return;
    }
    const std::uint32_t title_id = runtime_->kernel_state()->title_id();
    // The stored shaders are kept per title below the cache folder, so both have to be known. This
    // happens while the guest thread is still held, before the game can draw.
    if (runtime_->graphics_system() && !runtime_->cache_root().empty() && title_id != 0) {
      core().info("Initializing shader storage for title {:08X}...", title_id);
      runtime_->graphics_system()->InitializeShaderStorage(runtime_->cache_root(), title_id, true);
    }
    // The hook must run before Resume: it is the last moment at which the guest main thread exists
    // and has not run.
    OnPostLaunchModule(thread.get());
    thread->Resume();
    // A host thread waits for the guest's main thread so that the UI loop stays free. It owns the
    // reference to the guest thread and drops it at its end, before OnDestroy's join returns.
    module_thread_ = std::thread([this, thread = std::move(thread)]() mutable {
      thread->Wait();
      OnGuestThreadExit(thread.get());
      core().info("Execution complete");
      // When the window is closing, OnClosing already ends the process, so no quit is queued.
      if (!shutting_down_) app_context_.CallInUIThread([this] { app_context_.QuitFromUIThread(); });
      thread.reset();
    });
  });
}

// Orderly teardown for a quit that does not come from closing the window. Users go before what
// they use: hook, binds, listener, dialogs, drawers, module thread, window and last the runtime.
void ReXApp::OnDestroy() {
  // First, so that the derived class can release its own dialogs while the drawer and the runtime
  // still exist.
  OnShutdown();
  for (const char* bind : kOverlayBinds) ui::UnregisterBind(bind);
  if (achievement_notification_listener_ && achievements())
    achievements()->UnregisterNotificationCallback(achievement_notification_listener_);
  achievement_notification_listener_ = 0;
  achievement_notification_.reset();
  achievements_overlay_.reset();
  settings_overlay_.reset();
  console_overlay_.reset();
  debug_overlay_.reset();
  // Clears the open flag while the runtime is still there to be told and before the drawer goes,
  // since the input callback reads both.
  UpdateOverlaysOpen();
  if (imgui_drawer_) {
    imgui_drawer_->SetPresenter(nullptr);
    imgui_drawer_->SetImmediateDrawer(nullptr);
    imgui_drawer_.reset();
  }
  if (immediate_drawer_) {
    immediate_drawer_->SetPresenter(nullptr);
    immediate_drawer_.reset();
  }
  if (runtime_) {
    // The runtime holds plain pointers to both. The drawer is already gone and the window soon
    // will be, while the module may still be running until the join below.
    runtime_->set_window(nullptr);
    runtime_->set_imgui_drawer(nullptr);
  }
  if (window_) window_->SetPresenter(nullptr);
  // Blocks until the guest main thread has ended. The runtime has to outlive it, so its reset
  // comes after this.
  if (module_thread_.joinable()) module_thread_.join();
  if (window_) {
    window_->RemoveInputListener(this);
    window_->RemoveListener(this);
    window_.reset();
  }
  runtime_.reset();
}

bool ReXApp::OnCloseRequested(ui::UIEvent&) { return OnWindowCloseRequested(); }

void ReXApp::OnClosing(ui::UIEvent&) {
  core().info("Window closing, shutting down...");
  // Set before the title is terminated: the guest thread's end then does not queue a quit, and a
  // late resume callback does nothing.
  shutting_down_ = true;
  if (runtime_ && runtime_->kernel_state()) runtime_->kernel_state()->TerminateTitle();
  core().info("Title terminated; hard-exiting process.");
  FlushLogging();
  // OnDestroy is not reached this way, because HardExit does not return. An exit code stored in
  // the context wins; otherwise the status is 0.
  HardExit(app_context_.has_exit_code() ? app_context_.exit_code() : 0);
}

// _Exit runs no destructors and no atexit handlers, so threads still running cannot trip over
// objects being torn down. It need not flush C streams either, which is why that is done by hand.
// An override has to save its own state before it calls this.
void ReXApp::HardExit(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

// Reports the size twice, first in physical and then in logical pixels. A window without an actual
// state reports 0 by 0, and the rounding up keeps that at 0.
void ReXApp::OnResize(ui::UIEvent&) {
  if (!window_) return;
  std::uint32_t width = 0, height = 0;
  if (window_->HasActualState()) {
    width = window_->GetActualPhysicalWidth();
    height = window_->GetActualPhysicalHeight();
  }
  OnWindowPixelSizeChanged(width, height);
  const std::uint32_t base = window_->GetBaseDpi();
  // A dpi of 0 is taken as the base, giving a scale of 1 and no division by zero.
  const std::uint32_t dpi = window_->GetDpi() ? window_->GetDpi() : base;
  OnWindowResized(Logical(width, base, dpi), Logical(height, base, dpi));
}

void ReXApp::OnDpiChanged(ui::UIEvent&) {
  if (!window_) return;
  const std::uint32_t base = window_->GetBaseDpi();
  const std::uint32_t dpi = window_->GetDpi() ? window_->GetDpi() : base;
  // The scale relative to the base: 144 dpi over a base of 96 gives 1.5.
  OnDpiScaleChanged(static_cast<float>(dpi) / static_cast<float>(base));
}

void ReXApp::OnGotFocus(ui::UIEvent&) { OnWindowFocusChanged(true); }
void ReXApp::OnLostFocus(ui::UIEvent&) { OnWindowFocusChanged(false); }
void ReXApp::OnMinimized(ui::UIEvent&) { OnWindowMinimized(); }
void ReXApp::OnRestored(ui::UIEvent&) { OnWindowRestored(); }
// Hands the key to the shared bind handling, where SetupOverlays registered the overlay toggles.
void ReXApp::OnKeyDown(ui::KeyEvent& e) { ui::ProcessKeyEvent(e); }

}  // namespace rex
