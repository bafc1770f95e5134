/*
 * Finds the game partition by probing a fixed list of bases for a descriptor, and keeps the root
 * table it names as an unnamed directory entry. Lookups begin at that entry and load one directory
 * table per path part; list() checks the table against the image size before parse_table() decodes
 * it. File contents are streamed by a FileReader that borrows the image's descriptor. Reads use
 * pread with explicit offsets, so streams and lookups on one descriptor have no common position to
 * disturb.
 */
#include "disc_image/disc_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/utf8.h"


namespace tolva::disc_image {
namespace {

constexpr std::string_view kMagic = "MICROSOFT*XBOX*MEDIA";
constexpr std::uint64_t kDescriptorOffset = 0x10000;  // sector 32 of the partition
constexpr std::size_t kDescriptorSize = 28;
constexpr std::size_t kEntryHeader = 14;  // links, sector, size, attributes, name length
constexpr std::uint8_t kDirectoryAttribute = 0x10;

IoError damaged(std::string reason) {
  return {ErrorKind::invalid_data, "damaged disc image: " + std::move(reason), {}};
}

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// The casts come before the shifts because a byte promoted to int could reach the sign bit at <<
// 24; bytes 78 56 34 12 give 0x12345678.
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The size test comes first because this std::equal overload does not know where b ends. Bytes
// outside A to Z must match exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Reads exactly out.size() bytes at `offset`.
Result<void> read_exact(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  // pread may deliver less than asked, so the loop resumes at `done`; an empty span succeeds
  // without a read.
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done,
                              static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    if (n == 0) return std::unexpected(IoError{ErrorKind::unexpected_eof, "unexpected end of file", {}});
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

IoError IoError::from_errno(int err) {
  std::error_code code(err, std::system_category());
  return {ErrorKind::os, code.message(), code};
}

// Walks the tree in order with an explicit stack: a frame's first turn pushes its left child, its
// second emits the entry and swaps the frame for its right child. Links count 4-byte units, and 0
// means no child.
Result<std::vector<Entry>> parse_table(std::span<const std::uint8_t> table) {
  const std::size_t n = table.size();
  struct Frame {
    std::uint32_t position;
    bool expanded;
  };
  std::vector<Frame> stack{{0, false}};
  // A position is looked up here only after its 14-byte header was found to fit, so it is below n
  // / 4 and in range.
  std::vector<bool> visited(n / 4 + 1, false);
  std::vector<Entry> entries;

  while (!stack.empty()) {
    Frame& top = stack.back();
    const std::size_t at = std::size_t{top.position} * 4;
    if (at + kEntryHeader > n) return std::unexpected(damaged("an entry lies past its table"));
    const std::uint8_t* e = table.data() + at;
    if (!top.expanded) {
      // Every position is expanded at most once, so the walk ends on any input.
      if (visited[top.position]) return std::unexpected(damaged("a directory table links back to itself"));
      visited[top.position] = true;
      // Must be set before push_back, which may reallocate the stack and leave `top` dangling.
      top.expanded = true;
      if (const std::uint16_t left = le16(e)) stack.push_back({left, false});
      continue;
    }
    const std::size_t name_length = e[13];
    if (at + kEntryHeader + name_length > n) return std::unexpected(damaged("a name lies past its table"));
    const std::uint16_t right = le16(e + 2);
    stack.pop_back();
    entries.push_back(Entry{
        .name = common::lossy_utf8({reinterpret_cast<const char*>(e + kEntryHeader), name_length}),
        .sector = le32(e + 4),
        .size = le32(e + 8),
        .directory = (e[12] & kDirectoryAttribute) != 0,
    });
    if (right != 0) stack.push_back({right, false});
  }
  return entries;
}

Result<std::size_t> FileReader::read(std::span<std::uint8_t> out) {
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), remaining_));
  // Loops only to retry after EINTR; one successful pread ends the call, so it may return fewer
  // bytes than `out` holds.
  while (want > 0) {
    const ssize_t n = ::pread(fd_, out.data(), want, static_cast<off_t>(offset_));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    if (n == 0) {  // the image shrank under us: end the stream early
      remaining_ = 0;
      return 0;
    }
    offset_ += static_cast<std::uint64_t>(n);
    remaining_ -= static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
  }
  return 0;
}

Result<std::optional<DiscImage>> DiscImage::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // close() may overwrite errno, so it is saved first.
    const int err = errno;
    ::close(fd);
    return std::unexpected(IoError::from_errno(err));
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  for (const std::uint64_t base : kBaseOffsets) {
    const std::uint64_t at = base + kDescriptorOffset;
    // The bases ascend, so once a descriptor does not fit, no later one can. Base 0 needs 65,536 +
    // 28 = 65,564 bytes.
    if (size < at + kDescriptorSize) break;
    std::uint8_t descriptor[kDescriptorSize];
    if (auto r = read_exact(fd, at, descriptor); !r) {
      ::close(fd);
      return std::unexpected(std::move(r.error()));
    }
    if (std::memcmp(descriptor, kMagic.data(), kMagic.size()) == 0) {
      Entry root{.name = "", .sector = le32(descriptor + 20), .size = le32(descriptor + 24), .directory = true};
      // From here the DiscImage owns fd; the other ways out close it themselves.
      return std::optional<DiscImage>(DiscImage(fd, size, base, std::move(root)));
    }
  }
  ::close(fd);
  return std::optional<DiscImage>();
}

DiscImage::DiscImage(DiscImage&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      image_size_(other.image_size_),
      base_(other.base_),
      root_(std::move(other.root_)) {}

// Readers opened from the image being replaced lose their descriptor here, while those of `other`
// keep working, since the same descriptor number now lives in this object.
DiscImage& DiscImage::operator=(DiscImage&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    image_size_ = other.image_size_;
    base_ = other.base_;
    root_ = std::move(other.root_);
  }
  return *this;
}

DiscImage::~DiscImage() {
  if (fd_ >= 0) ::close(fd_);
}

// A 32-bit sector times 2048 stays below 2^43, so the sums cannot wrap. With base 0, sector 33
// starts at byte 67,584. An entry ending exactly at the image's end is accepted.
Result<std::uint64_t> DiscImage::data_offset(const Entry& entry) const {
  const std::uint64_t offset = base_ + std::uint64_t{entry.sector} * kSectorSize;
  if (image_size_ >= offset + entry.size) return offset;
  return std::unexpected(damaged(entry.name + " lies past the end of the image"));
}

Result<std::vector<Entry>> DiscImage::list(const Entry& directory) const {
  if (!directory.directory) return std::unexpected(damaged(directory.name + " is not a directory"));
  if (directory.size == 0) return std::vector<Entry>{};
  // Checked before the vector is allocated, because the size is a number read from the disc.
  if (directory.size > kMaxTableSize) return std::unexpected(damaged("a directory table is too large"));
  const auto offset = data_offset(directory);
  if (!offset) return std::unexpected(offset.error());
  std::vector<std::uint8_t> table(directory.size);
  if (auto r = read_exact(fd_, *offset, table); !r) return std::unexpected(std::move(r.error()));
  return parse_table(table);
}

// Empty parts are skipped, so leading, doubled and trailing separators don't matter and an empty
// path yields the root. One table is read per part, so even folders that link to themselves end
// with the path.
Result<std::optional<Entry>> DiscImage::find(std::string_view path) const {
  Entry current = root_;
  while (!path.empty()) {
    const std::size_t cut = path.find_first_of("/\\");
    const std::string_view part = path.substr(0, cut);
    path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
    if (part.empty()) continue;
    if (!current.directory) return std::optional<Entry>();
    auto entries = list(current);
    if (!entries) return std::unexpected(std::move(entries.error()));
    const auto match = std::ranges::find_if(
        *entries, [&](const Entry& e) { return equal_ignoring_ascii_case(e.name, part); });
    if (match == entries->end()) return std::optional<Entry>();
    current = std::move(*match);
  }
  return std::optional<Entry>(std::move(current));
}

Result<FileReader> DiscImage::open_file(const Entry& file) const {
  if (file.directory) return std::unexpected(damaged(file.name + " is a directory"));
  const auto offset = data_offset(file);
  if (!offset) return std::unexpected(offset.error());
  // Files are read front to back; let the kernel read ahead generously.
  ::posix_fadvise(fd_, static_cast<off_t>(*offset), static_cast<off_t>(file.size), POSIX_FADV_SEQUENTIAL);
  return FileReader(fd_, *offset, file.size);
}

}  // namespace tolva::disc_image
