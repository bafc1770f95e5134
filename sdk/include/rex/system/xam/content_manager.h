#pragma once
// The guest system's content manager: installs content packages into the
// user data root's content folder, as the console keeps them.
#include <cstdint>
#include <filesystem>
#include <string>

namespace rex::system {
class KernelState;
}

namespace rex::system::xam {

using X_RESULT = std::uint32_t;
inline constexpr X_RESULT X_ERROR_FILE_NOT_FOUND = 2;
inline constexpr X_RESULT X_ERROR_INVALID_DATA = 13;
inline constexpr X_RESULT X_ERROR_FUNCTION_FAILED = 1627;

class ContentManager {
 public:
  ContentManager(KernelState* kernel_state, std::filesystem::path user_data_root);

  // Content of the running title, kind `content_type` (2: downloadable).
  std::filesystem::path ContentFolder(std::uint32_t content_type) const;
  // Extracts the package into the content folder of its type, in the folder
  // named after the package file. It is written into a temporary sibling and
  // renamed into place only once whole; a package installed before under that
  // name is replaced. Stored names never leave the folder. 0 = success.
  X_RESULT InstallContent(const std::filesystem::path& package);
  // Why the last install failed, as logged; empty after a success.
  const std::string& last_error() const { return last_error_; }

 private:
  KernelState* kernel_state_;
  std::filesystem::path user_data_root_;
  std::string last_error_;
};

}  // namespace rex::system::xam
