/*
 * Stores cleaned log text in one file and, in a second, notes that map offsets in that text back
 * to offsets in the log. `add` collects whole lines in a chunk and pieces of a long line in
 * `line_`; the flush methods clean them, note their positions and append to write buffers.
 * `finish` must come before `read_at`, `source_at` or `cut`, because those read the files and do
 * not see what is still buffered. `cut` then picks the kept start and end and uses the notes to
 * count what lies between in log bytes.
 */
#include "diagnostics/spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "diagnostics/bundle.h"

namespace tolva::diagnostics {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = 1 << 20;          // cleaned at once, whole lines
constexpr std::size_t kChunkLines = 16'384;      // so the line starts kept per chunk stay few
constexpr std::size_t kWriteBuffer = 1 << 20;
// A long line with no quiet place in this much is cut all the same, amid
// what the rules match there.
constexpr std::size_t kHardLine = 4 << 20;
// How far before the latest allowed point a forced cut may fall.
constexpr std::size_t kForcedCutReach = 96 << 10;

// Call it straight after the failing call, before anything else can overwrite `errno`.
std::error_code last_error() { return {errno, std::generic_category()}; }

// True for the UTF-8 bytes 10xxxxxx, which never begin a character: in "é" (C3 A9) it holds for A9
// only.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::expected<int, std::error_code> unnamed_file(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // A file system without unnamed files: a named one, gone from the folder at once.
  std::string name = (folder / ".tolva-diagnostic-XXXXXX").string();
  // `mkostemp` writes the chosen name into the string, which the unlink then needs; the open
  // descriptor keeps the file alive.
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  ::unlink(name.c_str());
  return fd;
}

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    // `write` may take only part of the bytes; the rest goes out in the next round.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The result is shorter than `n` at the file's end and equally after a read error, so callers must
// check its size.
std::string pread_some(int fd, std::uint64_t offset, std::size_t n) {
  std::string out(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, out.data() + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  out.resize(got);
  return out;
}

// One note: an offset in the cleaned text and the log offset it stands for. It is written to the
// positions file as raw bytes, so its size is the record stride there.
struct Position {
  std::uint64_t out, source;
};

}  // namespace

// The start gets an eighth of the cap, raised to `kShortenedHead` but never above half; the end
// gets the rest. Needs `size` to be at least `cap`, otherwise the two ranges overlap and the
// subtraction for `left_out` wraps.
Cut cut_points(std::uint64_t size, std::uint64_t cap, const ReadAt& read_at) {
  const std::uint64_t h = std::min(std::max(cap / 8, kShortenedHead), cap / 2);
  const std::uint64_t t = cap - h;
  Cut cut{std::min(h, size), size - std::min(size, t), 0};
  auto byte_at = [&](std::uint64_t at) {
    auto b = read_at(at, 1);
    return b.empty() ? '\0' : b[0];
  };
  // A UTF-8 character has at most four bytes, so three steps back reach its first one.
  for (int back = 0; back < 3 && cut.head_end > 0 && cut.head_end < size && continuation(byte_at(cut.head_end)); ++back)
    --cut.head_end;
  while (cut.tail_start < size && continuation(byte_at(cut.tail_start))) ++cut.tail_start;
  // The start up to its last line break, the end from its first.
  for (std::uint64_t end = cut.head_end; end > 0;) {
    const std::uint64_t from = end - std::min<std::uint64_t>(end, kChunk);
    const auto block = read_at(from, static_cast<std::size_t>(end - from));
    if (auto at = block.rfind('\n'); at != std::string::npos) {
      // The break itself is kept: found at 23 in a block starting at 1000, it gives 1024. With no
      // break at all, the character boundary from above stands.
      cut.head_end = from + at + 1;
      break;
    }
    end = from;
  }
  for (std::uint64_t from = cut.tail_start; from < size;) {
    const auto block = read_at(from, static_cast<std::size_t>(std::min<std::uint64_t>(size - from, kChunk)));
    // An empty read would not advance `from`, so it has to end the loop.
    if (block.empty()) break;
    if (auto at = block.find('\n'); at != std::string::npos) {
      cut.tail_start = from + at + 1;
      break;
    }
    from += block.size();
  }
  cut.left_out = cut.tail_start - cut.head_end;
  return cut;
}

std::string cut_note(std::uint64_t left_out) {
  return fmt::format("\n[... {} bytes of this file left out ...]\n\n", left_out);
}

std::expected<Spill, std::error_code> Spill::open(const fs::path& folder) {
  auto text = unnamed_file(folder);
  if (!text) return std::unexpected(text.error());
  auto positions = unnamed_file(folder);
  // No `Spill` owns the first descriptor yet, so it must be closed by hand.
  if (!positions) {
    ::close(*text);
    return std::unexpected(positions.error());
  }
  return Spill(*text, *positions);
}

Spill::Spill(int text, int positions) : text_fd_(text), positions_fd_(positions) {}

// The members start with descriptors of -1, so the assignment finds nothing to close.
Spill::Spill(Spill&& other) noexcept { *this = std::move(other); }

Spill& Spill::operator=(Spill&& other) noexcept {
  if (this == &other) return *this;
  if (text_fd_ >= 0) ::close(text_fd_);
  if (positions_fd_ >= 0) ::close(positions_fd_);
  // Leaving -1 behind keeps the other object's destructor from closing descriptors that now belong
  // here.
  text_fd_ = std::exchange(other.text_fd_, -1);
  positions_fd_ = std::exchange(other.positions_fd_, -1);
  chunk_ = std::move(other.chunk_);
  chunk_sources_ = std::move(other.chunk_sources_);
  end_source_ = other.end_source_;
  line_ = std::move(other.line_);
  line_source_ = other.line_source_;
  text_out_ = std::move(other.text_out_);
  positions_out_ = std::move(other.positions_out_);
  size_ = other.size_;
  positions_ = other.positions_;
  last_out_ = other.last_out_;
  last_source_ = other.last_source_;
  any_position_ = other.any_position_;
  error_ = other.error_;
  return *this;
}

Spill::~Spill() {
  if (text_fd_ >= 0) ::close(text_fd_);
  if (positions_fd_ >= 0) ::close(positions_fd_);
}

void Spill::add(const LogLine& line, const Redactor& redactor) {
  if (line.piece) {
    if (line_.empty()) {
      // Whole lines collected earlier come first in the text, and `size_` must include them before
      // the long line's position is noted.
      flush_chunk(redactor);
      line_source_ = line.source;
    }
    line_ += line.text;
    line_ += line.end;
    end_source_ = line.next;
    if (!line.end.empty()) {
      flush_line(redactor, line_.size());
    } else if (line_.size() > kReach) {
      // What lies within reach of the end waits for the next piece.
      const std::size_t to = line_.size() - kReach;
      auto at = redactor.quiet_cut(line_, 1, to, true);
      // The lower bound is at least 1, so a forced cut is never asked for at 0, which would make
      // no progress.
      if (!at && line_.size() > kHardLine) at = redactor.forced_cut(line_, to - std::min(to - 1, kForcedCutReach), to);
      if (at) flush_line(redactor, *at);
    }
    return;
  }
  chunk_sources_.push_back(line.source);
  chunk_ += line.text;
  chunk_ += line.end;
  end_source_ = line.next;
  if (chunk_.size() >= kChunk || chunk_sources_.size() >= kChunkLines) flush_chunk(redactor);
}

void Spill::flush_line(const Redactor& redactor, std::size_t upto) {
  while (upto > 0 && upto < line_.size() && continuation(line_[upto])) --upto;
  if (upto == 0) return;
  const std::string cleaned = redactor.clean(std::string_view(line_).substr(0, upto));
  note_position(size_, line_source_);
  size_ += cleaned.size();
  text_out_ += cleaned;
  line_.erase(0, upto);
  // Advances by the raw bytes taken, not the cleaned length, because it counts in the log.
  line_source_ += upto;
  write(text_fd_, text_out_, false);
}

void Spill::flush_chunk(const Redactor& redactor) {
  if (chunk_sources_.empty()) return;
  std::string cleaned = redactor.clean(chunk_);
  // The cleaning keeps line breaks where they are: line k of the chunk begins
  // behind its k-th line break. Should a private value have held one, the
  // chunk's lines all count from its first.
  const auto breaks = static_cast<std::size_t>(std::ranges::count(cleaned, '\n'));
  note_position(size_, chunk_sources_.front());
  // The last line may lack its break: three lines need at least two. This also guarantees that
  // each `find` below succeeds.
  if (breaks + 1 >= chunk_sources_.size()) {
    std::size_t at = 0;
    for (std::size_t k = 1; k < chunk_sources_.size(); ++k) {
      at = cleaned.find('\n', at) + 1;
      // With "a\nbb\n" the second line begins at 2, so its log offset is noted for `size_ + 2`.
      note_position(size_ + at, chunk_sources_[k]);
    }
  }
  size_ += cleaned.size();
  text_out_ += cleaned;
  chunk_.clear();
  chunk_sources_.clear();
  write(text_fd_, text_out_, false);
}

void Spill::note_position(std::uint64_t out, std::uint64_t source) {
  // Between two notes the text follows the log byte for byte.
  if (any_position_ && source == last_source_ + (out - last_out_)) return;
  any_position_ = true;
  last_out_ = out;
  last_source_ = source;
  const Position p{out, source};
  positions_out_.append(reinterpret_cast<const char*>(&p), sizeof p);
  ++positions_;
  write(positions_fd_, positions_out_, false);
}

void Spill::write(int fd, std::string& buffer, bool all) {
  if (!all && buffer.size() < kWriteBuffer) return;
  // After the first failure nothing more is written, yet the buffer is still cleared, so memory
  // stays bounded and `finish` reports that first error.
  if (!error_) error_ = write_all(fd, buffer);
  buffer.clear();
}

std::error_code Spill::finish(const Redactor& redactor) {
  flush_chunk(redactor);
  flush_line(redactor, line_.size());
  // Closes the mapping, so that the text's end maps to the log's end even when lines after the
  // last kept one were left out.
  note_position(size_, end_source_);
  write(text_fd_, text_out_, true);
  write(positions_fd_, positions_out_, true);
  return error_;
}

std::string Spill::read_at(std::uint64_t offset, std::size_t n) const {
  if (offset >= size_) return {};
  return pread_some(text_fd_, offset, static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset)));
}

// Notes are stored with `out` never decreasing, which the binary search relies on; of several with
// the same `out`, the last one counts. With notes (0, 0) and (100, 400), offset 130 gives 430.
std::uint64_t Spill::source_at(std::uint64_t offset) const {
  auto record = [&](std::uint64_t i) {
    Position p{};
    const auto bytes = pread_some(positions_fd_, i * sizeof p, sizeof p);
    if (bytes.size() == sizeof p) std::memcpy(&p, bytes.data(), sizeof p);
    return p;
  };
  // The last note at or before the offset.
  std::uint64_t lo = 0, hi = positions_;
  // `hi` is exclusive, and `lo` is either 0 or a note at or before the offset.
  while (hi - lo > 1) {
    const auto mid = lo + (hi - lo) / 2;
    if (record(mid).out <= offset) lo = mid;
    else hi = mid;
  }
  if (positions_ == 0) return offset;
  const auto p = record(lo);
  return offset >= p.out ? p.source + (offset - p.out) : p.source;
}

Cut Spill::cut(std::uint64_t cap) const {
  Cut c = cut_points(size_, cap, [this](std::uint64_t offset, std::size_t n) { return read_at(offset, n); });
  // Replaces the count in cleaned bytes: with the notes (0, 0) and (100, 400), a gap from 50 to
  // 130 is 380 log bytes, not 80.
  c.left_out = source_at(c.tail_start) - source_at(c.head_end);
  return c;
}

}  // namespace tolva::diagnostics
