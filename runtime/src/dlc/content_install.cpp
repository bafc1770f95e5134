/*
 * Installs one content package and reports the outcome as a line of JSON. InstallContent takes the
 * path from the install_content flag, hands it to InstallContentPackage, then logs and prints the
 * line. The package is opened and checked on its own first, so a wrong file is refused before a
 * guest runtime is started.
 */
#include "dlc/content_install.h"

#include <cstdio>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "graphics/achievement_export.h"
#include "rex/cvar.h"
#include "rex/filesystem/stfs_container_device.h"
#include "rex/kernel/kernel.h"
#include "rex/logging.h"
#include "rex/runtime.h"
#include "rex/sdk_flags.h"
#include "rex/system/kernel_state.h"
#include "rex/system/xam/content_manager.h"
#include "tolva/title.h"

REX_DEFINE_FLAG(std::string, install_content, "", "Tolva",
                "Install this downloadable content package (an Xbox 360 LIVE package of Dunmere 3) into the saves "
                "folder and exit (used by the launcher)",
                .lifecycle(::rex::cvar::Lifecycle::kHotReload));

namespace tolva::dlc {
namespace {

namespace fs = std::filesystem;
using achievement_export::JsonString;

// Returns the failure exit code, so that callers can write the error line and leave in one
// statement.
int Fail(std::string& line, const std::string& message) {
  line = "{\"ok\":false,\"error\":" + JsonString(message) + "}";
  return 1;
}

// One 16-bit unit at a time: ASCII stays, everything else is "?".
std::string AsciiName(const std::u16string& name) {
  std::string out;
  for (char16_t unit : name) out += unit < 0x80 ? static_cast<char>(unit) : '?';
  return out;
}

}  // namespace

bool ContentInstallRequested() { return !FLAGS_install_content_storage_().empty(); }

int InstallContentPackage(const fs::path& package, const fs::path& game_data_root, const fs::path& user_data_root,
                          std::string& line) {
  std::error_code ec;
  // With the error_code overload a missing or unreadable path gives false instead of throwing.
  if (!fs::is_regular_file(package, ec)) return Fail(line, "the package is not a file");
  if (user_data_root.empty()) return Fail(line, "no saves folder (user_data_root)");
  std::string display_name;
  {
    // The inner block closes the container before the content manager opens the same package.
    // `meta` refers into the container, so the display name is copied out before the block ends.
    rex::filesystem::StfsContainerDevice container("", package);
    if (!container.Initialize()) return Fail(line, "the file is not an Xbox 360 content package");
    const auto& meta = container.metadata();
    if (meta.content_type != rex::filesystem::XContentMetadata::kMarketplaceContent)
      return Fail(line, "the package is not downloadable content (a title update or another kind of content)");
    if (meta.title_id != title::kId) return Fail(line, "the package is not content of Dunmere 3");
    display_name = AsciiName(meta.display_name(rex::system::XLanguage::kEnglish));
  }

  // The order matters: the kernel state, and with it the content manager, is used after Setup has
  // succeeded and the title's image is loaded.
  auto runtime = std::make_unique<rex::Runtime>(game_data_root, user_data_root);
  rex::RuntimeConfig config;
  config.kernel_init = rex::kernel::InitializeKernel;
  config.tool_mode = true;
  if (rex::XFailed(runtime->Setup(std::move(config)))) return Fail(line, "the runtime could not start");
  if (rex::XFailed(runtime->LoadXexImage("game:\\default.xex"))) return Fail(line, "default.xex could not be loaded");
  rex::system::xam::ContentManager* manager = runtime->kernel_state()->content_manager();
  if (!manager) return Fail(line, "no content manager");
  if (const auto result = manager->InstallContent(package); result != 0)
    return Fail(line, fmt::format("the package could not be extracted (error {}): {}", result, manager->last_error()));
  // This path is put together here and not asked of the content manager, so it must stay in step
  // with the folder InstallContent writes to.
  const fs::path folder =
      user_data_root / "0000000000000000" / title::kFolder / "00000002" / package.filename();
  line = "{\"ok\":true,\"display_name\":" + JsonString(display_name) + ",\"folder\":" + JsonString(folder.string()) + "}";
  return 0;
}

int InstallContent(const fs::path& game_data_root, const fs::path& user_data_root) {
  std::string line;
  const int code = InstallContentPackage(FLAGS_install_content_storage_(), game_data_root, user_data_root, line);
  // The core logger may be absent; the result line is printed either way.
  if (spdlog::logger* log = rex::log::core()) log->info("[Tolva DLC] Content install of {}: {}", FLAGS_install_content_storage_(), line);
  std::fputs((line + "\n").c_str(), stdout);
  // Standard output is usually buffered when it goes to a pipe, so the flush hands the line to a
  // waiting reader at once.
  std::fflush(stdout);
  return code;
}

}  // namespace tolva::dlc
