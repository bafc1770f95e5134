/*
 * Gives the program its desktop identity on Linux in two halves: files in the person's data folder
 * and pixels set on the live windows. SetAppIdentity looks up the data folder and the shipped icon
 * and passes them to InstallDesktopEntry, which copies the icon first and writes the entry second.
 * SetWindowIcon decodes the same icon file and sets a scaled picture through SDL. Both halves end
 * quietly when no icon lies beside the executable. kAppId ties them together, as SDL's identifier,
 * the entry's StartupWMClass and the stem of both file names.
 */
#include "app_identity.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "common/files.h"
#include "rex/compat/sdl3_compat.h"
#include "rex/logging.h"
#include "rex/ui/image.h"

namespace tolva {
namespace {

std::optional<std::filesystem::path> ExecutableFolder() {
  const std::string base = rex::sdl3::GetBasePath();
  if (base.empty()) return std::nullopt;
  return std::filesystem::path(base);
}

std::optional<std::filesystem::path> IconPath() {
  const auto folder = ExecutableFolder();
  if (!folder) return std::nullopt;
  std::filesystem::path icon = *folder / "assets" / "tolva-icon.png";
  std::error_code ec;
  // With the error code passed in, a failed lookup reads as "no icon" and does not throw.
  if (!std::filesystem::is_regular_file(icon, ec)) return std::nullopt;
  return icon;
}

// A missing, unreadable or empty file gives an empty string, so a caller cannot tell these cases
// apart.
std::string ReadAll(const std::filesystem::path& path) {
  // A folder opens as a stream but fails on reading.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string out;
  // The last block is usually short and ends the stream with a failure, so gcount decides whether
  // its bytes still count: a 70000-byte file gives 65536 bytes, then 4464.
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) out.append(buffer, static_cast<std::size_t>(in.gcount()));
  return out;
}

bool HasControl(std::string_view text) {
  // Unsigned matters here: as signed chars, UTF-8 bytes from 0x80 up would be negative, fall below
  // 0x20 and get accented paths refused.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// A string value: a backslash is written as two.
std::string EscapeString(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// A quoted Exec argument: '"', '`', '$' and '\' take a backslash, '%' is
// doubled; the value's string escaping then applies on top.
std::string EscapeExecArgument(std::string_view text) {
  std::string quoted;
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  // Example: the path /a$b% becomes /a\$b%% after the loop and "/a\\$b%%" here. A single backslash
  // in the path ends up as four.
  return "\"" + EscapeString(quoted) + "\"";
}

}  // namespace

std::optional<std::filesystem::path> DataHome(const GetEnv& env) {
  // An empty variable counts as unset, here and for HOME.
  if (const char* xdg = env("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg);
  if (const char* home = env("HOME"); home && *home) return std::filesystem::path(home) / ".local" / "share";
  return std::nullopt;
}

std::optional<std::string> DesktopEntryText(const std::filesystem::path& executable,
                                            const std::filesystem::path& icon_copy) {
  const std::string exe = executable.string(), icon = icon_copy.string();
  // The entry is read line by line, so a newline inside a path would end its value and start a new
  // key.
  if (HasControl(exe) || HasControl(icon)) return std::nullopt;
  std::string text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=Dunmere 3\n";
  text += "Comment=Dunmere 3 on Tolva\n";
  text += "Exec=" + EscapeExecArgument(exe) + "\n";
  text += "Icon=" + EscapeString(icon) + "\n";
  // Desktops match this value to a window's identifier, so it has to equal the one
  // SetAppIdentifier gives SDL.
  text += "StartupWMClass=" + std::string(kAppId) + "\n";
  text += "Categories=Game;\n";
  // Keeps the entry out of application menus; it is there for windows to be matched to.
  text += "NoDisplay=true\n";
  return text;
}

bool WriteIfChanged(const std::filesystem::path& path, std::string_view data) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A file that is not there must skip the comparison: ReadAll would give an empty string for it,
  // and empty data would pass as already written.
  if (status.type() != std::filesystem::file_type::not_found && status.type() != std::filesystem::file_type::none) {
    if (ReadAll(path) == data) return true;
  }
  // A temporary file renamed into place: a failed write leaves the old file whole.
  return common::write_atomically(path, data, {.make_folders = true}).has_value();
}

void InstallDesktopEntry(const std::filesystem::path& data_home, const std::filesystem::path& icon,
                         const std::filesystem::path& executable) {
  const std::string id(kAppId);
  const std::filesystem::path icon_copy = data_home / "icons" / (id + ".png");
  const std::filesystem::path entry = data_home / "applications" / (id + ".desktop");
  const std::optional<std::string> text = DesktopEntryText(executable, icon_copy);
  // The order counts: a refused text stops both writes, and a failed icon copy stops the entry,
  // which would otherwise name an icon that was not put in place.
  const bool written = text && WriteIfChanged(icon_copy, ReadAll(icon)) && WriteIfChanged(entry, *text);
  if (!written) {
    rex::log::core()->warn("[Tolva] Cannot write the desktop entry {}; the taskbar may show a generic icon",
                           entry.string());
  }
}

bool SetIconFromFile(const std::filesystem::path& icon) {
  const std::string bytes = ReadAll(icon);
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels = rex::ui::DecodeImageRGBA(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), width, height);
  if (pixels.empty()) {
    rex::log::core()->warn("[Tolva] Cannot decode {}; the window keeps a generic icon", icon.string());
    return false;
  }
  // The pitch is four bytes per pixel with no padding between rows. SDL does not copy pixels
  // handed over this way, so the vector has to outlive the surface.
  SDL_Surface* surface = rex::sdl3::CreateSurfaceFrom(width, height, pixels.data(), width * 4);
  // From here on the result is true because the file decoded; it does not tell whether a window
  // took the icon.
  if (!surface) return true;
  SDL_Surface* scaled = rex::sdl3::ScaleSurface(surface, kWindowIconSize, kWindowIconSize);
  if (scaled) {
    for (SDL_Window* window : rex::sdl3::GetWindows()) rex::sdl3::SetWindowIcon(window, scaled);
  }
  rex::sdl3::DestroySurface(scaled);
  rex::sdl3::DestroySurface(surface);
  return true;
}

void SetAppIdentifier() { rex::sdl3::SetAppMetadataProperty("SDL.app.metadata.identifier", kAppId); }

void SetAppIdentity() {
  const auto data_home = DataHome([](const char* name) { return std::getenv(name); });
  const auto icon = IconPath();
  if (!data_home || !icon) return;
  const auto folder = ExecutableFolder();
  // IconPath already needed this folder, so the bare name serves only if the second lookup fails.
  // An Exec name without a slash is searched for in PATH.
  InstallDesktopEntry(*data_home, *icon, folder ? *folder / "tolva" : std::filesystem::path("tolva"));
}

void SetWindowIcon() {
  if (const auto icon = IconPath()) SetIconFromFile(*icon);
}

}  // namespace tolva
