// This installation's identity for the online service: a random Ed25519 key
// seed, player number and hardware-style address kept in "identity.toml"
// beside the saves, and the key's signatures.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/base64.h"

namespace tolva::vastrel {

inline constexpr std::string_view kIdentityFile = "identity.toml";

struct Identity {
  std::array<std::uint8_t, 32> key_seed{};  // the one secret; never sent, never logged
  std::uint64_t xuid = 0;
  std::array<std::uint8_t, 6> machine_id{};

  // The public key in standard base64, or "The identity's key is not valid".
  std::expected<std::string, std::string> public_key() const;
  // The signature of the context label followed by `challenge`, in base64.
  std::expected<std::string, std::string> sign_challenge(std::span<const std::uint8_t> challenge) const;

  bool operator==(const Identity&) const = default;
};

// Whether the player number and address follow the identity's rules.
bool valid(const Identity& identity);

// Fills `out` from the system's random source; false when it fails.
using RandomSource = std::function<bool(std::span<std::uint8_t> out)>;
bool system_random(std::span<std::uint8_t> out);

// Reads "identity.toml" in `folder`; sets a damaged one aside as
// "identity.toml.bad" and writes a new one (owner-only) in its place.
std::expected<Identity, std::string> load_or_create_identity(const std::filesystem::path& folder,
                                                             const RandomSource& random = system_random);

// Reads "identity.toml" in `folder` and changes nothing: an error text when it
// is missing, unreadable or damaged.
std::expected<Identity, std::string> read_identity(const std::filesystem::path& folder);

}  // namespace tolva::vastrel
