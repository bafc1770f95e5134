/*
 * Checks how the program makes itself known to the desktop: where the data folder is, the text of
 * the desktop entry, its installation with a copy of the icon, and the window icon. Files go to a
 * TempFolder, and the environment is a map passed to DataHome, so the user's own desktop files
 * stay out of it. To see whether a file was rewritten, the tests set its time back an hour and
 * look whether that time survives.
 */
#include "app_identity.h"

#include <chrono>
#include <fstream>
#include <map>

#include <SDL2/SDL.h>
#include <stb/stb_image_write.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rex/compat/sdl3_compat.h"
#include "rex/testing/log_capture.h"
#include "rex/ui/image.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tolva-identity-XXXXXX").string();
    // Fills in the X letters within pattern itself, hence the non-const string.
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload, so a failed delete cannot throw out of the destructor.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A square RGBA picture with every byte 0x80, encoded as PNG in memory.
std::string Png(int size) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4, 0x80);
  std::string out;
  // The encoder takes a plain function pointer, so the lambda captures nothing and gets out
  // through the context argument. It appends, which also holds if the data comes in several
  // pieces.
  stbi_write_png_to_func(
      [](void* context, void* data, int n) { static_cast<std::string*>(context)->append(static_cast<char*>(data), n); },
      &out, size, size, 4, pixels.data(), size * 4);
  return out;
}

TEST(AppIdentity, DataHomeComesFromXdgThenHome) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<fs::path> want;
  };
  // An empty variable counts as unset: XDG_DATA_HOME then gives way to HOME, and an empty HOME
  // gives no folder instead of a path relative to nothing.
  const Case cases[] = {
      {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/p"}}, fs::path("/data")},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/p"}}, fs::path("/home/p/.local/share")},
      {{{"HOME", "/home/p"}}, fs::path("/home/p/.local/share")},
      {{{"HOME", ""}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = DataHome([&](const char* name) -> const char* {
      auto it = c.env.find(name);
      // The pointer leads into c.env, which outlives the call.
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(got, c.want);
  }
}

TEST(AppIdentity, DesktopEntryNamesTheProgramAndItsIcon) {
  EXPECT_EQ(*DesktopEntryText("/games/tolva/tolva", "/home/p/.local/share/icons/com.dunmere3tolva.game.png"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Dunmere 3\n"
            "Comment=Dunmere 3 on Tolva\n"
            "Exec=\"/games/tolva/tolva\"\n"
            "Icon=/home/p/.local/share/icons/com.dunmere3tolva.game.png\n"
            "StartupWMClass=com.dunmere3tolva.game\n"
            "Categories=Game;\n"
            "NoDisplay=true\n");
}

TEST(AppIdentity, DesktopEntryEscapesPathsAndRefusesControlCharacters) {
  struct Case {
    std::string exe, icon;
    std::optional<std::string> exec_line, icon_line;
  };
  // Exec is escaped twice, once for the quoted argument and once for the entry's string value. A
  // quote, dollar or backtick thus gets two backslashes in front, and one backslash becomes four.
  // Icon has only the second step, so its backslash becomes two. A percent sign is doubled because
  // Exec uses it for field codes. A line break is refused, since what follows it would read as a
  // key of its own, as NoDisplay does here.
  const Case cases[] = {
      {"/my games/tolva", "/i.png", "Exec=\"/my games/tolva\"", "Icon=/i.png"},
      {"/a\"b/tolva", "/i.png", "Exec=\"/a\\\\\"b/tolva\"", "Icon=/i.png"},
      {"/$HOME/`x`/tolva", "/i.png", "Exec=\"/\\\\$HOME/\\\\`x\\\\`/tolva\"", "Icon=/i.png"},
      {"/100%/tolva", "/i.png", "Exec=\"/100%%/tolva\"", "Icon=/i.png"},
      {"/a\\b/tolva", "/c\\d.png", "Exec=\"/a\\\\\\\\b/tolva\"", "Icon=/c\\\\d.png"},
      {"/a\nNoDisplay=false/tolva", "/i.png", std::nullopt, std::nullopt},
      {"/tolva", "/i\r.png", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto text = DesktopEntryText(c.exe, c.icon);
    // An ASSERT, because the lines below dereference the expected texts, which are empty in the
    // refused cases.
    ASSERT_EQ(text.has_value(), c.exec_line.has_value()) << c.exe;
    if (!text) continue;
    // The newlines on both sides make this match a whole line, not a part of one.
    EXPECT_THAT(*text, ::testing::HasSubstr("\n" + *c.exec_line + "\n")) << c.exe;
    EXPECT_THAT(*text, ::testing::HasSubstr("\n" + *c.icon_line + "\n")) << c.exe;
  }
}

TEST(AppIdentity, WritesOnlyWhatChanged) {
  TempFolder tmp;
  const fs::path file = tmp.path() / "a" / "b" / "entry";
  // The folders a and b do not exist yet; WriteIfChanged has to make them.
  ASSERT_TRUE(WriteIfChanged(file, "one"));
  EXPECT_EQ(Read(file), "one");
  // An hour back, so that a rewrite shows even where file times are coarse.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(file, old);
  // True means that the file holds the text, not that it was written just now.
  ASSERT_TRUE(WriteIfChanged(file, "one"));
  EXPECT_EQ(fs::last_write_time(file), old) << "an equal file is left alone";
  ASSERT_TRUE(WriteIfChanged(file, "two"));
  EXPECT_EQ(Read(file), "two");
  EXPECT_NE(fs::last_write_time(file), old);
  // Counts the entries in the folder: the file itself and nothing else.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 1) << "nothing temporary is left beside it";
  // A folder in the way fails and leaves it there.
  fs::create_directories(tmp.path() / "dir");
  EXPECT_FALSE(WriteIfChanged(tmp.path() / "dir", "x"));
  EXPECT_TRUE(fs::is_directory(tmp.path() / "dir"));
}

TEST(AppIdentity, InstallsTheEntryAndIconCopyAndRewritesOnlyWhatMoved) {
  TempFolder tmp;
  rex::testing::ScopedLogCapture log;
  const fs::path home = tmp.path() / "share";
  const fs::path icon = tmp.path() / "game" / "assets" / "tolva-icon.png";
  // Not a picture on purpose: installing copies the bytes and does not decode them.
  Write(icon, "not a png, copied as it is");
  const fs::path entry = home / "applications" / "com.dunmere3tolva.game.desktop";
  const fs::path copy = home / "icons" / "com.dunmere3tolva.game.png";

  // The program file is never created in this test; only its path goes into the entry.
  InstallDesktopEntry(home, icon, tmp.path() / "game" / "tolva");
  EXPECT_EQ(Read(copy), "not a png, copied as it is");
  EXPECT_THAT(Read(entry), ::testing::HasSubstr("Exec=\"" + (tmp.path() / "game" / "tolva").string() + "\"\n"));
  EXPECT_THAT(Read(entry), ::testing::HasSubstr("Icon=" + copy.string() + "\n"));

  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(copy, old);
  fs::last_write_time(entry, old);
  // The same paths again: both files keep their old time, so neither was written.
  InstallDesktopEntry(home, icon, tmp.path() / "game" / "tolva");
  EXPECT_EQ(fs::last_write_time(copy), old);
  EXPECT_EQ(fs::last_write_time(entry), old);

  // The game folder moved: the entry changes, the icon copy does not.
  InstallDesktopEntry(home, icon, tmp.path() / "moved" / "tolva");
  EXPECT_EQ(fs::last_write_time(copy), old);
  EXPECT_NE(fs::last_write_time(entry), old);
  EXPECT_THAT(Read(entry), ::testing::HasSubstr("/moved/tolva\"\n"));
  EXPECT_TRUE(log.texts().empty());

  // A path the entry cannot carry: the warning, nothing written.
  InstallDesktopEntry(home, icon, tmp.path() / "bad\nname" / "tolva");
  EXPECT_THAT(log.texts(), ::testing::ElementsAre("[Tolva] Cannot write the desktop entry " + entry.string() +
                                                  "; the taskbar may show a generic icon"));
  // The entry from the step before is still there, neither emptied nor removed.
  EXPECT_THAT(Read(entry), ::testing::HasSubstr("/moved/tolva\"\n"));
}

TEST(AppIdentity, AnIconThatDoesNotDecodeKeepsTheGenericIcon) {
  TempFolder tmp;
  rex::testing::ScopedLogCapture log;
  const fs::path icon = tmp.path() / "tolva-icon.png";
  Write(icon, "GIF89a nonsense");
  EXPECT_FALSE(SetIconFromFile(icon));
  // The whole log is compared, so a failed decode warns exactly once.
  EXPECT_THAT(log.texts(), ::testing::ElementsAre("[Tolva] Cannot decode " + icon.string() +
                                                  "; the window keeps a generic icon"));
  Write(icon, Png(16));
  EXPECT_TRUE(SetIconFromFile(icon));  // no windows: nothing to set, nothing logged
  // Still the one warning from the failed attempt.
  EXPECT_EQ(log.texts().size(), 1u);
}

TEST(AppIdentity, IconsAreScaledToTheWindowIconSize) {
  // One size above the window icon size and one below, so scaling is checked in both directions.
  for (int size : {512, 64}) {
    const std::string png = Png(size);
    int w = 0, h = 0;
    // The surface is made over this buffer, so it has to live until DestroySurface at the end of
    // the loop body.
    std::vector<std::uint8_t> pixels =
        rex::ui::DecodeImageRGBA(reinterpret_cast<const std::uint8_t*>(png.data()), png.size(), w, h);
    ASSERT_EQ(w, size);
    ASSERT_EQ(h, size);
    SDL_Surface* surface = rex::sdl3::CreateSurfaceFrom(w, h, pixels.data(), w * 4);
    ASSERT_NE(surface, nullptr);
    SDL_Surface* scaled = rex::sdl3::ScaleSurface(surface, kWindowIconSize, kWindowIconSize);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->w, 256);
    EXPECT_EQ(scaled->h, 256);
    const auto* first = static_cast<const std::uint8_t*>(scaled->pixels);
    // The picture has one value throughout, so averaging neighbouring pixels must give 0x80 again,
    // whichever way it is scaled.
    EXPECT_EQ(first[0], 0x80);
    rex::sdl3::DestroySurface(scaled);
    rex::sdl3::DestroySurface(surface);
  }
}

}  // namespace
}  // namespace tolva
