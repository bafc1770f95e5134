#include "menu/settings_writer.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "common/files.h"
#include "menu/option_texts.h"
#include "menu/options_state.h"
#include "rex/cvar.h"
#include "rex/logging.h"

namespace tolva::menu {
namespace detail {

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

OptionState& State() {
  static OptionState state;
  return state;
}

std::filesystem::path ConfigPath() {
  std::lock_guard lock(Mutex());
  return State().config_path;
}

std::filesystem::path DefaultsPath() { return ConfigPath().parent_path() / "tolva.default.toml"; }

spdlog::logger* Log() {
  static const std::uint32_t id = rex::RegisterLogCategory("core");
  return rex::GetLoggerRaw(id);
}

}  // namespace detail

namespace {

using detail::Error;

// Serialises the read-modify-write of the file inside this process, so two
// stores made at once both land.
std::mutex& FileMutex() {
  static std::mutex mutex;
  return mutex;
}

std::atomic<bool> g_write_failed{false};

std::size_t SkipBlanks(const std::string& line, std::size_t i) {
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i;
}

// The line sets `key`: optional blanks, the key, optional blanks, "=".
// On a match `value_at` is the position after the "=".
bool IsKeyLine(const std::string& line, const std::string& key, std::size_t& value_at) {
  if (key.empty()) return false;
  std::size_t i = SkipBlanks(line, 0);
  if (line.compare(i, key.size(), key) != 0) return false;
  i = SkipBlanks(line, i + key.size());
  if (i >= line.size() || line[i] != '=') return false;
  value_at = i + 1;
  return true;
}

enum class ReadResult { kRead, kMissing, kFailed };

// Lines split at line feeds; a carriage return stays on its line.
ReadResult ReadLines(const std::filesystem::path& path, std::vector<std::string>& lines) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return ReadResult::kFailed;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return ReadResult::kRead;
}

bool WriteKey(const std::filesystem::path& path, const std::string& key, const std::string& value);

}  // namespace

std::string TomlQuoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{:04X}", c);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += "\"";
  return out;
}

bool LastSettingsWriteFailed() { return g_write_failed.load(); }

bool UpsertTomlKey(const std::filesystem::path& path, const std::string& key, const std::string& value) {
  std::lock_guard file_lock(FileMutex());
  const bool written = WriteKey(path, key, value);
  g_write_failed = !written;
  return written;
}

namespace {

bool WriteKey(const std::filesystem::path& path, const std::string& key, const std::string& value) {
  std::vector<std::string> lines;
  if (ReadLines(path, lines) == ReadResult::kFailed) {
    // Writing now would replace every other setting with this one line.
    Error("[Tolva options] Cannot write {}", path.string());
    return false;
  }
  const std::string new_line = key + " = " + value;
  // Only keys before the first table set flags: a line after a header belongs
  // to that table, so a new key goes in after the last top-level setting.
  const auto top_end = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    const std::size_t i = SkipBlanks(line, 0);
    return i < line.size() && line[i] == '[';
  });
  auto insert_at = lines.begin();
  bool replaced = false;
  for (auto it = lines.begin(); it != top_end; ++it) {
    std::size_t value_at = 0;
    if (IsKeyLine(*it, key, value_at)) {
      *it = new_line;
      replaced = true;
      break;
    }
    const std::size_t i = SkipBlanks(*it, 0);
    if (i < it->size() && (*it)[i] != '#' && it->find('=') != std::string::npos) insert_at = it + 1;
  }
  if (!replaced) {
    if (top_end == lines.end()) insert_at = lines.end();
    lines.insert(insert_at, new_line);
  }
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }

  // Flushed before the rename, so a crash never leaves a short file in place.
  auto written = common::write_atomically(path, text);
  if (!written) {
    if (written.error().step == common::WriteError::Step::replace)
      Error("[Tolva options] Cannot save {}: {}", path.string(), written.error().error.message());
    else
      Error("[Tolva options] Cannot write {}", written.error().path.string());
    return false;
  }
  return true;
}

}  // namespace

std::string ReadTomlValue(const std::filesystem::path& path, const std::string& key) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t first = SkipBlanks(line, 0);
    if (first >= line.size() || line[first] == '\r') continue;
    if (line[first] == '[') return {};
    std::size_t value_at = 0;
    if (!IsKeyLine(line, key, value_at)) continue;
    std::string value = line.substr(value_at);
    value = value.substr(0, value.find('#'));
    const std::size_t begin = SkipBlanks(value, 0);
    std::size_t end = value.size();
    while (end > begin && (value[end - 1] == ' ' || value[end - 1] == '\t' || value[end - 1] == '\r')) --end;
    value = value.substr(begin, end - begin);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

void SetPcOptionsConfigPath(std::filesystem::path path) {
  std::lock_guard lock(detail::Mutex());
  detail::State().config_path = std::move(path);
}

void StoreControlsSetting(const std::string& name, const std::string& value, bool quoted) {
  rex::cvar::SetFlagByName(name, value);
  detail::Info("[Tolva controls] {} = {}", name, value);
  const std::filesystem::path path = detail::ConfigPath();
  if (path.empty()) return;
  UpsertTomlKey(path, name, quoted ? TomlQuoted(value) : value);
}

std::string ControlsSettingDefault(const std::string& name) {
  std::string value = ReadTomlValue(detail::DefaultsPath(), name);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

GameControlsTexts ControlsTextsFromGame() {
  const std::string language = PlayerLanguage();
  std::lock_guard lock(detail::Mutex());
  const auto& texts = detail::State().controls_texts;
  if (auto it = texts.find(language); it != texts.end()) return it->second;
  if (auto it = texts.find("int"); it != texts.end()) return it->second;
  if (!texts.empty()) return texts.begin()->second;
  return {};
}

void SetControlsTexts(const std::string& language, GameControlsTexts texts) {
  std::lock_guard lock(detail::Mutex());
  detail::State().controls_texts[language] = std::move(texts);
}

}  // namespace tolva::menu
