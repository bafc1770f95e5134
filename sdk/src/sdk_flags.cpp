/*
 * Defines the settings of the SDK, each with a type, a default, a group and a help text, and the
 * check used for the one that names an output file. Other code reaches a flag in two ways:
 * perf.cpp and pad_layout.cpp call accessors such as FLAGS_perf_log_csv_storage_, while the pad
 * layout is looked up by the string "pad_remap". Renaming a flag therefore breaks the build in the
 * first case but not in the second. The default of pad_remap repeats the control names of
 * pad_layout.cpp in their order, so turning on pad_custom alone changes nothing.
 */
#include "rex/sdk_flags.h"

#include <unistd.h>

#include <filesystem>

namespace {

// A file the game can open for writing, or none: an existing file it may
// write, or a new one in a folder it may write in.
bool WritableFile(std::string_view text) {
  // An empty text is accepted because it is the default of perf_log_csv and means that no log is
  // written; refusing it would make the flag impossible to clear. The whole check only looks and
  // creates nothing. Its answer can be out of date by the time the file is opened, for example
  // after a folder is removed, which is why LogFrame still handles a failed fopen.
  if (text.empty()) return true;
  // A relative path is resolved against the working directory, here as well as in the later fopen,
  // so both mean the same file only while that directory stays the same.
  const std::filesystem::path path(text);
  // With an error code passed in, the file system queries report failure through their result
  // instead of throwing, so a path that cannot be looked up ends as a plain refusal or goes on to
  // the folder test.
  std::error_code ec;
  // Symbolic links are followed, so a link is judged by its target: one that leads to a folder is
  // refused like the folder itself. The status is kept so that the tests for existence and for a
  // directory use the same lookup and cannot disagree.
  const auto status = std::filesystem::status(path, ec);
  // What exists is decided here and never reaches the folder test. An existing file needs write
  // permission on itself only, since opening it with "w" empties it in place and adds no name to
  // the folder: a writable perf.csv inside a read-only folder passes. A directory is refused even
  // when it is writable, because it cannot be opened as an output file. access returns 0 when the
  // permission is granted.
  if (std::filesystem::exists(status))
    return !std::filesystem::is_directory(status) && ::access(path.c_str(), W_OK) == 0;
  // A bare name such as perf.csv has no parent path, and an empty folder name would fail the tests
  // below, so the current directory stands in for it. For logs/perf.csv the folder is logs.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  // Creating a file takes both write permission on the folder, to add the name, and search
  // permission, to reach it. The folder must already exist: with no logs folder, logs/perf.csv is
  // refused, as fopen would not create the folder either. A parent that is a regular file fails
  // the directory test. An error in the lookup also makes is_directory return false, so ec needs
  // no separate test.
  return std::filesystem::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

// clang-format off
REX_DEFINE_FLAG(std::string, game_data_root, "", "Paths",
                "Folder of the game's files (extracted disc or disc image)")
REX_DEFINE_FLAG(std::string, user_data_root, "", "Paths",
                "Folder of the player's data (saves, profiles); empty: the user folder")
REX_DEFINE_FLAG(std::string, update_data_root, "", "Paths",
                "Folder of a title update")
REX_DEFINE_FLAG(std::string, cache_root, "", "Paths",
                "Folder of caches; empty: \"cache\" in the user data folder")
REX_DEFINE_FLAG(std::string, vulkan_device_uuid, "", "GPU",
                "Graphics device to render on, by its UUID; empty: the renderer's own choice")
REX_DEFINE_FLAG(std::string, metadata_root, "", "Paths",
                "Folder of title metadata")
REX_DEFINE_FLAG(std::string, log_file, "", "Logging",
                "Log file; empty: <app>.log in \"logs\" beside the program")
REX_DEFINE_FLAG(std::string, log_level, "", "Logging",
                "Log level: trace, debug, info, warn, error, critical or off")
REX_DEFINE_FLAG(bool, log_verbose, false, "Logging",
                "Log level info becomes trace")
REX_DEFINE_FLAG(bool, fullscreen, false, "Display",
                "Run in a full-screen window")
REX_DEFINE_FLAG(std::int32_t, window_width, 1280, "Display",
                "Width of the window when not full screen")
REX_DEFINE_FLAG(std::int32_t, window_height, 720, "Display",
                "Height of the window when not full screen")
REX_DEFINE_FLAG(std::int32_t, monitor, 0, "Display",
                "Display to open the window on: 1, 2, ... (any other number: the primary display)")
REX_DEFINE_FLAG(std::int32_t, rexcrt_heap_size_mb, 256, "Kernel",
                "Size of the guest C run-time heap in MiB")
REX_DEFINE_FLAG(std::string, network_mode, "online", "Network",
                "online (through the Vastrel service), system_link, or anything else for offline")
REX_DEFINE_FLAG(bool, vastrel_live, false, "Network",
                "Use the LIVE-style mode of the Vastrel service")
REX_DEFINE_FLAG(bool, vastrel_direct, true, "Network",
                "Connect directly to room members when possible, else through the relay")
REX_DEFINE_FLAG(std::int32_t, user_language, 1, "System",
                "Console language number (1 English)")
REX_DEFINE_FLAG(std::int32_t, user_country, 0, "System",
                "Console country number")
REX_DEFINE_FLAG(std::string, user_name, "", "System",
                "The player's name; local profile names derive from it")
REX_DEFINE_FLAG(bool, audio_mute, false, "Audio",
                "Mute the port's own sounds")
REX_DEFINE_FLAG(std::string, swap_post_effect, "none", "GPU",
                "Post effect of the final image: none, fxaa, fxaa_extreme", .allowed({"none", "fxaa", "fxaa_extreme"}))
REX_DEFINE_FLAG(std::string, anisotropic_override, "0", "GPU",
                "Anisotropic filtering: 0 (the game's own), 3 (4x), 5 (16x)", .allowed({"0", "3", "5"}))
REX_DEFINE_FLAG(std::string, present_effect, "bilinear", "GPU",
                "Image scaling of the presented frame: bilinear, cas, fsr", .allowed({"bilinear", "cas", "fsr"}))
REX_DEFINE_FLAG(double, present_cas_additional_sharpness, 0.0, "GPU",
                "Extra sharpness of the cas scaling")
REX_DEFINE_FLAG(double, present_fsr_sharpness_reduction, 0.2, "GPU",
                "Sharpness reduction of the fsr scaling")
REX_DEFINE_FLAG(bool, vsync, true, "GPU",
                "Wait for the display's vertical blank")
REX_DEFINE_FLAG(std::int32_t, guest_vblank_rate, 60, "GPU",
                "Vertical blanks per second the game sees")
REX_DEFINE_FLAG(std::int32_t, draw_resolution_scale_x, 1, "GPU",
                "Horizontal render scale relative to 1280x720")
REX_DEFINE_FLAG(std::int32_t, draw_resolution_scale_y, 1, "GPU",
                "Vertical render scale relative to 1280x720")
REX_DEFINE_FLAG(std::int32_t, draw_resolution_scale_denominator, 1, "GPU",
                "Denominator of the render scale")
REX_DEFINE_FLAG(std::int32_t, texture_cache_memory_limit_soft, 384, "GPU",
                "Texture cache size in MiB above which unused textures are dropped")
REX_DEFINE_FLAG(std::int32_t, texture_cache_memory_limit_hard, 768, "GPU",
                "Texture cache size in MiB that is never exceeded")
REX_DEFINE_FLAG(double, mnk_sensitivity, 1.0, "Input",
                "Mouse look sensitivity")
REX_DEFINE_FLAG(bool, mnk_mode, true, "Input",
                "Keyboard and mouse drive the first player")
REX_DEFINE_FLAG(bool, mnk_mouse, true, "Input",
                "The mouse aims the camera")
REX_DEFINE_FLAG(bool, mnk_aim_toggle, false, "Input",
                "Aiming key toggles instead of being held")
REX_DEFINE_FLAG(bool, mnk_zoom_hold, false, "Input",
                "Zoom key is held instead of toggling")
REX_DEFINE_FLAG(bool, mnk_run_toggle, false, "Input",
                "Run key toggles instead of being held")
REX_DEFINE_FLAG(std::string, keybind_a, "Space", "Input",
                "Keys of the pad's a: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_b, "F", "Input",
                "Keys of the pad's b: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_x, "E", "Input",
                "Keys of the pad's x: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_y, "Q", "Input",
                "Keys of the pad's y: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_left_trigger, "RMB", "Input",
                "Keys of the pad's left trigger: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_right_trigger, "LMB", "Input",
                "Keys of the pad's right trigger: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_left_shoulder, "G", "Input",
                "Keys of the pad's left shoulder: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_right_shoulder, "R", "Input",
                "Keys of the pad's right shoulder: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_start, "Escape", "Input",
                "Keys of the pad's start: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_back, "Tab", "Input",
                "Keys of the pad's back: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_lstick_up, "W", "Input",
                "Keys of the pad's lstick up: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_lstick_down, "S", "Input",
                "Keys of the pad's lstick down: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_lstick_left, "A", "Input",
                "Keys of the pad's lstick left: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_lstick_right, "D", "Input",
                "Keys of the pad's lstick right: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_lstick_press, "Ctrl", "Input",
                "Keys of the pad's lstick press: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_rstick_up, "Up", "Input",
                "Keys of the pad's rstick up: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_rstick_down, "Down", "Input",
                "Keys of the pad's rstick down: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_rstick_left, "Left", "Input",
                "Keys of the pad's rstick left: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_rstick_right, "Right", "Input",
                "Keys of the pad's rstick right: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_rstick_press, "MMB", "Input",
                "Keys of the pad's rstick press: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_dpad_up, "1", "Input",
                "Keys of the pad's dpad up: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_dpad_down, "3", "Input",
                "Keys of the pad's dpad down: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_dpad_left, "4", "Input",
                "Keys of the pad's dpad left: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_dpad_right, "2", "Input",
                "Keys of the pad's dpad right: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, keybind_run, "Shift", "Input",
                "Keys of the pad's run: up to two key names separated by a comma")
REX_DEFINE_FLAG(std::string, pad_remap, "A,B,X,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,Right", "Input",
                "Pad layout: for each pad control in turn, the control it acts as")
REX_DEFINE_FLAG(bool, pad_custom, false, "Input",
                "Use the pad layout of pad_remap")
REX_DEFINE_FLAG(std::string, perf_log_csv, "", "Tolva/Debug",
                "File that receives one CSV line per frame; empty: none",
                .validate("a file the game can write", WritableFile))
REX_DEFINE_FLAG(std::string, bind_vastrel_overlay, "F1", "Binds",
                "Key that opens the Vastrel overlay")
// clang-format on
