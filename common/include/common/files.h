// Replacing a file whole: a reader, or a crash, sees the old contents or the
// new ones, never a part.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tolva::common {

struct WriteError {
  enum class Step { folder, create, write, replace };
  Step step;
  std::filesystem::path path;  // the folder being made, the temporary file, or the file being replaced
  std::error_code error;
};

struct WriteOptions {
  // The new file's permission bits, from its creation. Without one: the
  // replaced file's when `keep_mode`, else (and for a new file) 0666 less the umask.
  std::optional<mode_t> mode = std::nullopt;
  bool keep_mode = true;
  bool make_folders = false;  // create the missing folders above the file
  // Flush the file and the rename to disk. Off only for files rewritten often
  // whose loss costs nothing (a recording, a capture).
  bool durable = true;
  // When `path` is a symbolic link (dotfile managers keep settings so), the
  // file it leads to is replaced and the link stays.
  bool through_link = false;
};

// Writes the contents into the open temporary file; an error fails the write.
using FillFile = std::function<std::error_code(int fd)>;

// The contents go to a new, uniquely named file beside `path`
// ("<name>.tmp.<random>"), which then replaces `path`. On any failure the
// temporary file is removed and `path` is left as it was.
std::expected<void, WriteError> write_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                 const WriteOptions& options = {});
std::expected<void, WriteError> write_atomically(const std::filesystem::path& path, const FillFile& fill,
                                                 const WriteOptions& options = {});

// Where a chain of symbolic links starting at `path` ends (relative targets
// read from each link's folder); `path` itself when it is no link. An error
// for a loop or a link that cannot be read.
std::expected<std::filesystem::path, std::error_code> link_target(const std::filesystem::path& path);

// Every byte, through interrupted and short writes.
std::error_code write_all(int fd, std::string_view bytes);

// The whole file, or the system's error.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& file);

}  // namespace tolva::common
