#pragma once
// The game program's identity on the Linux desktop: the windows' application
// identifier, a hidden desktop entry and icon copy in the person's data folder
// so that taskbars find the icon, and the icon set on the windows themselves.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolva {

inline constexpr std::string_view kAppId = "com.dunmere3tolva.game";
inline constexpr int kWindowIconSize = 256;

// Before any thread starts: the windows' application identifier, which SDL
// takes from the environment.
void SetAppIdentifier();
// Before the window is created: the desktop entry and its icon.
void SetAppIdentity();
// After the windows exist.
void SetWindowIcon();

// The parts, for tests.
using GetEnv = std::function<const char*(const char*)>;
std::optional<std::filesystem::path> DataHome(const GetEnv& env);
// The entry's text; none when a path holds a control character.
std::optional<std::string> DesktopEntryText(const std::filesystem::path& executable,
                                            const std::filesystem::path& icon_copy);
// True when the file holds `data` afterwards; an equal file is left alone.
bool WriteIfChanged(const std::filesystem::path& path, std::string_view data);
// Copies `icon` and writes the entry under `data_home`; logs when that fails.
void InstallDesktopEntry(const std::filesystem::path& data_home, const std::filesystem::path& icon,
                         const std::filesystem::path& executable);
// The icon's pixels scaled to the window icon size and set on every window;
// false (with a warning) when the file does not decode.
bool SetIconFromFile(const std::filesystem::path& icon);

}  // namespace tolva
