// Putting a folder in place under a name, so that a kill at any step leaves
// the earlier folder of that name or the new one, never neither. The game
// program installs content packages so and the launcher, which lists them,
// finishes what a killed install left.
//
// The work folder ".tolva-install-<pid>" beside the target holds the name it
// installs ("name"), the new contents ("new") and, once set aside, the
// earlier folder ("old"). Its own name is short whatever the target's, so a
// target name at the file system's limit installs as well.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tolva::common {

inline constexpr std::string_view kInstallAreaPrefix = ".tolva-install-";

// Whether an entry name is a work folder of an install (or of the older
// ".<name>.installing-<pid>" and ".<name>.old-<pid>" kind): no installed folder.
bool is_install_work(std::string_view name);

struct InstallStep {
  std::string step;  // what failed: "create", "set aside", "put in place"
  std::filesystem::path path;
  std::error_code error;
  std::string text() const;  // "cannot <step> <path>: <message>"
};

class InstallArea {
 public:
  // Recovers what ended installs left in `folder`, then makes this process's
  // work folder there, recording `name`.
  static std::expected<InstallArea, InstallStep> begin(const std::filesystem::path& folder, const std::string& name);

  InstallArea(InstallArea&& other) noexcept;
  InstallArea& operator=(InstallArea&&) = delete;
  // Without `commit`, the work folder goes and the target stays as it was.
  ~InstallArea();

  // Where the new contents are written.
  std::filesystem::path contents() const { return root_ / "new"; }
  std::filesystem::path target() const { return folder_ / name_; }

  // Sets the earlier folder aside, renames the new one into place and removes
  // the work folder; on a failed rename the earlier folder goes back.
  std::expected<void, InstallStep> commit();

 private:
  InstallArea(std::filesystem::path folder, std::string name, std::filesystem::path root)
      : folder_(std::move(folder)), name_(std::move(name)), root_(std::move(root)) {}
  std::filesystem::path folder_;
  std::string name_;
  std::filesystem::path root_;
  bool done_ = false;
};

// What installs of processes that have ended left in `folder`: a folder set
// aside goes back when nothing took its place, every work folder goes.
// A running install's own work folder stays.
void recover_installs(const std::filesystem::path& folder);

// Whether process `pid` has ended (a pid no process has now).
bool process_ended(pid_t pid);

}  // namespace tolva::common
