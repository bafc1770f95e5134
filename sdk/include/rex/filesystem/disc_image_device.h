#pragma once
// An Xbox 360 disc image (its GDFX file system) as a guest device, on the
// launcher's disc image reader: folders listed when first asked, names
// matched ignoring ASCII case, every table bounds-checked by the reader.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "rex/filesystem/virtual_file_system.h"

namespace rex::filesystem {

class DiscImageDevice : public Device {
 public:
  DiscImageDevice(std::string_view mount_path, const std::filesystem::path& image);
  ~DiscImageDevice() override;
  // False when the file is no readable disc image.
  bool Initialize() override;
  Entry* ResolvePath(std::string_view path) override;

  class DiscEntry;

 private:
  friend class DiscEntry;
  struct State;

  std::filesystem::path path_;
  std::shared_ptr<State> state_;
  std::unique_ptr<DiscEntry> root_;
};

}  // namespace rex::filesystem
