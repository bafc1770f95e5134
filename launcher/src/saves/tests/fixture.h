// Save trees for the saves tests: a launcher with its own home and data
// folders, a clock the test sets, and builders for the console layout.
#pragma once

#include "common/folder_lock.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "saves/saves.h"
#include "settings/tests/fixture.h"

namespace tolva::saves::testing {

using settings::testing::entries;
using settings::testing::env_of;
using settings::testing::FileSizeLimit;
using settings::testing::read_file;
using settings::testing::TempDir;
using settings::testing::write_file;

// Every entry below `root` by relative path: a file's text, "<dir>" for a
// folder, "-> target" for a link. Compares whole trees in one step. The
// saves lock's empty file, which a command changing the saves makes, is not
// the player's.
inline std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(root, ec))) return out;
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    if (it->path().filename() == common::kSavesLockName) continue;
    if (it->is_symlink())
      out[rel] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      out[rel] = "<dir>";
    else
      out[rel] = read_file(it->path());
  }
  return out;
}

inline std::vector<std::string> ids(const std::vector<BackupInfo>& list) {
  std::vector<std::string> out;
  for (const auto& info : list) out.push_back(info.id);
  return out;
}

inline void make_folder(const fs::path& path) { fs::create_directories(path); }

// One saved game in a content folder: its header file and its data folder
// with the given checkpoint files.
inline void add_save(const fs::path& content, const std::string& name,
                     const std::map<std::string, std::string>& checkpoints = {{"checkpoint.sav", "data"}}) {
  write_file(header_dir(content) / (name + ".header"), "header of " + name);
  make_folder(data_dir(content) / name);
  for (const auto& [file, text] : checkpoints) write_file(data_dir(content) / name / file, text);
}

struct Launcher {
  TempDir root;
  std::chrono::system_clock::time_point time{std::chrono::seconds(1000)};
  App app;

  Launcher() {
    app.env = env_of({{"HOME", (root / "home").string()}, {"XDG_DATA_HOME", (root / "data").string()}});
    app.now = [this] { return time; };
  }

  fs::path home() const { return root / "home"; }
  fs::path backups() const { return root / "data" / settings::kApplicationId / "backups"; }
  fs::path launcher_file() const { return root / "data" / settings::kApplicationId / "launcher.toml"; }
  fs::path saves() const { return default_folder(app.env); }
  fs::path content() const { return find_dunmere3_content_dir(saves()); }
  fs::path legacy() const { return legacy_folder(app.env); }

  void tick(int seconds = 1) { time += std::chrono::seconds(seconds); }
};

// A tmpfs mounted for the scope: another file system than the disk.
class Tmpfs {
 public:
  explicit Tmpfs(const fs::path& where, const char* options = "size=16m") : path_(where) {
    fs::create_directories(where);
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options) == 0;
  }
  ~Tmpfs() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool mounted_ = false;
};

// A rename that always fails as across file systems, so moves take the copy.
inline std::error_code cross_device_rename(const fs::path&, const fs::path&) {
  return std::make_error_code(std::errc::cross_device_link);
}

}  // namespace tolva::saves::testing
