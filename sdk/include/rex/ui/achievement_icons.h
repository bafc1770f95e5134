#pragma once
// Achievement pictures as textures for the overlays.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <imgui.h>

#include "rex/system/achievements.h"

namespace rex {
class Runtime;
}

namespace rex::ui {

class ImmediateDrawer;
class ImmediateTexture;

// PNG (or another format the decoder knows) to 8-bit RGBA rows, top to
// bottom; empty when nothing decodes.
std::vector<std::uint8_t> DecodeImageRGBA(const std::uint8_t* bytes, std::size_t size, int& width, int& height);

// Loads an achievement's icon_path, else the title's XDBF picture of its
// image_id, once per achievement id; none when nothing decodes.
class AchievementIconCache {
 public:
  AchievementIconCache(ImmediateDrawer* immediate, Runtime* runtime);
  ~AchievementIconCache();
  AchievementIconCache(const AchievementIconCache&) = delete;
  AchievementIconCache& operator=(const AchievementIconCache&) = delete;

  std::optional<ImTextureID> GetIcon(const system::AchievementInfo& info);

 private:
  ImmediateDrawer* immediate_;
  Runtime* runtime_;
  std::mutex mutex_;
  std::map<std::uint32_t, std::unique_ptr<ImmediateTexture>> textures_;  // null: nothing decodes
};

}  // namespace rex::ui
