// Any bytes as the parts of a game log the bundle reads. The first byte
// picks the read limit and which parts are missing or folders; then each
// part but the last comes as a 16-bit length and its bytes. The lines read
// chain up: each starts where the one before ended, from the first byte of
// the log to its last; each line read from the log is those bytes decoded;
// a cut part keeps no more than its share; a second reading gives the same
// lines, and the session's text is those lines.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/sessions.h"
#include "settings/text.h"
#include "scratch_folder.h"

namespace {

namespace d = tolva::diagnostics;
namespace fs = std::filesystem;

[[noreturn]] void Fail(const char* what, std::uint64_t at) {
  std::fprintf(stderr, "%s (at byte %llu)\n", what, static_cast<unsigned long long>(at));
  std::abort();
}

const fs::path& Folder() { return tolva::fuzz::ScratchFolder("log-reader"); }

struct Line {
  std::string text, end;
  std::uint64_t source, next;
  bool note, piece;
  bool operator==(const Line&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  const std::uint64_t limit = mode & 0x80 ? d::kGameLogReadLimit : 16 + 24 * (mode & 0x1F);
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> contents;
  while (contents.size() < 3 && rest.size() >= 2) {
    const std::size_t n = std::min<std::size_t>(rest.size() - 2, static_cast<std::uint8_t>(rest[0]) << 8 | static_cast<std::uint8_t>(rest[1]));
    contents.emplace_back(rest.substr(2, n));
    rest.remove_prefix(2 + n);
  }
  contents.emplace_back(rest);

  std::vector<fs::path> parts;
  std::string raw;  // the readable parts joined
  std::vector<std::uint64_t> part_ends;
  std::vector<bool> readable;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const fs::path path = Folder() / ("tolva_part" + std::to_string(i) + ".log");
    std::error_code ec;
    fs::remove_all(path, ec);
    const bool missing = i == 1 && (mode & 0x40), folder = i == 2 && (mode & 0x20);
    if (folder) fs::create_directory(path);
    else if (!missing) std::ofstream(path, std::ios::binary) << contents[i];
    parts.push_back(path);
    readable.push_back(!missing && !folder);
    if (readable.back()) raw += contents[i];
    part_ends.push_back(raw.size());
  }

  const d::LogPlan plan(parts, limit);
  auto read = [&] {
    std::vector<Line> lines;
    plan.read([&](const d::LogLine& l) {
      lines.push_back({std::string(l.text), std::string(l.end), l.source, l.next, l.note, l.piece});
    });
    return lines;
  };
  const auto lines = read();
  if (read() != lines) Fail("a second reading differs", 0);

  std::uint64_t at = 0;
  std::string joined;
  std::vector<std::uint64_t> kept_of(parts.size(), 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    joined += line.text + line.end;
    if (line.source != at || line.next < line.source) Fail("the lines do not chain", line.source);
    at = line.next;
    if (line.note) continue;
    if (line.end != "\n" && line.end != "\r\n" && !(line.end.empty() && line.piece)) Fail("a line without its end", at);
    const std::string decoded = tolva::settings::lossy_utf8(raw.substr(line.source, line.next - line.source));
    // A part's last line without a line break, and the line a cut ends,
    // get one of the reading's own.
    const bool own_break = line.end == "\n" && (std::ranges::find(part_ends, line.next) != part_ends.end() ||
                                                (i + 1 < lines.size() && lines[i + 1].note));
    if (decoded != line.text + line.end && !(own_break && decoded == line.text)) Fail("a line is not the log's bytes", line.source);
    const auto part = std::ranges::lower_bound(part_ends, line.next) - part_ends.begin();
    kept_of[part] += line.next - line.source;
  }
  if (at != raw.size()) Fail("the lines end before the log", at);
  const std::uint64_t share = limit / parts.size();
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (kept_of[i] > std::min<std::uint64_t>(share, contents[i].size()))
      Fail("a cut part keeps more than its share", i);

  const auto session = d::read_session(parts, limit);
  if (std::ranges::none_of(readable, [](bool r) { return r; })) {
    if (session) Fail("a session with no readable part reads", 0);
  } else if (!session || *session != joined) {
    Fail("the session's text is not its lines", 0);
  }
  return 0;
}
