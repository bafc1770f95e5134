#pragma once
// Reads the file system of an Xbox 360 disc image: finds the volume descriptor,
// walks directory tables, looks paths up and streams one file's bytes.
// It never writes to the image and caches nothing.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tolva::disc_image {

enum class ErrorKind {
  os,              // the system refused an open, seek, read or write; `code` says why
  unexpected_eof,  // the file ended before the bytes it must hold
  invalid_data,    // the bytes are there but make no sense
  not_found,
};

struct IoError {
  ErrorKind kind;
  std::string message;
  std::error_code code;  // set for ErrorKind::os

  static IoError from_errno(int err);
};

template <typename T>
using Result = std::expected<T, IoError>;

constexpr std::uint64_t kSectorSize = 2048;
constexpr std::uint64_t kMaxTableSize = 0x2000000;  // 32 MiB

// The partition bases of the disc layouts in use, in the order they are tried.
constexpr std::uint64_t kBaseOffsets[] = {0, 0xFB20, 0x20600, 0x2080000, 0xFD90000};

struct Entry {
  std::string name{};  // UTF-8; invalid sequences became U+FFFD
  std::uint32_t sector = 0;
  std::uint32_t size = 0;
  bool directory = false;

  bool operator==(const Entry&) const = default;
};

// The entries of one directory table, in table (sorted) order.
Result<std::vector<Entry>> parse_table(std::span<const std::uint8_t> table);

// Yields a file's bytes and then end of stream. It reads through the image's
// handle by position, so it must not outlive its DiscImage.
class FileReader {
 public:
  FileReader(int fd, std::uint64_t offset, std::uint64_t size)
      : fd_(fd), offset_(offset), remaining_(size) {}

  // Fills `out` as far as the file goes; 0 means end of stream.
  Result<std::size_t> read(std::span<std::uint8_t> out);
  std::uint64_t remaining() const { return remaining_; }

 private:
  int fd_;
  std::uint64_t offset_;
  std::uint64_t remaining_;
};

class DiscImage {
 public:
  // nullopt: the file is not an Xbox 360 disc image.
  static Result<std::optional<DiscImage>> open(const std::filesystem::path& path);

  DiscImage(DiscImage&& other) noexcept;
  DiscImage& operator=(DiscImage&& other) noexcept;
  DiscImage(const DiscImage&) = delete;
  DiscImage& operator=(const DiscImage&) = delete;
  ~DiscImage();

  // Splits at "/" and "\", matches each part ignoring ASCII case; nullopt: not found.
  Result<std::optional<Entry>> find(std::string_view path) const;
  Result<std::vector<Entry>> list(const Entry& directory) const;
  Result<std::uint64_t> data_offset(const Entry& entry) const;
  Result<FileReader> open_file(const Entry& file) const;

  const Entry& root() const { return root_; }
  std::uint64_t image_size() const { return image_size_; }
  std::uint64_t base() const { return base_; }

 private:
  DiscImage(int fd, std::uint64_t image_size, std::uint64_t base, Entry root)
      : fd_(fd), image_size_(image_size), base_(base), root_(std::move(root)) {}

  int fd_ = -1;
  std::uint64_t image_size_ = 0;
  std::uint64_t base_ = 0;
  Entry root_;
};

}  // namespace tolva::disc_image
