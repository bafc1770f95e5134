/*
 * Decides whether a picked path holds the game in a version the launcher knows. check_folder sends
 * a regular file down the disc image route and a directory down the folder route; each finds
 * default.xex, parses its header and hands over to identify, which compares the title id, hashes
 * the executable and looks the digest up in the registry. Problems on the way become a status in
 * the FolderCheck instead of an error. copy_xex_from_image stands apart and reports its failures
 * as IoError.
 */
#include "game_folder/game_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>

#include "common/files.h"
#include "common/utf8.h"
#include "game_folder/xex_header.h"

namespace tolva::game_folder {
namespace {

namespace fs = std::filesystem;
using disc_image::DiscImage;
using disc_image::ErrorKind;
using disc_image::IoError;
using disc_image::Result;

constexpr std::string_view kXexName = "default.xex";
constexpr std::string_view kContentFolder = "DunGame/CookedXbox360";
// This piece is a stack array in identify, so it stays small; the copy's 1 MiB piece is allocated
// on the heap.
constexpr std::size_t kDigestPiece = 8192;
constexpr std::size_t kCopyPiece = 1 << 20;

// A plain file read the same way as a file inside an image.
class PlainFile {
 public:
  static Result<PlainFile> open(const fs::path& path) {
    // O_CLOEXEC keeps the descriptor from leaking into a program executed while the file is open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(IoError::from_errno(errno));
    return PlainFile(fd);
  }
  // The source is left with -1, so its destructor closes nothing and the descriptor keeps a single
  // owner.
  PlainFile(PlainFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  PlainFile& operator=(PlainFile&&) = delete;
  ~PlainFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  // May return fewer bytes than asked for; 0 for a non-empty `out` means the end of the file. A
  // read interrupted by a signal is tried again.
  Result<std::size_t> read(std::span<std::uint8_t> out) {
    while (true) {
      const ssize_t n = ::read(fd_, out.data(), out.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return std::unexpected(IoError::from_errno(errno));
    }
  }

 private:
  explicit PlainFile(int fd) : fd_(fd) {}
  int fd_;
};

// Reads up to `cap` bytes from the start, stopping early at the end.
template <typename Reader>
Result<std::vector<std::uint8_t>> read_prefix(Reader& reader, std::size_t cap) {
  std::vector<std::uint8_t> bytes(cap);
  std::size_t done = 0;
  // A single read may come up short, so only a full buffer or a read of 0 ends the loop. With a
  // cap of 100 and a 60 byte file, the vector is cut back to 60.
  while (done < cap) {
    auto n = reader.read(std::span(bytes).subspan(done));
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) break;
    done += *n;
  }
  bytes.resize(done);
  return bytes;
}

// A failed read and bytes that do not parse both give nullopt, which callers report as
// invalid_xex. The reader is left past the start, so it cannot be used for hashing afterwards.
template <typename Reader>
std::optional<XexHeader> read_header(Reader& reader) {
  auto bytes = read_prefix(reader, kXexHeaderCap);
  if (!bytes) return std::nullopt;
  return parse_xex_header(*bytes);
}

std::string hex32(std::uint32_t value) {
  // Eight digits and the closing zero: 0x1A2B becomes "00001A2B".
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  // Sizes are compared first because std::equal walks `b` by the length of `a`.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// For showing only: the conversion can lose bytes, so file access keeps using the fs::path itself.
std::string display(const fs::path& path) { return common::lossy_utf8(path.native()); }

FolderCheck with_status(FolderStatus status, const fs::path& folder) {
  return {.status = status, .folder = display(folder)};
}

// Title check, digests and version match, shared by both routes. `open_xex`
// gives a fresh reader at the executable's start.
template <typename OpenXex>
FolderCheck identify(std::string folder, const XexHeader& header, std::vector<std::string> languages,
                     const versions::Registry& registry, OpenXex open_xex) {
  std::string title_id = hex32(header.title_id);
  // Compared before hashing, so another game is turned away without reading its whole executable.
  if (!equal_ignoring_ascii_case(title_id, registry.title_id))
    return {.status = FolderStatus::wrong_game, .folder = std::move(folder), .title_id = std::move(title_id)};

  auto reader = open_xex();
  if (!reader) return {.status = FolderStatus::invalid_xex, .folder = std::move(folder)};
  XexHasher hasher(header.image_offset);
  std::array<std::uint8_t, kDigestPiece> piece;
  while (true) {
    auto n = reader->read(piece);
    // A digest of only part of the file must not reach the lookup, so a failure midway ends the
    // check.
    if (!n) return {.status = FolderStatus::invalid_xex, .folder = std::move(folder)};
    if (*n == 0) break;
    hasher.write(std::span(piece).first(*n));
  }
  const auto [whole, image] = hasher.finish();

  // Starts out as unsupported; only a digest found in the registry turns it into ok below.
  FolderCheck check{.status = FolderStatus::unsupported_version,
                    .folder = std::move(folder),
                    .title_id = std::move(title_id),
                    .media_id = hex32(header.media_id),
                    .languages = std::move(languages),
                    .xex_sha256 = hex(whole)};
  // The media id plays no part: editions are told apart by the executable alone.
  const auto known = std::ranges::find_if(registry.versions, [&](const versions::KnownVersion& v) {
    return equal_ignoring_ascii_case(v.xex_sha256, check.xex_sha256);
  });
  if (known == registry.versions.end()) {
    // The image digest is reported only for a version the registry does not know.
    check.image_sha256 = hex(image);
    return check;
  }
  check.status = FolderStatus::ok;
  check.version_id = known->id;
  check.version_name = known->name;
  check.xex_sha256.clear();
  return check;
}

// Languages are extra information: a missing folder, a plain file in its place or a failed listing
// gives an empty list and leaves the status alone.
std::vector<std::string> image_languages(const DiscImage& image) {
  auto folder = image.find(kContentFolder);
  if (!folder || !*folder || !(*folder)->directory) return {};
  auto entries = image.list(**folder);
  if (!entries) return {};
  std::vector<std::string> names;
  for (auto& e : *entries) names.push_back(std::move(e.name));
  auto codes = languages_of(names);
  std::ranges::sort(codes);
  return codes;
}

FolderCheck check_disc_image(const fs::path& picked, const versions::Registry& registry) {
  auto opened = DiscImage::open(picked);
  if (!opened || !*opened) return with_status(FolderStatus::not_a_disc_image, picked);
  const DiscImage& image = **opened;
  auto xex = image.find(kXexName);
  // A failed lookup counts against the image as a whole, while a lookup that works but finds no
  // file means the executable is missing.
  if (!xex) return with_status(FolderStatus::not_a_disc_image, picked);
  if (!*xex || (*xex)->directory) return with_status(FolderStatus::missing_xex_in_image, picked);
  const disc_image::Entry entry = **xex;

  std::optional<XexHeader> header;
  if (auto reader = image.open_file(entry)) header = read_header(*reader);
  if (!header) return with_status(FolderStatus::invalid_xex, picked);
  // The callback borrows `image` and `entry`, which is fine because identify calls it before
  // returning.
  return identify(display(picked), *header, image_languages(image), registry,
                  [&] { return image.open_file(entry); });
}

// The error_code overload makes an unreadable path count as no executable instead of throwing.
bool holds_xex(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / kXexName, ec);
}

// Looks one level below the picked folder, no deeper. The candidates are sorted so that the answer
// does not hang on directory order: if both "a" and "b" hold the executable, "a" is taken.
std::optional<fs::path> find_xex_folder(const fs::path& picked) {
  std::error_code ec;
  fs::directory_iterator it(picked, ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> folders;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // A listing that breaks off is not fatal; the folders gathered so far are still searched.
    if (ec) break;
    std::error_code kind_error;
    if (fs::is_directory(it->path(), kind_error)) folders.push_back(it->path());
  }
  std::ranges::sort(folders);
  const auto found = std::ranges::find_if(folders, holds_xex);
  if (found == folders.end()) return std::nullopt;
  return *found;
}

std::vector<std::string> find_languages(const fs::path& game) {
  std::error_code ec;
  fs::directory_iterator it(game / kContentFolder, ec);
  if (ec) return {};
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().native();
    // The codes cut from these names end up in JSON strings, which must be UTF-8, so other names
    // are dropped.
    if (common::is_utf8(name)) names.push_back(std::move(name));
  }
  auto codes = languages_of(names);
  std::ranges::sort(codes);
  return codes;
}

// The picked folder itself wins over its subfolders. When a subfolder is used, the result's folder
// names that one, not the one picked; only missing_xex reports the pick.
FolderCheck check_game_folder(const fs::path& picked, const versions::Registry& registry) {
  fs::path game = picked;
  if (!holds_xex(picked)) {
    auto found = find_xex_folder(picked);
    if (!found) return with_status(FolderStatus::missing_xex, picked);
    game = std::move(*found);
  }
  const fs::path xex = game / kXexName;
  auto file = PlainFile::open(xex);
  if (!file) return with_status(FolderStatus::invalid_xex, game);
  const auto header = read_header(*file);
  if (!header) return with_status(FolderStatus::invalid_xex, game);
  return identify(display(game), *header, find_languages(game), registry,
                  [&] { return PlainFile::open(xex); });
}

std::string_view status_text(FolderStatus status) {
  switch (status) {
    case FolderStatus::ok: return "ok";
    case FolderStatus::unsupported_version: return "unsupportedVersion";
    case FolderStatus::wrong_game: return "wrongGame";
    case FolderStatus::not_a_directory: return "notADirectory";
    case FolderStatus::not_a_disc_image: return "notADiscImage";
    case FolderStatus::missing_xex_in_image: return "missingXexInImage";
    case FolderStatus::missing_xex: return "missingXex";
    case FolderStatus::invalid_xex: return "invalidXex";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new status is left out.
  return "invalidXex";
}

}  // namespace

// nlohmann finds this by argument-dependent lookup when a FolderCheck is converted to
// ordered_json. Status and folder are written for each result, and the other keys only where that
// status fills them in.
void to_json(nlohmann::ordered_json& j, const FolderCheck& c) {
  j = nlohmann::ordered_json::object();
  j["status"] = status_text(c.status);
  j["folder"] = c.folder;
  switch (c.status) {
    case FolderStatus::ok:
      j["titleId"] = c.title_id;
      j["mediaId"] = c.media_id;
      j["versionId"] = c.version_id;
      j["versionName"] = c.version_name;
      j["languages"] = c.languages;
      break;
    case FolderStatus::unsupported_version:
      j["titleId"] = c.title_id;
      j["mediaId"] = c.media_id;
      j["languages"] = c.languages;
      j["xexSha256"] = c.xex_sha256;
      j["imageSha256"] = c.image_sha256;
      break;
    case FolderStatus::wrong_game:
      j["titleId"] = c.title_id;
      break;
    default:
      break;
  }
}

FolderCheck check_folder(const fs::path& picked, const versions::Registry& registry) {
  std::error_code ec;
  // Follows symbolic links, so a link to an image is treated as an image. A path that does not
  // exist or cannot be examined matches neither test and ends as not_a_directory.
  const fs::file_status status = fs::status(picked, ec);
  if (fs::is_regular_file(status)) return check_disc_image(picked, registry);
  if (fs::is_directory(status)) return check_game_folder(picked, registry);
  return with_status(FolderStatus::not_a_directory, picked);
}

Result<void> copy_xex_from_image(const fs::path& image_path, const fs::path& destination) {
  auto opened = DiscImage::open(image_path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  if (!*opened) return std::unexpected(IoError{ErrorKind::invalid_data, "not an Xbox 360 disc image", {}});
  const DiscImage& image = **opened;
  auto xex = image.find(kXexName);
  if (!xex) return std::unexpected(std::move(xex.error()));
  if (!*xex || (*xex)->directory)
    return std::unexpected(IoError{ErrorKind::not_found, "the disc image has no default.xex", {}});
  auto reader = image.open_file(**xex);
  if (!reader) return std::unexpected(std::move(reader.error()));

  // A read failure is the image's own error, kept whole.
  std::optional<IoError> unread;
  // The callback can only hand back an error_code, so the image's fuller error is parked in
  // `unread`, and an empty code at the end of the file signals success.
  auto copied = common::write_atomically(destination, [&](int fd) -> std::error_code {
    std::vector<std::uint8_t> piece(kCopyPiece);
    while (true) {
      auto n = reader->read(piece);
      if (!n) {
        unread = std::move(n.error());
        return std::make_error_code(std::errc::io_error);
      }
      if (*n == 0) return {};
      const auto bytes = std::span(piece).first(*n);
      if (auto e = common::write_all(fd, {reinterpret_cast<const char*>(bytes.data()), bytes.size()})) return e;
    }
  }, {.keep_mode = false});
  // Tested before `copied`, which would otherwise replace the image's error with the generic
  // io_error from the callback.
  if (unread) return std::unexpected(std::move(*unread));
  if (!copied) return std::unexpected(IoError::from_errno(copied.error().error.value()));
  return {};
}

// Takes the part between prefix and suffix in ASCII capitals: "Coalesced_int.bin" has 17
// characters, less 10 and 4 leaves "int", giving "INT". Codes keep the order of the names and
// repeats are not removed; callers here sort them.
std::vector<std::string> languages_of(std::span<const std::string> names) {
  constexpr std::string_view kPrefix = "Coalesced_", kSuffix = ".bin";
  std::vector<std::string> codes;
  for (const std::string& name : names) {
    // The prefix and suffix take 14 characters together, so the length computed below cannot wrap
    // under zero.
    if (name.size() < kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
      continue;
    std::string code = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    for (char& c : code)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    codes.push_back(std::move(code));
  }
  return codes;
}

// One running SHA-256. It owns its OpenSSL context, and after finish it must take no further
// bytes.
struct XexHasher::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  State() {
    if (ctx == nullptr || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
  }
  ~State() { EVP_MD_CTX_free(ctx); }
  void update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(ctx, bytes.data(), bytes.size());
  }
  Digest finish() {
    Digest d{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, d.data(), &length);
    return d;
  }
};

// Two digests come from one pass: the whole file, and the file without its first `skip` bytes.
XexHasher::XexHasher(std::uint64_t skip)
    : whole_(std::make_unique<State>()), image_(std::make_unique<State>()), skip_(skip) {}

XexHasher::~XexHasher() = default;

void XexHasher::write(std::span<const std::uint8_t> bytes) {
  whole_->update(bytes);
  // With a skip of 12288 and pieces of 8192, the first piece is left out whole, the second gives
  // its last 4096 bytes, and later ones count in full. The minimum never exceeds the piece's size,
  // so the cast loses nothing. A file shorter than the skip gives the digest of empty input.
  const std::size_t skipped = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), skip_));
  skip_ -= skipped;
  image_->update(bytes.subspan(skipped));
}

// The whole file's digest comes first, then the image's. Call it once, after the last write.
std::pair<XexHasher::Digest, XexHasher::Digest> XexHasher::finish() {
  return {whole_->finish(), image_->finish()};
}

}  // namespace tolva::game_folder
