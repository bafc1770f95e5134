#pragma once
// Checks that a picked path holds Dunmere 3 (a game folder, a folder one level
// above it, or a disc image) and which edition it is. The check reads only and
// never fails as a call: every problem is one of the statuses.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/hex.h"
#include "disc_image/disc_image.h"
#include "versions/versions.h"

namespace tolva::game_folder {

enum class FolderStatus {
  ok,
  unsupported_version,
  wrong_game,
  not_a_directory,
  not_a_disc_image,
  missing_xex_in_image,
  missing_xex,
  invalid_xex,
};

// Which fields are set depends on the status; to_json writes only those.
struct FolderCheck {
  FolderStatus status = FolderStatus::not_a_directory;
  std::string folder{};
  std::string title_id{};  // eight upper-case hex digits
  std::string media_id{};
  std::string version_id{};
  std::string version_name{};
  std::vector<std::string> languages{};  // upper case, sorted
  std::string xex_sha256{};              // lower-case hex
  std::string image_sha256{};            // of the bytes from the image offset on

  bool operator==(const FolderCheck&) const = default;
};
void to_json(nlohmann::ordered_json& j, const FolderCheck& check);

FolderCheck check_folder(const std::filesystem::path& picked, const versions::Registry& registry);

// Takes default.xex out of a disc image. The destination is replaced whole or
// left as it was.
disc_image::Result<void> copy_xex_from_image(const std::filesystem::path& image,
                                             const std::filesystem::path& destination);

using common::hex;

// The upper-cased codes of names "Coalesced_<code>.bin", in the names' order.
std::vector<std::string> languages_of(std::span<const std::string> names);

// Digests of the whole executable and of its image data, from one pass.
class XexHasher {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  explicit XexHasher(std::uint64_t skip);
  ~XexHasher();
  XexHasher(const XexHasher&) = delete;
  XexHasher& operator=(const XexHasher&) = delete;

  void write(std::span<const std::uint8_t> bytes);
  // The whole file's digest, then the image data's.
  std::pair<Digest, Digest> finish();

 private:
  struct State;
  std::unique_ptr<State> whole_;
  std::unique_ptr<State> image_;
  std::uint64_t skip_;
};

}  // namespace tolva::game_folder
