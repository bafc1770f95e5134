// A game log's shortened and cleaned text, kept in an unnamed file while a
// bundle is written, so that no log is held in memory whole and every try at
// fitting the archive can cut it anew.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "diagnostics/redact.h"
#include "diagnostics/sessions.h"

namespace tolva::diagnostics {

// Where the text of a cut keeps its start and its end, and how many bytes of
// the log lie between them, counted in the log as read: whatever the
// shortening and earlier cuts left out there is counted too, and their notes
// are not.
struct Cut {
  std::uint64_t head_end = 0;
  std::uint64_t tail_start = 0;
  std::uint64_t left_out = 0;
};

// The points of a cut to `cap` of a text of `size` bytes, which `read_at`
// gives piece by piece (empty past its end).
using ReadAt = std::function<std::string(std::uint64_t offset, std::size_t n)>;
Cut cut_points(std::uint64_t size, std::uint64_t cap, const ReadAt& read_at);

// The cut's note between the kept start and end.
std::string cut_note(std::uint64_t left_out);

class Spill {
 public:
  // The file lies in `folder` (the bundle's), unnamed where the file system
  // allows it and removed at once otherwise.
  static std::expected<Spill, std::error_code> open(const std::filesystem::path& folder);
  Spill(Spill&&) noexcept;
  Spill& operator=(Spill&&) noexcept;
  Spill(const Spill&) = delete;
  ~Spill();

  // Takes the shortened log line by line and cleans it in pieces of whole
  // lines; a line that comes in pieces is cleaned in pieces cut where no
  // private value lies across (`Redactor::quiet_cut`).
  void add(const LogLine& line, const Redactor& redactor);
  // Writes what is in hand; the first write failure, if any.
  std::error_code finish(const Redactor& redactor);

  std::uint64_t size() const { return size_; }
  std::string read_at(std::uint64_t offset, std::size_t n) const;
  // The bytes of the log as read that lie before `offset` of the cleaned text.
  std::uint64_t source_at(std::uint64_t offset) const;
  // The cut of this text to `cap`, counted in the log.
  Cut cut(std::uint64_t cap) const;

 private:
  Spill(int text, int positions);
  void flush_chunk(const Redactor& redactor);
  void flush_line(const Redactor& redactor, std::size_t upto);
  void write(int fd, std::string& buffer, bool all);
  void note_position(std::uint64_t out, std::uint64_t source);

  int text_fd_ = -1, positions_fd_ = -1;
  std::string chunk_;
  std::vector<std::uint64_t> chunk_sources_;  // of each line in the chunk
  std::uint64_t end_source_ = 0;
  std::string line_;  // a long line's pieces not yet cleaned
  std::uint64_t line_source_ = 0;
  std::string text_out_, positions_out_;
  std::uint64_t size_ = 0, positions_ = 0;
  std::uint64_t last_out_ = 0, last_source_ = 0;
  bool any_position_ = false;
  std::error_code error_;
};

}  // namespace tolva::diagnostics
