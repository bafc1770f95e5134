/*
 * Makes, stores and uses the installation's identity. Loading parses the TOML text and checks it
 * with valid(); when there is no file, or a damaged one has been renamed away, random bytes are
 * shaped to pass the same check and written out before the identity is returned. Signing and the
 * public key rebuild an OpenSSL key from the seed at each call, so the seed is all that is stored.
 * Both functions that read the file hold one process-wide mutex, so two threads that start
 * together on one folder end up with the same identity.
 */
#include "vastrel/identity.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

#include <openssl/evp.h>
#include <toml++/toml.h>

#include "common/files.h"
#include "common/hex.h"
#include "common/utf8.h"

namespace tolva::vastrel {
namespace {

namespace fs = std::filesystem;

// Shared with the service, which checks signatures against the same label.
constexpr std::string_view kSignLabel = "vastrel-auth-v1";
// The label stands in front of the challenge with no separator, so its exact length is part of
// what gets signed.
static_assert(kSignLabel.size() == 15);
constexpr std::string_view kBadKey = "The identity's key is not valid";
// valid() demands 0xE000 in the top 16 bits, which leaves 48 bits for the random part.
constexpr std::uint64_t kXuidTop = 0xE000ull << 48;
// Leaves out the three highest 48-bit values, those ending in FD, FE and FF.
constexpr std::uint64_t kXuidLowMax = 0xFFFFFFFFFFFCull;

std::mutex& identity_mutex() {
  static std::mutex m;
  return m;
}

using common::hex;
using common::hex_digit;

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> hex_bytes(std::string_view text) {
  std::array<std::uint8_t, N> out{};
  if (!common::from_hex(text, out)) return std::nullopt;
  return out;
}

// A hexadecimal number that fits 64 bits, with an optional leading "+".
std::optional<std::uint64_t> hex_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    int d = hex_digit(c);
    // The top four bits must be empty before the shift. Sixteen digits therefore fit, and a
    // seventeenth is refused unless the number began with a zero.
    if (d < 0 || value >> 60) return std::nullopt;
    value = value << 4 | static_cast<std::uint64_t>(d);
  }
  return value;
}

// Gives nothing unless all three members are strings, decode fully and pass valid().
// load_or_create_identity() takes that as damage, read_identity() as an error.
std::optional<Identity> parse_identity(const std::string& text) {
  toml::table table;
  try {
    table = toml::parse(text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
  auto xuid = table["xuid"].value<std::string>();
  auto machine = table["machine_id"].value<std::string>();
  auto seed = table["key_seed"].value<std::string>();
  if (!xuid || !machine || !seed) return std::nullopt;
  auto number = hex_number(*xuid);
  auto address = hex_bytes<6>(*machine);
  auto key = hex_bytes<32>(*seed);
  if (!number || !address || !key) return std::nullopt;
  Identity id{.key_seed = *key, .xuid = *number, .machine_id = *address};
  if (!valid(id)) return std::nullopt;
  return id;
}

std::string file_text(const Identity& id) {
  std::array<std::uint8_t, 8> xuid{};
  // Most significant byte first, so the text reads as the number: 0xE000000000000001 is written
  // "E000000000000001", which hex_number() turns back into the same value.
  for (int i = 0; i < 8; ++i) xuid[i] = static_cast<std::uint8_t>(id.xuid >> (56 - 8 * i));
  return "# This installation's identity for playing with other people. Keep it with the saves;\n"
         "# deleting it gives the next start a new one.\n"
         "xuid = \"" + hex(xuid, common::HexCase::upper) + "\"\n"
         "machine_id = \"" + hex(id.machine_id) + "\"\n"
         "key_seed = \"" + hex(id.key_seed) + "\"\n";
}

std::optional<Identity> new_identity(const RandomSource& random) {
  Identity id;
  std::array<std::uint8_t, 8> draw{};
  std::uint64_t low = 0;
  // Six of the eight drawn bytes form the 48-bit low part. A value above the limit is drawn again
  // rather than clamped, which keeps the allowed numbers equally likely.
  do {
    if (!random(draw)) return std::nullopt;
    low = 0;
    for (int i = 2; i < 8; ++i) low = low << 8 | draw[i];
  } while (low > kXuidLowMax);
  id.xuid = kXuidTop | low;
  if (!random(id.machine_id)) return std::nullopt;
  // Clears the multicast bit and sets the locally administered bit of a hardware address, as
  // valid() requires: 0x03 becomes 0x02, 0xFF becomes 0xFE.
  id.machine_id[0] = static_cast<std::uint8_t>((id.machine_id[0] & ~1u) | 2u);
  if (!random(id.key_seed)) return std::nullopt;
  return id;
}

std::string cannot(std::string_view what, const fs::path& path, const std::error_code& e) {
  return std::string(what) + " " + path.string() + ": " + e.message();
}

// The temporary file is owner-only from its creation and never a planted link.
std::expected<void, std::string> write_owner_only(const fs::path& target, const std::string& text) {
  auto written = common::write_atomically(target, text, {.mode = 0600, .make_folders = true});
  if (!written) return std::unexpected(cannot("Cannot write", target, written.error().error));
  return {};
}

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Null when OpenSSL cannot build the key, so callers test it before use. The seed is the raw
// Ed25519 private key, and the public key follows from it.
std::unique_ptr<EVP_PKEY, PkeyFree> key_of(const Identity& id) {
  return std::unique_ptr<EVP_PKEY, PkeyFree>(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, id.key_seed.data(), id.key_seed.size()));
}

}  // namespace

// The seed is not looked at, since any 32 bytes can serve as one. For the first address byte, 0x06
// passes, while 0x07 (lowest bit set) and 0x04 (second bit clear) fail.
bool valid(const Identity& id) {
  return (id.xuid >> 48) == 0xE000 && (id.xuid & 0xFFFFFFFFFFFFull) <= kXuidLowMax && (id.machine_id[0] & 2) &&
         !(id.machine_id[0] & 1);
}

bool system_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    auto n = ::getrandom(out.data() + done, out.size() - done, 0);
    // A signal may interrupt the call, and it may also deliver fewer bytes than asked; the loop
    // goes on from `done` in both cases.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::expected<std::string, std::string> Identity::public_key() const {
  auto key = key_of(*this);
  std::array<std::uint8_t, 32> pub{};
  std::size_t len = pub.size();
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), pub.data(), &len) != 1 || len != pub.size())
    return std::unexpected(std::string(kBadKey));
  return common::base64_encode(pub);
}

std::expected<std::string, std::string> Identity::sign_challenge(std::span<const std::uint8_t> challenge) const {
  auto key = key_of(*this);
  std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
  // No digest is named because Ed25519 hashes internally. It also needs the whole message at once,
  // hence the single EVP_DigestSign() call below.
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return std::unexpected(std::string(kBadKey));
  // The signed message is the 15 label bytes and then the challenge, 47 bytes for the 32-byte
  // challenge that proof() passes.
  std::vector<std::uint8_t> message(kSignLabel.begin(), kSignLabel.end());
  message.insert(message.end(), challenge.begin(), challenge.end());
  std::array<std::uint8_t, 64> signature{};
  std::size_t len = signature.size();
  if (EVP_DigestSign(ctx.get(), signature.data(), &len, message.data(), message.size()) != 1 || len != 64)
    return std::unexpected(std::string(kBadKey));
  return common::base64_encode(signature);
}

std::expected<Identity, std::string> load_or_create_identity(const fs::path& folder, const RandomSource& random) {
  std::lock_guard lock(identity_mutex());
  const fs::path path = folder / kIdentityFile;
  auto text = common::read_file(path);
  if (text) {
    // Text that is not UTF-8 is reported and the file stays in place; the renaming below is for
    // text that decodes but is no identity.
    if (!common::is_utf8(*text))
      return std::unexpected("Cannot read " + path.string() + ": stream did not contain valid UTF-8");
    if (auto id = parse_identity(*text)) return *id;
    // A damaged file is kept aside; if that fails it stays where it is.
    fs::path bad = path;
    bad += ".bad";
    std::error_code e;
    // Replaces an earlier ".bad" file, so only the latest damaged one is kept.
    fs::rename(path, bad, e);
    if (e) return std::unexpected(cannot("Cannot write", path, e));
  } else if (text.error() != std::errc::no_such_file_or_directory) {
    return std::unexpected(cannot("Cannot read", path, text.error()));
  }
  // Reached only when nothing is left at the path. Other read errors have returned by now, so an
  // identity that exists but cannot be read is not replaced.
  auto id = new_identity(random);
  if (!id) return std::unexpected("No random numbers from the system");
  // Saved before it is returned: if writing fails, the caller gets an error instead of an identity
  // that the next start would not know.
  if (auto written = write_owner_only(path, file_text(*id)); !written) return std::unexpected(written.error());
  return *id;
}

std::expected<Identity, std::string> read_identity(const fs::path& folder) {
  // Without the lock, this could look between the renaming and the writing in
  // load_or_create_identity() and find no file.
  std::lock_guard lock(identity_mutex());
  const fs::path path = folder / kIdentityFile;
  auto text = common::read_file(path);
  if (!text) return std::unexpected(cannot("Cannot read", path, text.error()));
  auto id = parse_identity(*text);
  if (!id) return std::unexpected(path.string() + " is not an identity");
  return *id;
}

}  // namespace tolva::vastrel
