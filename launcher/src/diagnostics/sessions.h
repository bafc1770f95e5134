// The game's log sessions (one log, possibly split into numbered parts), the
// newest build folder and what the bundle's summary says about the newest run.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::diagnostics {

using SystemTime = std::chrono::system_clock::time_point;

inline constexpr std::size_t kMaxSessions = 4;
inline constexpr std::size_t kRunCheckBytes = 262'144;
inline constexpr std::string_view kRunMark = "[Tolva] Active gamertag";

struct Session {
  std::string name;                          // "tolva_<key>.log"
  std::vector<std::filesystem::path> parts;  // highest part number first
  SystemTime modified;
  std::uint64_t bytes = 0;

  bool operator==(const Session&) const = default;
};

struct NewestRun {
  std::string name;
  std::vector<std::string> errors;
  SystemTime modified;
  std::size_t part_count = 0;
  std::uint64_t left_out_lines = 0;
  std::uint64_t repeated_groups = 0;
};

struct NewestBuild {
  SystemTime modified;
  std::filesystem::path folder;
};

// At most four sessions under "runtime/logs" of the data folder, newest
// first; runs of the game are preferred.
std::vector<Session> game_sessions(const std::filesystem::path& data);

// No bundle holds more of one game log than this, so no more is read of it.
inline constexpr std::uint64_t kGameLogReadLimit = 268'435'456;
// Longer lines are read in pieces of this size, so no read holds more.
inline constexpr std::size_t kLongestLine = 1'048'576;

// One line of a game log as it is read, decoded as UTF-8 with invalid bytes
// replaced. `source` counts the bytes of the log's parts before the line and
// `next` those before the line after it; a note the reading adds itself
// consumes none, except the note of a cut, which stands for the bytes it
// leaves out.
struct LogLine {
  std::string_view text;
  std::string_view end;  // "\n", "\r\n", or empty for a piece of a longer line or a text's last line
  std::uint64_t source = 0;
  std::uint64_t next = 0;
  bool note = false;
  bool piece = false;  // of a line longer than kLongestLine; a piece but the last has no `end`
};
using LineSink = std::function<void(const LogLine&)>;

// What is read of a session's parts, fixed when it is made: each part's size
// then and where it is cut. Reading it again gives the same lines, however
// the files grow meanwhile. Each part ends with a line break; a part that
// cannot be read leaves a note line. Of a log longer than `limit`, each part
// gives its share of the limit, its start and its end around a note of what
// was left out.
// Where a part may be cut inside a line (`Redactor::quiet_cut`): a place in
// [from, to] of the text, the last or the first; none where no place is safe.
using QuietCut = std::function<std::optional<std::size_t>(std::string_view text, std::size_t from, std::size_t to,
                                                          bool last)>;

class LogPlan {
 public:
  // A cut of the read limit that falls inside a line moves to where `quiet`
  // allows, or drops the line's cut-off side. Lines go in pieces of `piece` bytes.
  explicit LogPlan(const std::vector<std::filesystem::path>& parts, std::uint64_t limit = kGameLogReadLimit,
                   const QuietCut& quiet = {}, std::size_t piece = kLongestLine);
  bool readable() const;
  void read(const LineSink& sink) const;

 private:
  struct Part {
    std::filesystem::path path;
    std::string failure;  // why it cannot be read; empty when it can
    std::uint64_t base = 0, size = 0, head_end = 0, tail_start = 0;
  };
  std::vector<Part> parts_;
  std::size_t piece_;
};

// The parts joined as one text (`LogPlan`); fails only when no part could be read.
std::expected<std::string, std::string> read_session(const std::vector<std::filesystem::path>& parts,
                                                     std::uint64_t limit = kGameLogReadLimit);

// The build folder under "build" whose "build.log" is newest.
std::optional<NewestBuild> newest_build(const std::filesystem::path& data);

NewestRun newest_run(const Session& session, std::string_view text, std::uint64_t left_out_lines,
                     std::uint64_t repeated_groups);
inline constexpr std::string_view kNoPieceRead = "no piece of the log could be read";

// "YYYY-MM-DD HH:MM UTC"; times before 1970 count as 1970.
std::string format_time(SystemTime time);

}  // namespace tolva::diagnostics
