/*
 * Decodes images to RGBA and keeps one texture for each achievement id. On the first request
 * GetIcon fetches the bytes from the icon's file or from the title's XDBF data, decodes them and
 * creates the texture; later requests are answered from textures_. A failure is stored too, as a
 * null texture, so that icon is not tried again while the cache lives.
 */
#include "rex/ui/achievement_icons.h"

#include <fstream>
#include <iterator>
#include <limits>

#include <stb/stb_image.h>

#include "rex/runtime.h"
#include "rex/system/kernel_state.h"
#include "rex/ui/immediate_drawer.h"

namespace rex::ui {

std::vector<std::uint8_t> DecodeImageRGBA(const std::uint8_t* bytes, std::size_t size, int& width, int& height) {
  width = height = 0;
  // stb_image takes the length as an int, so a larger size would be changed by the cast below.
  if (!bytes || size == 0 || size > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  int channels = 0;
  // The final 4 asks for four channels whatever the image holds; channels only receives the
  // source's own number.
  stbi_uc* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 4);
  if (!pixels) {
    width = height = 0;
    return {};
  }
  // The cast comes first so the product is worked out in size_t: 32768 x 32768 x 4 is
  // 4,294,967,296, too large for an int.
  std::vector<std::uint8_t> out(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
  stbi_image_free(pixels);
  return out;
}

AchievementIconCache::AchievementIconCache(ImmediateDrawer* immediate, Runtime* runtime)
    : immediate_(immediate), runtime_(runtime) {}

AchievementIconCache::~AchievementIconCache() = default;

std::optional<ImTextureID> AchievementIconCache::GetIcon(const system::AchievementInfo& info) {
  // Held through reading, decoding and creation, so two callers cannot load one icon twice, but a
  // slow first load makes the others wait.
  std::lock_guard lock(mutex_);
  auto it = textures_.find(info.id);
  if (it == textures_.end()) {
    std::vector<std::uint8_t> bytes;
    // A path rules out the packaged image: if its file cannot be read, bytes stays empty and the
    // icon counts as missing.
    if (!info.icon_path.empty()) {
      std::ifstream in(info.icon_path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    } else if (runtime_ && runtime_->kernel_state() && info.image_id != 0) {
      const auto block = runtime_->kernel_state()->title_xdbf().GetEntry(system::util::kImage, info.image_id);
      if (block) bytes.assign(block.data, block.data + block.size);
    }
    int width = 0, height = 0;
    const auto rgba = DecodeImageRGBA(bytes.data(), bytes.size(), width, height);
    std::unique_ptr<ImmediateTexture> texture;
    if (!rgba.empty() && immediate_)
      texture = immediate_->CreateTexture(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                          rgba.data());
    it = textures_.emplace(info.id, std::move(texture)).first;
  }
  if (!it->second) return std::nullopt;
  return it->second->imgui_id();
}

}  // namespace rex::ui
